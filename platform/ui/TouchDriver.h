#pragma once
// Drivers that play touches through the application as a finger would: taps, double taps,
// long presses, pans along a path and single touch steps. Points are screen points; the
// view forms aim at the view's centre. Each step drains the main run loop; with the virtual
// clock on, time is advanced between steps (so recognisers' timers fire on time).
#include <cstdint>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {
class View;
}

namespace ui::drive {

// The centre of `view` in screen points.
gfx::Point centerOf(const View& view);
// A point of `view` (its bounds coordinates) in screen points.
gfx::Point pointIn(const View& view, gfx::Point local);

void touchDown(gfx::Point screenPoint, uint64_t touchId = 1);
void touchMove(gfx::Point screenPoint, uint64_t touchId = 1);
void touchUp(gfx::Point screenPoint, uint64_t touchId = 1);
void touchCancel(uint64_t touchId = 1);
// Time between driven touch steps (virtual seconds when the virtual clock is on).
void wait(double seconds);

void tap(gfx::Point screenPoint);
void tap(const View& view);
// Two taps 0.1 s apart.
void doubleTap(gfx::Point screenPoint);
void doubleTap(const View& view);
// Down, held `seconds`, up.
void longPress(gfx::Point screenPoint, double seconds = 0.8);
void longPress(const View& view, double seconds = 0.8);

struct PanStep {
    gfx::Point point;
    double dt = 1.0 / 60;  // seconds since the previous step
};
// Down at the first point, moves through the rest, up at the last (unless `lift` is false).
void pan(const std::vector<PanStep>& steps, bool lift = true, uint64_t touchId = 1);
// A straight drag from `from` to `to` in `steps` moves over `seconds`.
void drag(gfx::Point from, gfx::Point to, int steps = 10, double seconds = 0.2);
// Two fingers (touch ids 1 and 2) on a horizontal line through `center`, `fromSpan` points
// apart, spread to `toSpan` in `steps` moves 1/60 s apart, then lifted: a pinch whose
// final scale is toSpan / fromSpan.
void pinch(gfx::Point center, double fromSpan, double toSpan, int steps = 10);

}  // namespace ui::drive
