/*
 * Builds a back-swipe controller by attaching the pan gesture and then filling in the three
 * callbacks of the base swipe animator. The callbacks hold the page and the animator weakly, so
 * they do nothing once either is gone.
 */
#include "DVPopInteractionAnimator.h"

#include "ui/NavigationController.h"

std::shared_ptr<DVPopInteractionAnimator> DVPopInteractionAnimator::interactionControllerWithViewController(
    const std::shared_ptr<ui::ViewController>& vc) {
    auto a = std::make_shared<DVPopInteractionAnimator>(vc);
    // The gesture needs the animator to be owned by a shared_ptr already, which make_shared
    // guarantees. The callbacks are set even when there is no page.
    if (vc) a->prepareGestureRecognizerInView(vc->view());
    a->configure();
    return a;
}

void DVPopInteractionAnimator::configure() {
    horizontalOffset_ = kDefaultHorizontalOffset;
    std::weak_ptr<ui::ViewController> weakPage = viewController();
    setBegin([weakPage](const Transition&) {
        auto page = weakPage.lock();
        auto nav = page ? page->navigationController() : nullptr;
        if (nav) nav->popViewController(true);
    });
    std::weak_ptr<DVSwipeInteractionAnimator> weakSelf = weak_from_this();
    setAllowSwipe([weakSelf](gfx::Point location, gfx::Point velocity) {
        auto self = std::static_pointer_cast<DVPopInteractionAnimator>(weakSelf.lock());
        if (!self) return 0.0;
        // The swipe starts only when moving right inside the band. With x 12 and velocity 300 it
        // gives 1. With x 25, or any leftward velocity, it gives 0.
        return velocity.x > 0 && location.x < self->horizontalOffset() ? 1.0 : 0.0;
    });
    setProgress([weakPage](gfx::Point, gfx::Point translation, gfx::Point) {
        auto page = weakPage.lock();
        auto view = page ? page->viewIfLoaded() : nullptr;
        double width = view ? view->frame().width() : 0;
        // With a translation of 150 and a width of 375 the progress is 0.4. With no loaded view
        // the width is 0, and the base class clamps the result: 150/0 gives 1 and 0/0 gives 0.
        return translation.x / width;
    });
}
