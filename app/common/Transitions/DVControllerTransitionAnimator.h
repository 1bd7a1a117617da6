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

// An animator with an entering (push) and a leaving (pop) direction.
class DVDirectedTransitionAnimator : public DVAnimatedTransitoning {
public:
    DVDirectedTransitionAnimator(const std::shared_ptr<ui::ViewController>& from,
                                 const std::shared_ptr<ui::ViewController>& to, bool isEnterIn)
        : DVAnimatedTransitoning(from, to), isEnterIn_(isEnterIn) {}
    bool isEnterIn() const { return isEnterIn_; }
    void setIsEnterIn(bool e) { isEnterIn_ = e; }
    // The entering animation when isEnterIn, else the leaving one.
    void animateTransition(ui::TransitionContext& context) override {
        if (isEnterIn_) animateEnter(context);
        else animateLeave(context);
    }

protected:
    virtual void animateEnter(ui::TransitionContext& context) = 0;
    virtual void animateLeave(ui::TransitionContext& context) = 0;

private:
    bool isEnterIn_;
};

class DVFadeTransitionAnimator : public DVDirectedTransitionAnimator {
public:
    using DVDirectedTransitionAnimator::DVDirectedTransitionAnimator;
    static std::shared_ptr<DVFadeTransitionAnimator> initWithFromViewControllerToViewControllerIsEnterIn(
        const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to,
        bool isEnterIn) {
        return std::make_shared<DVFadeTransitionAnimator>(from, to, isEnterIn);
    }
    void animateFadeTransition(ui::TransitionContext& context);
    void animateFadeReverseTransition(ui::TransitionContext& context);

    // The dimming over the covered page's picture: black at this alpha.
    static constexpr double kDimAlpha = 0.2;

protected:
    void animateEnter(ui::TransitionContext& context) override { animateFadeTransition(context); }
    void animateLeave(ui::TransitionContext& context) override { animateFadeReverseTransition(context); }
};

class DVSlideFromBottomTransitionAnimator : public DVDirectedTransitionAnimator {
public:
    using DVDirectedTransitionAnimator::DVDirectedTransitionAnimator;
    static std::shared_ptr<DVSlideFromBottomTransitionAnimator> initWithFromViewControllerToViewControllerIsEnterIn(
        const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to,
        bool isEnterIn) {
        return std::make_shared<DVSlideFromBottomTransitionAnimator>(from, to, isEnterIn);
    }
    void animateSlideFromBottomTransition(ui::TransitionContext& context);
    void animateSlideFromBottomReverseTransition(ui::TransitionContext& context);

protected:
    void animateEnter(ui::TransitionContext& context) override { animateSlideFromBottomTransition(context); }
    void animateLeave(ui::TransitionContext& context) override { animateSlideFromBottomReverseTransition(context); }
};

class DVControllerTransitionAnimator {
public:
    static std::shared_ptr<DVAnimatedTransitoning> animatorWithTransitionOperationFromViewControllerToViewController(
        int64_t type, const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to);
};
