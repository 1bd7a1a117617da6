/*
 * Builds the still-picture view and adds its tap and long-press recognisers through
 * DVAddGestureRecognizers. Each recognised gesture then goes to the matching delegate call.
 */
#include "DVGestureDetectingImageView.h"

#include "DVGestureRouting.h"
#include "ui/GestureRecognizer.h"

DVGestureDetectingImageView::DVGestureDetectingImageView(gfx::Rect frame) : ImageView(frame) { commonConfig(); }

DVGestureDetectingImageView::DVGestureDetectingImageView(gfx::ImagePtr image) : ImageView(std::move(image)) { commonConfig(); }

DVGestureDetectingImageView::DVGestureDetectingImageView(gfx::ImagePtr image, gfx::ImagePtr highlightedImage)
    : ImageView(std::move(image)) {
    // The highlighted image is set before commonConfig(), so the recognisers are added to a view
    // that already has both images.
    setHighlightedImage(std::move(highlightedImage));
    commonConfig();
}

DVGestureDetectingImageView::~DVGestureDetectingImageView() {
    // Detaching each recogniser's targets keeps a recogniser that outlives the view from calling
    // back into it.
    for (auto& g : gestureRecognizers()) g->removeAllTargets();
}

void DVGestureDetectingImageView::commonConfig() {
    setUserInteractionEnabled(true);
    configGestureRecognizer();
}

void DVGestureDetectingImageView::configGestureRecognizer() {
    // The handler captures this without ownership, which is why the destructor must detach the
    // targets.
    DVAddGestureRecognizers(*this, [this](ui::GestureRecognizer& g) { gestureRecognizerHandle(g); });
}

void DVGestureDetectingImageView::gestureRecognizerHandle(ui::GestureRecognizer& recognizer) {
    auto d = gestureDetectingDelegate();
    // With no live delegate, or a gesture of kind None, nothing is reported.
    if (!d) return;
    switch (DVGestureKindOf(recognizer)) {
    case DVGestureKind::SingleTap: d->imageViewSingleTapDetected(*this, recognizer); break;
    case DVGestureKind::DoubleTap: d->imageViewDoubleTapDetected(*this, recognizer); break;
    case DVGestureKind::LongPress: d->imageViewLongPressDetected(*this, recognizer); break;
    case DVGestureKind::None: break;
    }
}
