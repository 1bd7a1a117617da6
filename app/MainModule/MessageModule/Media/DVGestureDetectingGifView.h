#pragma once
// An animated-picture view (the GIF is played frame by frame) that reports single taps,
// double taps and long presses on itself to its weak delegate
// (DVGestureDetectingPictureView).
#include <memory>
#include <vector>

#include "DVGestureDetectingPictureView.h"

class DVGestureDetectingGifView : public DVGestureDetectingPictureView {
public:
    using DVGestureDetectingPictureView::DVGestureDetectingPictureView;

    // The animation made from GIF bytes (nil for bytes that are no picture); it is what
    // the view shows from then on, in place of its still picture.
    const gfx::ImagePtr& animatedImage() const { return animatedImage_; }
    void setAnimatedImage(gfx::ImagePtr image);
    static gfx::ImagePtr animatedImageWithGIFData(const std::vector<uint8_t>& data);

private:
    gfx::ImagePtr animatedImage_;
};
