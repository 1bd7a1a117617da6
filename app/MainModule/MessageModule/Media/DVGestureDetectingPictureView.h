#pragma once
// The base of the gesture-detecting picture views (still and GIF): an image view that
// reports single taps, double taps and long presses on itself to its weak delegate, as
// DVGestureDetectingView does.
#include <memory>

#include "DVGestureDetectingImageViewDelegate.h"
#include "ui/ImageView.h"

class DVGestureDetectingPictureView : public ui::ImageView {
public:
    explicit DVGestureDetectingPictureView(gfx::Rect frame = {});
    explicit DVGestureDetectingPictureView(gfx::ImagePtr image);
    DVGestureDetectingPictureView(gfx::ImagePtr image, gfx::ImagePtr highlightedImage);
    ~DVGestureDetectingPictureView() override;

    std::shared_ptr<DVGestureDetectingImageViewDelegate> gestureDetectingDelegate() const { return delegate_.lock(); }
    void setGestureDetectingDelegate(const std::shared_ptr<DVGestureDetectingImageViewDelegate>& d) { delegate_ = d; }

    void gestureRecognizerHandle(ui::GestureRecognizer& recognizer);

private:
    void commonConfig();
    void configGestureRecognizer();
    std::weak_ptr<DVGestureDetectingImageViewDelegate> delegate_;
};
