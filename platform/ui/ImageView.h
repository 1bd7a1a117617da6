#pragma once
// An image view: an image in a content mode, a highlighted image, frame animation over a
// list of images, and animated GIFs played frame by frame.
#include <memory>
#include <vector>

#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {

class ImageView : public View {
public:
    explicit ImageView(gfx::ImagePtr image = nullptr);
    explicit ImageView(gfx::Rect frame);

    gfx::ImagePtr image() const { return image_; }
    void setImage(gfx::ImagePtr image);
    gfx::ImagePtr highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(gfx::ImagePtr image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }

    // Frame animation.
    const std::vector<gfx::ImagePtr>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<gfx::ImagePtr> images);
    // Seconds per cycle; 0 means 1/30 s per image.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double d) { animationDuration_ = d; }
    // 0: repeat forever.
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int n) { animationRepeatCount_ = n; }
    void startAnimating();
    void stopAnimating();
    // True while started and not yet through its repeat count.
    bool isAnimating() const;

    // The picture shown at `time` (animation clock): an animation frame, a GIF frame, the
    // highlighted image or the image.
    gfx::ImagePtr displayedImageAt(double time) const;
    // Index of the animation frame shown at `time`, or -1 when not animating.
    int animationFrameIndexAt(double time) const;
    // Index of the GIF frame shown at `time` (0 for a still image).
    size_t gifFrameIndexAt(double time) const;
    // Seconds from `time` until the GIF shown moves to its next frame (infinity when it
    // shows no GIF, or its last loop ended).
    double secondsUntilNextGifFrame(double time) const;

    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // A still picture is kept between frames; an animating one is drawn at each frame.
    bool keepsDrawnContent() const override;
    gfx::Rect drawnContentRect() const override;
    void didMoveToWindow() override;

private:
    double cycleDuration() const;
    gfx::ImagePtr image_, highlightedImage_;
    bool highlighted_ = false;
    std::vector<gfx::ImagePtr> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
    double gifStart_ = 0;
};

}  // namespace ui
