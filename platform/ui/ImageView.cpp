#include "ui/ImageView.h"

#include <typeinfo>

#include <cmath>

#include "ui/Animation.h"

namespace ui {

ImageView::ImageView(gfx::ImagePtr image) : View(gfx::Rect{}) {
    setUserInteractionEnabled(false);
    if (image) setFrame({0, 0, image->size().width, image->size().height});
    setImage(std::move(image));
}

ImageView::ImageView(gfx::Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void ImageView::setImage(gfx::ImagePtr image) {
    bool sized = !image_ || !image || image_->size() != image->size();
    image_ = std::move(image);
    gifStart_ = mediaTime();
    setNeedsDisplay();
    if (sized) invalidateIntrinsicContentSize();
}

void ImageView::setHighlightedImage(gfx::ImagePtr image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

// Starting, stopping and the frames change what is drawn, and whether it can be kept.
void ImageView::setAnimationImages(std::vector<gfx::ImagePtr> images) {
    animationImages_ = std::move(images);
    if (animationImages_.empty()) animating_ = false;
    setNeedsDisplay();
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    animating_ = true;
    animationStart_ = mediaTime();
    setNeedsDisplay();
}

void ImageView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    setNeedsDisplay();
}

double ImageView::cycleDuration() const {
    if (animationDuration_ > 0) return animationDuration_;
    return static_cast<double>(animationImages_.size()) / 30.0;
}

bool ImageView::isAnimating() const {
    if (!animating_ || animationImages_.empty()) return false;
    if (animationRepeatCount_ <= 0) return true;
    return mediaTime() - animationStart_ < cycleDuration() * animationRepeatCount_;
}

int ImageView::animationFrameIndexAt(double time) const {
    if (!animating_ || animationImages_.empty()) return -1;
    double d = cycleDuration();
    double t = time - animationStart_;
    if (t < 0) t = 0;
    if (animationRepeatCount_ > 0 && t >= d * animationRepeatCount_) return -1;
    double phase = d > 0 ? std::fmod(t, d) / d : 0;
    auto n = animationImages_.size();
    auto i = static_cast<size_t>(phase * static_cast<double>(n));
    return static_cast<int>(std::min(i, n - 1));
}

size_t ImageView::gifFrameIndexAt(double time) const {
    if (!image_ || !image_->isAnimated()) return 0;
    const auto& frames = image_->frames();
    // Frames without a delay show for a tenth of a second, as browsers do.
    auto delayOf = [](const gfx::ImageFrame& f) { return f.delay > 0.011 ? f.delay : 0.1; };
    double total = 0;
    for (auto& f : frames) total += delayOf(f);
    double t = time - gifStart_;
    if (t < 0) t = 0;
    int loops = image_->loopCount();
    if (loops > 0 && t >= total * loops) return frames.size() - 1;
    t = std::fmod(t, total);
    for (size_t i = 0; i < frames.size(); ++i) {
        t -= delayOf(frames[i]);
        if (t < 0) return i;
    }
    return frames.size() - 1;
}

double ImageView::secondsUntilNextGifFrame(double time) const {
    gfx::ImagePtr img = (highlighted_ && highlightedImage_) ? highlightedImage_ : image_;
    if (!img || !img->isAnimated()) return INFINITY;
    const auto& frames = img->frames();
    // As gifFrameIndexAt counts them.
    auto delayOf = [](const gfx::ImageFrame& f) { return f.delay > 0.011 ? f.delay : 0.1; };
    double total = 0;
    for (auto& f : frames) total += delayOf(f);
    if (!(total > 0)) return INFINITY;
    double t = std::max(0.0, time - gifStart_);
    const int loops = img->loopCount();
    if (loops > 0 && t >= total * loops) return INFINITY;
    t = std::fmod(t, total);
    for (const auto& f : frames) {
        t -= delayOf(f);
        if (t < 0) return -t;
    }
    return 0;
}

gfx::ImagePtr ImageView::displayedImageAt(double time) const {
    int idx = animationFrameIndexAt(time);
    if (idx >= 0) return animationImages_[static_cast<size_t>(idx)];
    gfx::ImagePtr img = (highlighted_ && highlightedImage_) ? highlightedImage_ : image_;
    if (img && img->isAnimated()) {
        const auto& frames = img->frames();
        size_t i = gifFrameIndexAt(time);
        if (i < frames.size() && frames[i].image) return frames[i].image;
    }
    return img;
}

gfx::Size ImageView::intrinsicContentSize() const {
    if (!image_) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    return image_->size();
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const {
    if (!image_) return bounds().size;
    return image_->size();
}

void ImageView::didMoveToWindow() {
    // A GIF starts over when it comes on screen.
    if (window()) gifStart_ = mediaTime();
}

bool ImageView::keepsDrawnContent() const {
    // Frames given but not started show the image, as one not given frames does; a run
    // with a repeat count ends without a word, so a started one is never kept.
    if (typeid(*this) != typeid(ImageView) || animating_) return false;
    gfx::ImagePtr shown = (highlighted_ && highlightedImage_) ? highlightedImage_ : image_;
    // Without a picture it draws nothing until one is set (which says so).
    return !shown || !shown->isAnimated();
}

gfx::Rect ImageView::drawnContentRect() const {
    gfx::Rect b = bounds();
    gfx::ImagePtr img = (highlighted_ && highlightedImage_) ? highlightedImage_ : image_;
    if (!img || img->isResizable()) return b;
    return b.unionWith(rectForContentMode(contentMode(), img->size(), b));
}

void ImageView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    auto img = displayedImageAt(drawingTime());
    if (!img) return;
    gfx::Rect b = bounds();
    if (img->isResizable()) {
        canvas.drawImage(*img, b);
        return;
    }
    canvas.drawImage(*img, rectForContentMode(contentMode(), img->size(), b));
}

}  // namespace ui
