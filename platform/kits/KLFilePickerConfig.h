#pragma once
// What the base kit's file picker offers and how its button and marks look.
#include <cstdint>

#include "graphics/Color.h"
#include "kits/KLPickerButtonColors.h"

class KLFilePickerConfig : public KLPickerButtonColors {
public:
    // Files that can be chosen at once (at least 1).
    int64_t maxCount() const { return maxCount_; }
    void setMaxCount(int64_t v) { maxCount_ = v < 1 ? 1 : v; }
    // The colour of a chosen row's mark.
    gfx::Color displayTintColor() const { return displayTintColor_; }
    void setDisplayTintColor(gfx::Color v) { displayTintColor_ = v; }

private:
    int64_t maxCount_ = 9;
    gfx::Color displayTintColor_ = gfx::Color::rgb(0x43, 0xbf, 0x59);
};
