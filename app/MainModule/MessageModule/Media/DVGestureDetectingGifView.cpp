#include "DVGestureDetectingGifView.h"

gfx::ImagePtr DVGestureDetectingGifView::animatedImageWithGIFData(const std::vector<uint8_t>& data) {
    return data.empty() ? nullptr : gfx::Image::decode(data);
}

void DVGestureDetectingGifView::setAnimatedImage(gfx::ImagePtr image) {
    animatedImage_ = std::move(image);
    if (animatedImage_) setImage(animatedImage_);
}
