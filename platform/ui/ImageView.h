#pragma once
// An image view: an image in a content mode, a highlighted image, frame animation over a
// list of images, and animated GIFs played frame by frame. Also the drawing of an image as
// a view's own content under the view's own clip, shared with the views that draw one.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {

// `image` drawn into `dest` as Canvas::drawImage draws it, as `view`'s own content. Where the
// view clips to its bounds and is drawn upright, each side of `dest` that reaches an edge of
// the bounds is carried on to the end of the device pixels that edge falls in: the view's
// clip alone then softens that edge, once, whether the content is drawn under the clip or
// kept as a picture and laid down through it (drawn cut at an edge that lies between device
// pixels, it would be softened by its own cut and again by the clip).
void drawImageUnderOwnClip(const View& view, gfx::Canvas& canvas, const gfx::Image& image, const gfx::Rect& dest);

// `rect` (in `view`'s bounds) with each side that reaches an edge of the bounds carried on to
// the end of the device pixels that edge falls in, where the view clips to its bounds and
// `canvas` draws it upright; `rect` as it is otherwise. What is drawn over all of it then
// meets the clip's soft edge with whole pixels, which the clip alone softens.
gfx::Rect reachToOwnClipPixels(const View& view, const gfx::Canvas& canvas, const gfx::Rect& rect);

// Runs `draw`, for a view that clips to its bounds, into a layer laid down through the clip
// at once, as a kept picture is laid down. Drawn one by one under the clip, each drawing that
// covers a pixel of the clip's soft edge would be softened there on its own, and what lies
// beneath would show through; the picture holds them already composed.
void drawAsOneUnderOwnClip(const View& view, gfx::Canvas& canvas, const std::function<void()>& draw);

// Whether `rect` (in `view`'s bounds) keeps clear of the pixels the view's clip softens, its
// rounded corners' included: what is drawn only inside it is kept and laid down through the
// clip as drawing it under the clip shows it. True for a view that does not clip.
bool keepsClearOfOwnClip(const View& view, const gfx::Rect& rect);

// Whether a kept picture of that drawing, laid down through the view's clip, shows what
// drawing it directly shows: the view does not clip; or the image is not resizable (its
// pieces' seams would be softened twice where they meet the rounded clip) and covers the
// bounds, or keeps clear of the clip's soft edge and rounded corners.
bool imageDrawingMayBeKept(const View& view, const gfx::Image& image, const gfx::Rect& dest);

// Whether the view's clip is the one its content was drawn for. A kept picture is made again
// when the view says its content changed, not when its clip is set or taken away, and what
// drawImageUnderOwnClip draws depends on that clip: the clip is taken when the view is first
// asked at a display serial (the compositor asks before it makes a picture), and a picture
// made at that serial holds only while the clip stays as it was.
class DrawnForClip {
public:
    bool holds(const View& view) const;

private:
    mutable uint64_t serial_ = 0;
    mutable bool clips_ = false;
};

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
    DrawnForClip drawnFor_;
    double animationStart_ = 0;
    double gifStart_ = 0;
};

}  // namespace ui
