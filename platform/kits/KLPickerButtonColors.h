#pragma once
// The colours of a picker's confirm button, by state; both pickers' configurations carry
// them with the same defaults.
#include "graphics/Color.h"

class KLPickerButtonColors {
public:
    gfx::Color btnNormalColor() const { return btnNormalColor_; }
    void setBtnNormalColor(gfx::Color v) { btnNormalColor_ = v; }
    gfx::Color btnHighColor() const { return btnHighColor_; }
    void setBtnHighColor(gfx::Color v) { btnHighColor_ = v; }
    gfx::Color btnDisableColor() const { return btnDisableColor_; }
    void setBtnDisableColor(gfx::Color v) { btnDisableColor_ = v; }

private:
    gfx::Color btnNormalColor_ = gfx::Color::rgb(0x43, 0xbf, 0x59);
    gfx::Color btnHighColor_ = gfx::Color::rgb(0x3a, 0xa8, 0x4e);
    gfx::Color btnDisableColor_ = gfx::Color::rgb(0xc8, 0xc8, 0xc8);
};
