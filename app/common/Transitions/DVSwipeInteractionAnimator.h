#pragma once
// Interactive transitions driven by a pan on a page's view. DVSwipeInteractionAnimator
// turns the pan into the progress of a percent-driven transition and leaves what the
// transition is to its callbacks (DVPopInteractionAnimator is the back swipe built on it).
//
// A gesture that ends (or is cancelled by the system) finishes the transition when its
// progress is above 0.25 and cancels it otherwise (0.25 itself cancels). Progress is
// clamped to 0..1 (not a number counts as 0). The transition drives anything only when it
// is given to the platform as the transition's interaction controller.
#include <functional>
#include <memory>

#include "DVInteractionController.h"
#include "ui/GestureRecognizer.h"
#include "ui/Transition.h"
#include "ui/ViewController.h"

class DVSwipeInteractionAnimator : public DVInteractionController,
                                   public ui::GestureRecognizerDelegate,
                                   public std::enable_shared_from_this<DVSwipeInteractionAnimator> {
public:
    using Transition = std::shared_ptr<ui::PercentDrivenInteractiveTransition>;
    using AllowSwipe = std::function<double(gfx::Point location, gfx::Point velocity)>;
    using Progress = std::function<double(gfx::Point location, gfx::Point translation, gfx::Point velocity)>;

    // A new animator whose pan lies on the page's view.
    static std::shared_ptr<DVSwipeInteractionAnimator> interactionControllerWithViewController(
        const std::shared_ptr<ui::ViewController>& vc);

    explicit DVSwipeInteractionAnimator(const std::shared_ptr<ui::ViewController>& vc) : viewController_(vc) {}
    // Makes the pan (this animator its target and delegate) and adds it to `view`.
    void prepareGestureRecognizerInView(const std::shared_ptr<ui::View>& view);

    Transition requireInteractiveTransition() override;
    std::shared_ptr<ui::ViewController> viewController() const override { return viewController_.lock(); }
    Transition interactiveTransition() const override { return interactiveTransition_; }
    bool interactionInProgress() const override { return interactionInProgress_; }
    bool enable() const override { return pan_ && pan_->isEnabled(); }
    void setEnable(bool enable) override {
        if (pan_) pan_->setEnabled(enable);
    }

    // No callback: the pan never begins.
    const AllowSwipe& allowSwipe() const { return allowSwipe_; }
    void setAllowSwipe(AllowSwipe f) { allowSwipe_ = std::move(f); }
    // No callback: progress 1.
    const Progress& progress() const { return progress_; }
    void setProgress(Progress f) { progress_ = std::move(f); }
    void setBegin(std::function<void(const Transition&)> f) { begin_ = std::move(f); }
    void setEnd(std::function<void(const Transition&, bool finished)> f) { end_ = std::move(f); }
    void setUpdate(std::function<void(const Transition&, double progress)> f) { update_ = std::move(f); }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    void handlePanGestureRecognizer(ui::PanGestureRecognizer& pan);
    // One step of the gesture with its measures in the page's view.
    void handlePanState(ui::GestureState state, gfx::Point location, gfx::Point translation, gfx::Point velocity);
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

    // Progress clamped to 0..1; NaN gives 0.
    static double clampProgress(double p);
    // Whether a gesture ending at `progress` finishes its transition.
    static bool finishesAt(double progress) { return progress > kFinishThreshold; }
    static constexpr double kFinishThreshold = 0.25;

private:
    double currentProgress(gfx::Point location, gfx::Point translation, gfx::Point velocity) const;
    std::weak_ptr<ui::ViewController> viewController_;
    bool interactionInProgress_ = false;
    AllowSwipe allowSwipe_;
    Progress progress_;
    std::function<void(const Transition&)> begin_;
    std::function<void(const Transition&, bool)> end_;
    std::function<void(const Transition&, double)> update_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    Transition interactiveTransition_;
};
