/*
 * Base of the still and GIF picture views. Each constructor sets the images, enables interaction
 * and adds the recognisers, and each recognised gesture becomes one call on the weak delegate.
 */
#include "DVGestureDetectingPictureView.h"

#include "DVGestureRouting.h"
#include "ui/GestureRecognizer.h"

DVGestureDetectingPictureView::DVGestureDetectingPictureView(gfx::Rect frame) : ImageView(frame) { commonConfig(); }

DVGestureDetectingPictureView::DVGestureDetectingPictureView(gfx::ImagePtr image) : ImageView(std::move(image)) {
    commonConfig();
}

DVGestureDetectingPictureView::DVGestureDetectingPictureView(gfx::ImagePtr image, gfx::ImagePtr highlightedImage)
    : ImageView(std::move(image)) {
    setHighlightedImage(std::move(highlightedImage));
    // commonConfig() runs last in every constructor, after the images are set.
    commonConfig();
}

DVGestureDetectingPictureView::~DVGestureDetectingPictureView() {
    // The recognisers may outlive the view inside a touch in progress: they call nothing more.
    for (auto& g : gestureRecognizers()) g->removeAllTargets();
}

void DVGestureDetectingPictureView::commonConfig() {
    // The view must accept touches for its recognisers to fire.
    setUserInteractionEnabled(true);
    configGestureRecognizer();
}

void DVGestureDetectingPictureView::configGestureRecognizer() {
    // The lambda captures this as a raw pointer; the destructor's removeAllTargets() keeps it from
    // running after the view is gone.
    DVAddGestureRecognizers(*this, [this](ui::GestureRecognizer& g) { gestureRecognizerHandle(g); });
}

void DVGestureDetectingPictureView::gestureRecognizerHandle(ui::GestureRecognizer& recognizer) {
    // The delegate is locked once per gesture and the gesture is dropped if it has gone.
    // DVGestureKindOf maps the recogniser to a kind, and None reports nothing.
    auto d = gestureDetectingDelegate();
    if (!d) return;
    switch (DVGestureKindOf(recognizer)) {
    case DVGestureKind::SingleTap: d->imageViewSingleTapDetected(*this, recognizer); break;
    case DVGestureKind::DoubleTap: d->imageViewDoubleTapDetected(*this, recognizer); break;
    case DVGestureKind::LongPress: d->imageViewLongPressDetected(*this, recognizer); break;
    case DVGestureKind::None: break;
    }
}
