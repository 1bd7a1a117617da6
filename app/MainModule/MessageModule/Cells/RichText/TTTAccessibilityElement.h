#pragma once
// One accessibility element of an attributed label (a link, or the whole label): what a
// screen reader says and where, in screen coordinates.
#include <cstdint>
#include <string>

#include "graphics/Geometry.h"

namespace ui {
class View;
}

enum TTTAccessibilityTraits : uint64_t {
    TTTAccessibilityTraitNone = 0,
    TTTAccessibilityTraitLink = 1 << 1,
    TTTAccessibilityTraitStaticText = 1 << 6,
};

class TTTAccessibilityElement {
public:
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string accessibilityHint;
    uint64_t accessibilityTraits = TTTAccessibilityTraitNone;
    gfx::Rect boundingRect;            // in the label's coordinates
    const ui::View* superview = nullptr;  // the label; not owned

    // The bounding rectangle in screen coordinates.
    gfx::Rect accessibilityFrame() const;
};
