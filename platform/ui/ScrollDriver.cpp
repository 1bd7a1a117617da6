/*
 * Turns a scroll gesture into a pan path for the touch driver. It also runs the clock or loop
 * until scrolling settles.
 */
#include "ui/ScrollDriver.h"

#include <algorithm>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TouchDriver.h"

namespace ui::drive {

void dragScroll(ScrollView& sv, gfx::Point t, const ScrollDrag& o) {
    gfx::Point start;
    if (o.start) {
        start = *o.start;
    } else {
        gfx::Rect b = sv.bounds();
        gfx::Point a = sv.convertPointToScreen(b.origin);
        gfx::Rect onScreen = gfx::Rect{a, b.size}.intersection(Screen::main().bounds());
        // The default start is the centre of the part of the scroll view that lies on screen.
        start = {onScreen.midX(), onScreen.midY()};
    }
    // Zero or negative steps still make one step.
    int steps = std::max(1, o.steps);
    std::vector<PanStep> path{{start, 0}};
    for (int i = 1; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        // Points are evenly spaced. For example, 4 steps and a y of 100 give 25, 50, 75 and 100,
        // each taking seconds/4.
        path.push_back({{start.x + t.x * f, start.y + t.y * f}, o.seconds / steps});
    }
    // Adds a stationary step at the last point, lasting restBeforeLift.
    if (o.restBeforeLift > 0) path.push_back({path.back().point, o.restBeforeLift});
    pan(path, o.lift);
}

void finishScrolling(ScrollView& sv) {
    auto moving = [&] { return sv.isDecelerating() || sv.isScrollAnimating(); };
    if (fnd::Clock::isVirtual()) {
        // 600 frames of 1/60 s allow up to 10 s of virtual time. Each frame is followed by a
        // drain, so timers and animations run.
        for (int i = 0; i < 600 && moving(); ++i) {
            fnd::Clock::advance(1.0 / 60);
            fnd::RunLoop::main().drain();
        }
    } else {
        // Runs the main loop until neither check holds, with runUntil's limit of 10.
        fnd::RunLoop::main().runUntil([&] { return !moving(); }, 10);
    }
}

}  // namespace ui::drive
