#pragma once
// An animated-picture view (the GIF is played frame by frame) that reports single taps, double taps and long presses on itself to its weak
// delegate, as DVGestureDetectingView does.
#include <memory>
#include <vector>

#include "DVGestureDetectingImageViewDelegate.h"
#include "ui/ImageView.h"

class DVGestureDetectingGifView : public ui::ImageView {
public:
    explicit DVGestureDetectingGifView(gfx::Rect frame = {});
    explicit DVGestureDetectingGifView(gfx::ImagePtr image);
    DVGestureDetectingGifView(gfx::ImagePtr image, gfx::ImagePtr highlightedImage);
    ~DVGestureDetectingGifView() override;

    std::shared_ptr<DVGestureDetectingImageViewDelegate> gestureDetectingDelegate() const { return delegate_.lock(); }
    void setGestureDetectingDelegate(const std::shared_ptr<DVGestureDetectingImageViewDelegate>& d) { delegate_ = d; }

    void gestureRecognizerHandle(ui::GestureRecognizer& recognizer);

    // The animation made from GIF bytes (nil for bytes that are no picture); it is what
    // the view shows from then on, in place of its still picture.
    const gfx::ImagePtr& animatedImage() const { return animatedImage_; }
    void setAnimatedImage(gfx::ImagePtr image);
    static gfx::ImagePtr animatedImageWithGIFData(const std::vector<uint8_t>& data);

private:
    void commonConfig();
    void configGestureRecognizer();
    std::weak_ptr<DVGestureDetectingImageViewDelegate> delegate_;
    gfx::ImagePtr animatedImage_;
};
