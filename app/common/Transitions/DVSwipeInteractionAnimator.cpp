/*
 * A pan gesture drives a percent-driven transition through optional callbacks. allowSwipe gates
 * the start, begin starts the navigation, progress maps touches to a fraction, update observes
 * each change, and end reports the outcome. A transition exists only from Began until Ended or
 * Cancelled, and interactionInProgress is true for that same span. Progress is always clamped to
 * the range 0 to 1 before anyone sees it.
 */
#include "DVSwipeInteractionAnimator.h"

#include <cmath>

#include "ui/NavigationController.h"

std::shared_ptr<DVSwipeInteractionAnimator> DVSwipeInteractionAnimator::interactionControllerWithViewController(
    const std::shared_ptr<ui::ViewController>& vc) {
    auto a = std::make_shared<DVSwipeInteractionAnimator>(vc);
    // The gesture setup calls weak_from_this and shared_from_this, so it must run only after
    // make_shared owns the animator.
    if (vc) a->prepareGestureRecognizerInView(vc->view());
    return a;
}

void DVSwipeInteractionAnimator::prepareGestureRecognizerInView(const std::shared_ptr<ui::View>& view) {
    // Each call makes a new recognizer and replaces the earlier one held here.
    pan_ = std::make_shared<ui::PanGestureRecognizer>();
    std::weak_ptr<DVSwipeInteractionAnimator> weak = weak_from_this();
    // The target holds the animator weakly and does nothing once the animator is gone.
    pan_->addTarget([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handlePanGestureRecognizer(static_cast<ui::PanGestureRecognizer&>(g));
    });
    pan_->setDelegate(shared_from_this());
    // With no view, the recognizer is built but never attached, so it can never fire.
    if (view) view->addGestureRecognizer(pan_);
}

DVSwipeInteractionAnimator::Transition DVSwipeInteractionAnimator::requireInteractiveTransition() {
    // Each call returns a fresh transition, and Began stores it for the rest of the gesture.
    return std::make_shared<ui::PercentDrivenInteractiveTransition>();
}

double DVSwipeInteractionAnimator::clampProgress(double p) {
    // NaN or a negative value becomes 0 and anything above 1 becomes 1. For example, -0.2 gives 0,
    // 1.3 gives 1 and 0.4 stays 0.4.
    if (std::isnan(p) || p < 0) return 0;
    return p > 1 ? 1 : p;
}

double DVSwipeInteractionAnimator::currentProgress(gfx::Point location, gfx::Point translation,
                                                   gfx::Point velocity) const {
    // With no progress callback every position counts as fully complete.
    return clampProgress(progress_ ? progress_(location, translation, velocity) : 1.0);
}

void DVSwipeInteractionAnimator::handlePanGestureRecognizer(ui::PanGestureRecognizer& pan) {
    auto vc = viewController();
    const ui::View* view = vc ? vc->viewIfLoaded().get() : nullptr;
    handlePanState(pan.state(), pan.locationInView(view), pan.translationInView(view), pan.velocityInView(view));
}

void DVSwipeInteractionAnimator::handlePanState(ui::GestureState state, gfx::Point location, gfx::Point translation,
                                                gfx::Point velocity) {
    switch (state) {
    case ui::GestureState::Began:
        interactionInProgress_ = true;
        // A new transition is made for each gesture before begin runs, so begin can start the
        // navigation.
        interactiveTransition_ = requireInteractiveTransition();
        if (begin_) begin_(interactiveTransition_);
        break;
    case ui::GestureState::Changed: {
        double p = currentProgress(location, translation, velocity);
        // Without Began the transition is null, so only the update callback runs.
        if (update_) update_(interactiveTransition_, p);
        if (interactiveTransition_) interactiveTransition_->updateInteractiveTransition(p);
        break;
    }
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled: {
        double p = currentProgress(location, translation, velocity);
        // The clamped progress alone decides whether the transition finishes or is cancelled.
        bool finished = finishesAt(p);
        // A copy is kept so that the end callback still gets the transition after the member is
        // cleared below.
        auto transition = interactiveTransition_;
        if (transition) {
            if (finished) transition->finishInteractiveTransition();
            else transition->cancelInteractiveTransition();
        }
        if (end_) end_(transition, finished);
        // Clearing the transition leaves the next Began to start clean.
        interactiveTransition_.reset();
        interactionInProgress_ = false;
        break;
    }
    // Other states change nothing.
    default: break;
    }
}

bool DVSwipeInteractionAnimator::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    // Recognizers other than this animator's own pan are refused.
    if (&recognizer != pan_.get()) return false;
    if (!allowSwipe_) return false;
    auto vc = viewController();
    const ui::View* view = vc ? vc->viewIfLoaded().get() : nullptr;
    // Any nonzero answer from the callback lets the gesture begin.
    return allowSwipe_(pan_->locationInView(view), pan_->velocityInView(view)) != 0;
}
