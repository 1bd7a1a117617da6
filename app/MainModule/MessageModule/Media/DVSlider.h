#pragma once
// The voice-file page's seek bar: a slider whose track is as high as `sliderHeight` and
// spans the whole width, with a thumb drawn inside a 10 pt margin of its image.
#include "ui/Slider.h"

class DVSlider : public ui::Slider {
public:
    explicit DVSlider(gfx::Rect frame = {}) : ui::Slider(frame) {}

    double sliderHeight() const { return sliderHeight_; }
    void setSliderHeight(double h) {
        sliderHeight_ = h;
        setNeedsDisplay();
    }

    gfx::Rect trackRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect thumbRectForBounds(const gfx::Rect& bounds, const gfx::Rect& trackRect, double value) const override;

private:
    double sliderHeight_ = 2;
};
