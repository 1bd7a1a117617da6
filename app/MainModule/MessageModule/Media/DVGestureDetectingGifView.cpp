#include "DVGestureDetectingGifView.h"

#include "DVGestureRouting.h"
#include "ui/GestureRecognizer.h"

DVGestureDetectingGifView::DVGestureDetectingGifView(gfx::Rect frame) : ImageView(frame) { commonConfig(); }

DVGestureDetectingGifView::DVGestureDetectingGifView(gfx::ImagePtr image) : ImageView(std::move(image)) { commonConfig(); }

DVGestureDetectingGifView::DVGestureDetectingGifView(gfx::ImagePtr image, gfx::ImagePtr highlightedImage)
    : ImageView(std::move(image)) {
    setHighlightedImage(std::move(highlightedImage));
    commonConfig();
}

DVGestureDetectingGifView::~DVGestureDetectingGifView() {
    for (auto& g : gestureRecognizers()) g->removeAllTargets();
}

void DVGestureDetectingGifView::commonConfig() {
    setUserInteractionEnabled(true);
    configGestureRecognizer();
}

void DVGestureDetectingGifView::configGestureRecognizer() {
    DVAddGestureRecognizers(*this, [this](ui::GestureRecognizer& g) { gestureRecognizerHandle(g); });
}

void DVGestureDetectingGifView::gestureRecognizerHandle(ui::GestureRecognizer& recognizer) {
    auto d = gestureDetectingDelegate();
    if (!d) return;
    switch (DVGestureKindOf(recognizer)) {
    case DVGestureKind::SingleTap: d->imageViewSingleTapDetected(*this, recognizer); break;
    case DVGestureKind::DoubleTap: d->imageViewDoubleTapDetected(*this, recognizer); break;
    case DVGestureKind::LongPress: d->imageViewLongPressDetected(*this, recognizer); break;
    case DVGestureKind::None: break;
    }
}

gfx::ImagePtr DVGestureDetectingGifView::animatedImageWithGIFData(const std::vector<uint8_t>& data) {
    return data.empty() ? nullptr : gfx::Image::decode(data);
}

void DVGestureDetectingGifView::setAnimatedImage(gfx::ImagePtr image) {
    animatedImage_ = std::move(image);
    if (animatedImage_) setImage(animatedImage_);
}
