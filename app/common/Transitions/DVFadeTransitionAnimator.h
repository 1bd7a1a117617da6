#pragma once
// The fade: entering, the new page slides in from the right over the old page's picture,
// which moves half a page left and dims; leaving, the reverse over both pages' pictures.
// Missing pictures are tolerated: the page that holds none shows nothing in its place.
#include <memory>

#include "DVDirectedTransitionAnimator.h"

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
