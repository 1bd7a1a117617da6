/*
 * A directed animator whose enter and leave hooks call the two public slide methods. The factory
 * or the static maker below builds an instance with the direction fixed at creation.
 */
#pragma once
// The new page slides up from the bottom on entering, and back down on leaving.
#include <memory>

#include "DVDirectedTransitionAnimator.h"

class DVSlideFromBottomTransitionAnimator : public DVDirectedTransitionAnimator {
public:
    using DVDirectedTransitionAnimator::DVDirectedTransitionAnimator;
    // This does the same as the constructor, but hands back a shared_ptr because the animation
    // methods call shared_from_this on the context.
    static std::shared_ptr<DVSlideFromBottomTransitionAnimator> initWithFromViewControllerToViewControllerIsEnterIn(
        const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to,
        bool isEnterIn) {
        return std::make_shared<DVSlideFromBottomTransitionAnimator>(from, to, isEnterIn);
    }
    void animateSlideFromBottomTransition(ui::TransitionContext& context);
    void animateSlideFromBottomReverseTransition(ui::TransitionContext& context);

protected:
    // Entering raises the new page and leaving lowers the old one. Which of the two runs depends
    // only on the direction flag.
    void animateEnter(ui::TransitionContext& context) override { animateSlideFromBottomTransition(context); }
    void animateLeave(ui::TransitionContext& context) override { animateSlideFromBottomReverseTransition(context); }
};
