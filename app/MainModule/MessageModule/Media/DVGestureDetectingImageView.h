#pragma once
// A still-picture view that reports single taps, double taps and long presses on itself to its weak
// delegate, as DVGestureDetectingView does.
#include <memory>

#include "DVGestureDetectingImageViewDelegate.h"
#include "ui/ImageView.h"

class DVGestureDetectingImageView : public ui::ImageView {
public:
    explicit DVGestureDetectingImageView(gfx::Rect frame = {});
    explicit DVGestureDetectingImageView(gfx::ImagePtr image);
    DVGestureDetectingImageView(gfx::ImagePtr image, gfx::ImagePtr highlightedImage);
    ~DVGestureDetectingImageView() override;

    std::shared_ptr<DVGestureDetectingImageViewDelegate> gestureDetectingDelegate() const { return delegate_.lock(); }
    void setGestureDetectingDelegate(const std::shared_ptr<DVGestureDetectingImageViewDelegate>& d) { delegate_ = d; }

    void gestureRecognizerHandle(ui::GestureRecognizer& recognizer);

private:
    void commonConfig();
    void configGestureRecognizer();
    std::weak_ptr<DVGestureDetectingImageViewDelegate> delegate_;
};
