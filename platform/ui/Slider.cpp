/*
 * Keeps value_ inside [min_, max_] and maps between a value and the thumb's x through
 * trackRectForBounds and thumbRectForBounds, which drawing and touch handling share. beginTracking
 * takes the thumb only near it and records where the finger holds it. continueTracking turns each
 * finger position into a value through valueForX. endTracking applies the last position and sends
 * the held-back ValueChanged of a non-continuous slider. The animated flag of setValue is not
 * used.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "ui/Touch.h"

namespace ui {

namespace {
constexpr double kDefaultThumb = 28;
constexpr double kTouchSlop = 10;
}  // namespace

Slider::Slider(gfx::Rect frame) : Control(frame) {}

void Slider::setValue(double value, bool) {
    // NaN and infinities are ignored, and the old value stays.
    if (!std::isfinite(value)) return;
    value_ = std::clamp(value, min_, max_);
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // A minimum above the maximum pulls the maximum up with it; for example, with max 1,
    // setMinimumValue(5) leaves min, max and value all at 5.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

void Slider::setThumbImage(gfx::ImagePtr image, unsigned state) {
    if (image)
        thumbImages_[state] = std::move(image);
    else
        thumbImages_.erase(state);
    setNeedsDisplay();
}

gfx::ImagePtr Slider::thumbImageForState(unsigned state) const {
    auto it = thumbImages_.find(state);
    if (it == thumbImages_.end()) it = thumbImages_.find(ControlStateNormal);
    return it == thumbImages_.end() ? nullptr : it->second;
}

gfx::Rect Slider::trackRectForBounds(const gfx::Rect& b) const {
    // The track is 2 pt high, centred vertically, and spans the full width.
    return {b.x(), b.y() + (b.height() - 2) / 2, b.width(), 2};
}

gfx::Rect Slider::thumbRectForBounds(const gfx::Rect&, const gfx::Rect& track, double value) const {
    gfx::Size size{kDefaultThumb, kDefaultThumb};
    if (auto image = currentThumbImage()) size = image->size();
    // An empty range puts the thumb at the track's start.
    double ratio = max_ > min_ ? (value - min_) / (max_ - min_) : 0;
    // The thumb travels the track's width less its own width, so it stays on the track; for
    // example, with a 200-wide track, a 28-wide thumb and ratio 0.5, x = track.x + 86.
    double x = track.x() + (track.width() - size.width) * std::clamp(ratio, 0.0, 1.0);
    double cy = track.y() + track.height() / 2;
    return {x, cy - size.height / 2, size.width, size.height};
}

double Slider::valueForX(double thumbX) const {
    gfx::Rect track = trackRectForBounds(bounds());
    // The value is inverted from the thumb's positions at min_ and max_, so overridden rect
    // methods are read back the same way they draw.
    gfx::Rect at0 = thumbRectForBounds(bounds(), track, min_), at1 = thumbRectForBounds(bounds(), track, max_);
    double span = at1.x() - at0.x();
    // When the track is no wider than the thumb, every x gives min_.
    if (span <= 0) return min_;
    return min_ + (max_ - min_) * std::clamp((thumbX - at0.x()) / span, 0.0, 1.0);
}

bool Slider::beginTracking(const Touch& touch, const Event&) {
    gfx::Point p = touch.locationInView(this);
    gfx::Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
    gfx::Rect grab{thumb.x() - kTouchSlop, thumb.y() - kTouchSlop, thumb.width() + 2 * kTouchSlop,
                   thumb.height() + 2 * kTouchSlop};
    if (!grab.contains(p)) return false;
    // The finger keeps its place within the thumb, so the thumb does not jump to centre under it.
    grabOffset_ = p.x - thumb.x();
    moved_ = false;
    dragging_ = true;
    return true;
}

bool Slider::continueTracking(const Touch& touch, const Event&) {
    if (!dragging_) return false;
    double v = valueForX(touch.locationInView(this).x - grabOffset_);
    // Only a real change marks moved_, so a touch that never moves the value sends no
    // ValueChanged.
    if (v != value_) {
        value_ = v;
        moved_ = true;
        setNeedsDisplay();
        if (continuous_) sendActionsForControlEvents(ValueChanged);
    }
    return true;
}

void Slider::endTracking(const Touch* touch, const Event* event) {
    if (!dragging_) return;
    // The final touch position is applied before the end, so the last movement is not lost.
    if (touch && event) continueTracking(*touch, *event);
    if (!continuous_ && moved_) sendActionsForControlEvents(ValueChanged);
    moved_ = false;
    dragging_ = false;
}

void Slider::cancelTracking(const Event*) {
    // The thumb stays where the finger left it, so a non-continuous slider reports it.
    endTracking(nullptr, nullptr);
}

void Slider::drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) {
    (void)rect;
    gfx::Rect track = trackRectForBounds(bounds());
    gfx::Rect thumb = thumbRectForBounds(bounds(), track, value_);
    // The tint split falls at the thumb's centre, clamped to the track.
    double split = std::clamp(thumb.x() + thumb.width() / 2, track.x(), track.x() + track.width());
    double radius = track.height() / 2;
    canvas.fillRoundedRect(track, radius, maxTint_);
    canvas.fillRoundedRect({track.x(), track.y(), split - track.x(), track.height()}, radius, minTint_);
    if (auto image = currentThumbImage()) {
        canvas.drawImage(*image, thumb);
    } else {
        // Without an image, a disc in white(0.85) is drawn with a fully white disc inset half a
        // point inside it.
        canvas.fillEllipse(thumb, gfx::Color::white(0.85));
        canvas.fillEllipse({thumb.x() + 0.5, thumb.y() + 0.5, thumb.width() - 1, thumb.height() - 1}, gfx::Color::white());
    }
}

}  // namespace ui
