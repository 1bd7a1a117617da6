#pragma once
// Tests and tools: drags a scroll view with a finger through the touch delivery (so its
// pan recogniser, the touches of its content and its delegate all see a real drag), and
// runs a glide or an animated scroll to its end. The scroll view must be on screen.
#include <optional>

#include "graphics/Geometry.h"

namespace ui {
class ScrollView;
}

namespace ui::drive {

struct ScrollDrag {
    int steps = 10;
    // Time the finger takes for the movement.
    double seconds = 0.2;
    // Time the finger rests at the end before it lifts: 0 lifts while moving (a flick that
    // glides on); any rest lifts it still.
    double restBeforeLift = 0;
    bool lift = true;
    // Where the finger goes down (screen points); default: the middle of the scroll view's
    // part of the screen.
    std::optional<gfx::Point> start = std::nullopt;
};

// Moves a finger by `fingerTranslation` over the scroll view: a positive y pulls the
// content down (towards its top, and past it).
void dragScroll(ScrollView& scrollView, gfx::Point fingerTranslation, const ScrollDrag& options = {});
// Runs a glide or an animated scroll to its end (virtual time moves on when it is on).
void finishScrolling(ScrollView& scrollView);

}  // namespace ui::drive
