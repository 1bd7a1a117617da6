/*
 * Decodes GIF bytes into an animated image and shows it in place of the still picture.
 */
#include "DVGestureDetectingGifView.h"

#include "graphics/ImageLimits.h"

gfx::ImagePtr DVGestureDetectingGifView::animatedImageWithGIFData(const std::vector<uint8_t>& data) {
    return data.empty() ? nullptr : gfx::decodeImage(data, 1, gfx::DecodeLimits::network());
}

// A null image clears the stored animation but leaves the shown picture as it was.
void DVGestureDetectingGifView::setAnimatedImage(gfx::ImagePtr image) {
    animatedImage_ = std::move(image);
    if (animatedImage_) setImage(animatedImage_);
}
