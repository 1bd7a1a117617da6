#pragma once
// Ready-made page animations, 0.25 s each.
//
//   type 1  fade, entering   (push: the new page slides in from the right over the
//                             old page's picture, which moves half a page left and dims)
//   type 2  fade, leaving    (pop: the reverse, over both pages' pictures)
//   type 3  slide from the bottom, entering
//   type 4  slide from the bottom, leaving
//   other   none (the platform's animation)
//
// A page that hands its navigation operation (1 push, 2 pop) to the factory unchanged gets
// the fade entering on push and leaving on pop. The fades tolerate missing pictures: the
// page that holds none shows nothing in its place.
#include <cstdint>
#include <memory>

#include "DVAnimatedTransitoning.h"
#include "DVFadeTransitionAnimator.h"
#include "DVSlideFromBottomTransitionAnimator.h"

class DVControllerTransitionAnimator {
public:
    static std::shared_ptr<DVAnimatedTransitoning> animatorWithTransitionOperationFromViewControllerToViewController(
        int64_t type, const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to);
};
