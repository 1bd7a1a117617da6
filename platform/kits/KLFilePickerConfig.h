#pragma once
// What the base kit's file picker offers and how its button and marks look.
#include <cstdint>

#include "graphics/Color.h"

class KLFilePickerConfig {
public:
    // Files that can be chosen at once (at least 1).
    int64_t maxCount() const { return maxCount_; }
    void setMaxCount(int64_t v) { maxCount_ = v < 1 ? 1 : v; }
    gfx::Color btnNormalColor() const { return btnNormalColor_; }
    void setBtnNormalColor(gfx::Color v) { btnNormalColor_ = v; }
    gfx::Color btnHighColor() const { return btnHighColor_; }
    void setBtnHighColor(gfx::Color v) { btnHighColor_ = v; }
    gfx::Color btnDisableColor() const { return btnDisableColor_; }
    void setBtnDisableColor(gfx::Color v) { btnDisableColor_ = v; }
    // The colour of a chosen row's mark.
    gfx::Color displayTintColor() const { return displayTintColor_; }
    void setDisplayTintColor(gfx::Color v) { displayTintColor_ = v; }

private:
    int64_t maxCount_ = 9;
    gfx::Color btnNormalColor_ = gfx::Color::rgb(0x43, 0xbf, 0x59);
    gfx::Color btnHighColor_ = gfx::Color::rgb(0x3a, 0xa8, 0x4e);
    gfx::Color btnDisableColor_ = gfx::Color::rgb(0xc8, 0xc8, 0xc8);
    gfx::Color displayTintColor_ = gfx::Color::rgb(0x43, 0xbf, 0x59);
};
