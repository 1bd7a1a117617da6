#pragma once
// The media browser's zoom onto and off the chat screen's navigation stack. Opening (push),
// a copy of the tapped message's picture (the starting view) grows and moves to the place
// of the browser page's picture (the ending view) while the browser fades in over a dimmed
// picture of the chat; closing (pop), a copy of the page's picture shrinks back onto the
// message's picture, with the chat shown beneath from the first frame.
//
// Timings, with t = 0.4 s opening and 0.32 s closing: the browser's fade-in t x 4/9
// (opening only); the copy of the view moved to fades in over t x 0.1, then the copy of
// the view moved from fades out over t x 0.05 and goes; both copies move and resize on a
// spring (damping 0.8) over t. The real views are at alpha 0 during the transition and 1
// after it, whatever happened. A missing starting view counts as a zero-size view at the
// container's top-left corner: the copy then starts from, or shrinks toward, (0, 0).
//
// Copies: an image view is cloned (same picture, bounds, corners, clipping, content mode
// and transform); any other view is a snapshot. Made only by the factory below: one
// animator per push or pop. Main thread only.
#include <memory>

#include "DVAnimatedTransitoning.h"
#include "graphics/Geometry.h"

namespace ui {
class View;
}

class DVTranslationScaleTransitionAnimator : public DVAnimatedTransitoning,
                                             public std::enable_shared_from_this<DVTranslationScaleTransitionAnimator> {
public:
    static constexpr double kDefaultDuration = 0.45;
    static constexpr double kZoomingDuration = 0.4;
    static constexpr double kClosingFactor = 0.8;
    static constexpr double kFadeRatio = 4.0 / 9.0;
    static constexpr double kEndingViewFadeInRatio = 0.1;
    static constexpr double kStartingViewFadeOutRatio = 0.05;
    static constexpr double kSpringDamping = 0.8;
    static constexpr double kDimAlpha = 0.2;

    static std::shared_ptr<DVTranslationScaleTransitionAnimator> initWithFromViewControllerToViewControllerIsEnterIn(
        const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to, bool isEnterIn);
    // Plain init yields no animator.
    static std::shared_ptr<DVTranslationScaleTransitionAnimator> init() { return nullptr; }

    DVTranslationScaleTransitionAnimator(const std::shared_ptr<ui::ViewController>& from,
                                         const std::shared_ptr<ui::ViewController>& to, bool isEnterIn);

    bool isEnterIn() const { return isEnterIn_; }
    void setIsEnterIn(bool v) { isEnterIn_ = v; }
    const std::shared_ptr<ui::View>& startingView() const { return startingView_; }
    void setStartingView(std::shared_ptr<ui::View> v) { startingView_ = std::move(v); }
    const std::shared_ptr<ui::View>& endingView() const { return endingView_; }
    void setEndingView(std::shared_ptr<ui::View> v) { endingView_ = std::move(v); }
    const std::shared_ptr<ui::View>& startingViewForAnimation() const { return startingViewForAnimation_; }
    void setStartingViewForAnimation(std::shared_ptr<ui::View> v) { startingViewForAnimation_ = std::move(v); }
    const std::shared_ptr<ui::View>& endingViewForAnimation() const { return endingViewForAnimation_; }
    void setEndingViewForAnimation(std::shared_ptr<ui::View> v) { endingViewForAnimation_ = std::move(v); }
    double animationDurationWithZooming() const { return animationDurationWithZooming_; }
    void setAnimationDurationWithZooming(double v) { animationDurationWithZooming_ = v; }
    double animationDurationFadeRatio() const { return animationDurationFadeRatio_; }
    void setAnimationDurationFadeRatio(double v) { animationDurationFadeRatio_ = v; }
    double animationDurationEndingViewFadeInRatio() const { return animationDurationEndingViewFadeInRatio_; }
    void setAnimationDurationEndingViewFadeInRatio(double v) { animationDurationEndingViewFadeInRatio_ = v; }
    double animationDurationStartingViewFadeOutRatio() const { return animationDurationStartingViewFadeOutRatio_; }
    void setAnimationDurationStartingViewFadeOutRatio(double v) { animationDurationStartingViewFadeOutRatio_ = v; }
    double zoomingAnimationSpringDamping() const { return zoomingAnimationSpringDamping_; }
    void setZoomingAnimationSpringDamping(double v) { zoomingAnimationSpringDamping_ = v; }

    double transitionDuration(ui::TransitionContext* context) override;
    void animateTransition(ui::TransitionContext& context) override;
    double fadeDurationForTransitionContext(ui::TransitionContext* context);
    void completeTransitionWithTransitionContext(ui::TransitionContext& context);
    void animateScaleFadeInTransition(ui::TransitionContext& context);
    void animateScaleFadeOutTransition(ui::TransitionContext& context);

    // The view's centre in the container's coordinates; (0, 0) for no view.
    static gfx::Point centerPointForViewTranslatedToContainerView(const ui::View* view, const ui::View* container);
    // The animation copy of a view; null for none.
    static std::shared_ptr<ui::View> newAnimationViewFromView(const std::shared_ptr<ui::View>& view);

private:
    // Both directions: copies, fades and the spring; `onEnd` runs when the spring ends.
    void animateZoom(ui::TransitionContext& context, const std::shared_ptr<ui::View>& moveFrom,
                     const std::shared_ptr<ui::View>& moveTo, const std::shared_ptr<ui::View>& copyFromOverride,
                     const std::shared_ptr<ui::View>& copyToOverride, std::function<void()> alongside,
                     std::function<void()> onEnd);

    bool isEnterIn_;
    std::shared_ptr<ui::View> startingView_, endingView_;
    std::shared_ptr<ui::View> startingViewForAnimation_, endingViewForAnimation_;
    double animationDurationWithZooming_ = kZoomingDuration;
    double animationDurationFadeRatio_ = kFadeRatio;
    double animationDurationEndingViewFadeInRatio_ = kEndingViewFadeInRatio;
    double animationDurationStartingViewFadeOutRatio_ = kStartingViewFadeOutRatio;
    double zoomingAnimationSpringDamping_ = kSpringDamping;
};
