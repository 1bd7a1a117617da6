#include "ui/ImageView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "ui/Animation.h"

namespace ui {

namespace {
constexpr double kReach = 1e-9;

// The canvas maps the view's points to device pixels by a scale and a shift alone.
bool upright(const cairo_matrix_t& m) {
    return std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9 && m.xx > 0 && m.yy > 0;
}
}  // namespace

gfx::Rect reachToOwnClipPixels(const View& view, const gfx::Canvas& canvas, const gfx::Rect& rect) {
    cairo_matrix_t m;
    cairo_get_matrix(canvas.cairo(), &m);
    const gfx::Rect b = view.bounds();
    if (!view.clipsToBounds() || !upright(m) || rect.isEmpty() || b.isEmpty()) return rect;
    const double x0 = rect.minX() <= b.minX() + kReach ? (std::floor(m.x0 + b.minX() * m.xx + 1e-6) - m.x0) / m.xx : rect.minX();
    const double x1 = rect.maxX() >= b.maxX() - kReach ? (std::ceil(m.x0 + b.maxX() * m.xx - 1e-6) - m.x0) / m.xx : rect.maxX();
    const double y0 = rect.minY() <= b.minY() + kReach ? (std::floor(m.y0 + b.minY() * m.yy + 1e-6) - m.y0) / m.yy : rect.minY();
    const double y1 = rect.maxY() >= b.maxY() - kReach ? (std::ceil(m.y0 + b.maxY() * m.yy - 1e-6) - m.y0) / m.yy : rect.maxY();
    return {x0, y0, x1 - x0, y1 - y0};
}

void drawImageUnderOwnClip(const View& view, gfx::Canvas& canvas, const gfx::Image& image, const gfx::Rect& dest) {
    cairo_t* cr = canvas.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const gfx::Rect b = view.bounds();
    const double pw = image.size().width * image.scale(), ph = image.size().height * image.scale();
    if (!view.clipsToBounds() || image.isResizable() || !upright(m) || !image.surface() || !(pw > 0) || !(ph > 0) ||
        dest.isEmpty() || b.isEmpty()) {
        canvas.drawImage(image, dest);
        return;
    }
    const double a = canvas.alpha();
    if (a <= 0) return;
    // Laid where drawImage lays it, with the same filter and padding, so every pixel inside
    // the bounds keeps its colour; only the cut moves out to whole device pixels.
    const gfx::Rect cut = reachToOwnClipPixels(view, canvas, dest);
    if (!(cut.width() > 0) || !(cut.height() > 0)) return;
    cairo_surface_t* part = cairo_surface_create_for_rectangle(image.surface(), 0, 0, pw, ph);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, cut.minX(), cut.minY(), cut.width(), cut.height());
    const bool whole = a >= 0.999;
    // Filled, as the compositor lays a picture down: painted, a square clip between pixels
    // softens its edge by a slightly different measure.
    if (!whole) cairo_clip(cr);
    cairo_translate(cr, dest.x(), dest.y());
    cairo_scale(cr, dest.width() / pw, dest.height() / ph);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    if (whole) cairo_fill(cr);
    else cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

void drawAsOneUnderOwnClip(const View& view, gfx::Canvas& canvas, const std::function<void()>& draw) {
    if (!view.clipsToBounds()) {
        draw();
        return;
    }
    cairo_t* cr = canvas.cairo();
    // The layer is as large as the clip's extent; inside it nothing is clipped, as in a picture.
    cairo_push_group(cr);
    cairo_reset_clip(cr);
    draw();
    cairo_pop_group_to_source(cr);
    // Filled over whole device pixels, as the compositor lays a picture down: painted, a
    // square clip between pixels softens its edge by a slightly different measure.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_new_path(cr);
    cairo_rectangle(cr, std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0), std::ceil(y1) - std::floor(y0));
    cairo_fill(cr);
    cairo_restore(cr);
}

bool keepsClearOfOwnClip(const View& view, const gfx::Rect& rect) {
    if (!view.clipsToBounds()) return true;
    // A point is at least a device pixel: a drawing this far inside meets no pixel the clip
    // softens, its corners' included.
    const double m = std::max(0.0, view.cornerRadius()) + 1;
    const gfx::Rect clear = view.bounds().inset({m, m, m, m});
    return !clear.isEmpty() && rect.minX() >= clear.minX() && rect.maxX() <= clear.maxX() &&
           rect.minY() >= clear.minY() && rect.maxY() <= clear.maxY();
}

bool imageDrawingMayBeKept(const View& view, const gfx::Image& image, const gfx::Rect& dest) {
    if (!view.clipsToBounds()) return true;
    if (image.isResizable()) return false;
    const gfx::Rect b = view.bounds();
    const bool covers = dest.minX() <= b.minX() + kReach && dest.maxX() >= b.maxX() - kReach &&
                        dest.minY() <= b.minY() + kReach && dest.maxY() >= b.maxY() - kReach;
    return covers || keepsClearOfOwnClip(view, dest);
}

bool DrawnForClip::holds(const View& view) const {
    if (serial_ != view.displaySerial()) {
        serial_ = view.displaySerial();
        clips_ = view.clipsToBounds();
    }
    return clips_ == view.clipsToBounds();
}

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
    const bool sameClip = drawnFor_.holds(*this);
    gfx::ImagePtr shown = (highlighted_ && highlightedImage_) ? highlightedImage_ : image_;
    // Without a picture it draws nothing until one is set (which says so).
    if (!shown) return true;
    if (shown->isAnimated() || !sameClip) return false;
    const gfx::Rect dest = shown->isResizable() ? bounds() : rectForContentMode(contentMode(), shown->size(), bounds());
    return imageDrawingMayBeKept(*this, *shown, dest);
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
    drawImageUnderOwnClip(*this, canvas, *img, rectForContentMode(contentMode(), img->size(), b));
}

}  // namespace ui
