#pragma once
// A continuous slider: a value in [minimumValue, maximumValue], a track filled in one tint up
// to the thumb and another after it, and a thumb (an image per control state, else a white
// disc). Subclasses move the track and the thumb by overriding trackRectForBounds and
// thumbRectForBounds, which drawing and hit-testing both use.
//
// A touch that lands on the thumb (10 pt of slop) drags it: TouchDown, then ValueChanged on
// every move while continuous (once at the end or cancel otherwise), then TouchUpInside, TouchUpOutside
// or TouchCancel. setValue clamps and sends nothing.
#include <map>

#include "graphics/Image.h"
#include "ui/Control.h"

namespace ui {

class Slider : public Control {
public:
    explicit Slider(gfx::Rect frame = {});

    double value() const { return value_; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    gfx::Color minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(gfx::Color c) { minTint_ = c; setNeedsDisplay(); }
    gfx::Color maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(gfx::Color c) { maxTint_ = c; setNeedsDisplay(); }
    void setThumbImage(gfx::ImagePtr image, unsigned state = ControlStateNormal);
    // The image for `state`, else the normal one.
    gfx::ImagePtr thumbImageForState(unsigned state) const;
    gfx::ImagePtr currentThumbImage() const { return thumbImageForState(state()); }

    virtual gfx::Rect trackRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect thumbRectForBounds(const gfx::Rect& bounds, const gfx::Rect& trackRect, double value) const;

    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    void cancelTracking(const Event* event) override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    double valueForX(double x) const;

    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    bool moved_ = false;
    bool dragging_ = false;  // a touch took the thumb
    double grabOffset_ = 0;  // where in the thumb the finger took it
    gfx::Color minTint_ = gfx::Color::rgb(0x00, 0x7a, 0xff);
    gfx::Color maxTint_ = gfx::Color::rgb(0xe5, 0xe5, 0xea);
    std::map<unsigned, gfx::ImagePtr> thumbImages_;
};

}  // namespace ui
