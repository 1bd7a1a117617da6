/*
 * Holds three small views: a bar whose progress can animate through the view's property
 * animations, a row of page dots that steps one page per tap, and an eight-spoke activity
 * indicator. Each draws itself in drawContent from its own state and reads drawingTime for
 * anything that moves.
 */
#include "ui/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "ui/Animation.h"

namespace ui {

// ---------------------------------------------------------------- progress

ProgressView::ProgressView(gfx::Rect frame) : View(frame) { setUserInteractionEnabled(false); }

std::optional<AnimValue> ProgressView::modelValue(const std::string& keyPath) const {
    // Exposing progress as a model value lets the "progress" animation run through the view's
    // animation system, and drawContent reads it back from there.
    if (keyPath == "progress") return AnimValue(progress_);
    return View::modelValue(keyPath);
}

void ProgressView::setProgress(double p, bool animated) {
    // NaN becomes 0 and other values clamp to 0...1. An unchanged value returns early without
    // touching a running animation.
    p = std::clamp(std::isnan(p) ? 0.0 : p, 0.0, 1.0);
    if (p == progress_) return;
    double old = progress_;
    progress_ = p;
    setNeedsDisplay();
    if (animated) {
        // The animation runs from the old value to the new one over 0.25 s, while progress_
        // already holds the new value.
        auto a = PropertyAnimation::basic("progress", old, p, 0.25);
        a->curve = AnimationCurve::EaseOut;
        addAnimation(a, "progress");
    } else {
        // Without animation, any running one is removed so the bar jumps to the new value.
        removeAnimation("progress");
    }
}

gfx::Size ProgressView::sizeThatFits(gfx::Size size) const { return {size.width, 2}; }

void ProgressView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    gfx::Rect b = bounds();
    canvas.fillRect(b, trackTint_);
    double p = progress_;
    // During an animation, the presented value replaces the model value.
    if (auto v = presentationValue("progress", drawingTime())) p = v->number();
    if (p > 0) canvas.fillRect({b.x(), b.y(), b.width() * p, b.height()}, progressTint_);
}

// ---------------------------------------------------------------- page control

PageControl::PageControl(gfx::Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Shrinking the page count pulls the current page into range; with zero pages it stays at 0.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void PageControl::setCurrentPage(int p) {
    current_ = std::clamp(p, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

gfx::Size PageControl::sizeForNumberOfPages(int n) {
    if (n <= 0) return {0, 37};
    // Width is one dot per page plus one gap between each pair: 3 pages give 3 kDotSize + 2
    // kDotSpacing.
    return {n * kDotSize + (n - 1) * kDotSpacing, 37};
}

gfx::Size PageControl::sizeThatFits(gfx::Size) const { return sizeForNumberOfPages(pages_); }

gfx::Point PageControl::dotCenter(int i) const {
    gfx::Size s = sizeForNumberOfPages(pages_);
    gfx::Rect b = bounds();
    // The row of dots is centred horizontally in the bounds.
    double x0 = b.x() + (b.width() - s.width) / 2;
    return {x0 + i * (kDotSize + kDotSpacing) + kDotSize / 2, b.midY()};
}

void PageControl::endTracking(const Touch* touch, const Event*) {
    if (!touch || pages_ <= 1 || !isEnabled()) return;
    gfx::Point p = touch->locationInView(this);
    if (!bounds().contains(p)) return;
    // A tap left of the current dot's centre goes back one page, and anywhere else goes forward
    // one. At either end the clamp keeps the page, and no event is sent.
    int next = p.x < dotCenter(current_).x ? current_ - 1 : current_ + 1;
    next = std::clamp(next, 0, pages_ - 1);
    if (next == current_) return;
    setCurrentPage(next);
    sendActionsForControlEvents(ValueChanged);
}

void PageControl::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    // Nothing is drawn with no pages, or with one page when hidesForSingle_ is set.
    if (pages_ == 0 || (hidesForSingle_ && pages_ == 1)) return;
    for (int i = 0; i < pages_; ++i) {
        gfx::Point c = dotCenter(i);
        canvas.fillEllipse({c.x - kDotSize / 2, c.y - kDotSize / 2, kDotSize, kDotSize},
                           i == current_ ? currentColor_ : dotColor_);
    }
}

// ---------------------------------------------------------------- activity indicator

ActivityIndicatorView::ActivityIndicatorView(Style style) : View(gfx::Rect{}), style_(style) {
    // Large is 37 points square and the other style 20, the same sizes intrinsicContentSize gives.
    double d = style == Style::Large ? 37 : 20;
    setFrame({0, 0, d, d});
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    ++starts_;
    startTime_ = mediaTime();
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    // Changing the flag while stopped applies it to visibility at once.
    if (!animating_) setHidden(h);
}

gfx::Size ActivityIndicatorView::intrinsicContentSize() const {
    double d = style_ == Style::Large ? 37 : 20;
    return {d, d};
}

gfx::Size ActivityIndicatorView::sizeThatFits(gfx::Size) const { return intrinsicContentSize(); }

void ActivityIndicatorView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    // Eight spokes; the bright one turns once a second while animating.
    gfx::Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    gfx::Point c{b.midX(), b.midY()};
    // The bright spoke advances eight steps a second: 0.4 s after starting, lead is 3.
    int lead = animating_ ? static_cast<int>(std::fmod(drawingTime() - startTime_, 1.0) * 8) : 0;
    for (int i = 0; i < 8; ++i) {
        // Spoke 0 points straight up, and each next spoke is an eighth of a turn further round.
        double a = i * M_PI / 4 - M_PI / 2;
        gfx::Path p;
        p.moveTo({c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45});
        p.lineTo({c.x + std::cos(a) * r * 0.95, c.y + std::sin(a) * r * 0.95});
        gfx::StrokeStyle s;
        // Spokes fade by 0.1 for each step behind the lead. With lead 3, spoke 3 is at full alpha,
        // spoke 2 at 0.9, and spoke 4, seven steps behind, at 0.3.
        int age = (lead - i + 8) % 8;
        s.color = color_.withAlpha(color_.a * (1.0 - age * 0.1));
        s.width = r * 0.22;
        s.cap = gfx::LineCap::Round;
        canvas.strokePath(p, s);
    }
}

}  // namespace ui
