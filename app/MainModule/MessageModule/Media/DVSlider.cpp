/*
 * Puts a full-width track of sliderHeight_ at the view's top, and places the thumb as the base
 * class would on a track 2 pt wider at each end, then insets that rect by 10 pt.
 */
#include "DVSlider.h"

gfx::Rect DVSlider::trackRectForBounds(const gfx::Rect&) const { return {0, 0, frame().width(), sliderHeight_}; }

gfx::Rect DVSlider::thumbRectForBounds(const gfx::Rect& bounds, const gfx::Rect& trackRect, double value) const {
    gfx::Rect wide{trackRect.x() - 2, trackRect.y(), trackRect.width() + 4, trackRect.height()};
    gfx::Rect r = ui::Slider::thumbRectForBounds(bounds, wide, value);
    return {r.x() + 10, r.y() + 10, r.width() - 20, r.height() - 20};
}
