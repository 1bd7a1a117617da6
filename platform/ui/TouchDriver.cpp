/*
 * Plays synthetic touches through the application, one step at a time, draining the main run loop
 * after each. A private clock stamps the events and never goes back; wait moves it forward, along
 * with the virtual clock when that is on. Taps, presses, pans, drags and pinches are sequences of
 * touchDown, wait, touchMove and touchUp.
 */
#include "ui/TouchDriver.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/View.h"

namespace ui::drive {

namespace {
// Driven events carry their own clock, so velocities are exact also on the real clock.
double gClock = -1;
// The result is the larger of real time and the last driven time. On the real clock, wait(0.05)
// stamps the next event 0.05 s later even if less real time has passed.
double now() {
    double real = fnd::Clock::monotonic();
    if (gClock < real) gClock = real;
    return gClock;
}
void send(uint64_t id, TouchPhase phase, gfx::Point p) {
    Application::shared().sendTouch(id, phase, p.x, p.y, now());
    // Draining lets handlers and timers started by this touch run before the next step.
    fnd::RunLoop::main().drain();
}
}  // namespace

gfx::Point centerOf(const View& view) {
    gfx::Rect b = view.bounds();
    return view.convertPointToScreen({b.midX(), b.midY()});
}

gfx::Point pointIn(const View& view, gfx::Point local) { return view.convertPointToScreen(local); }

void wait(double seconds) {
    // Zero or negative waits do nothing.
    if (seconds <= 0) return;
    if (fnd::Clock::isVirtual()) {
        fnd::Clock::advance(seconds);
        gClock = fnd::Clock::monotonic();
    } else {
        // On the real clock nothing sleeps; only the event stamps move forward.
        gClock = now() + seconds;
    }
    fnd::RunLoop::main().drain();
}

void touchDown(gfx::Point p, uint64_t id) { send(id, TouchPhase::Began, p); }
void touchMove(gfx::Point p, uint64_t id) { send(id, TouchPhase::Moved, p); }
void touchUp(gfx::Point p, uint64_t id) { send(id, TouchPhase::Ended, p); }
// A cancel carries no position, so it is sent at (0, 0).
void touchCancel(uint64_t id) { send(id, TouchPhase::Cancelled, {0, 0}); }

void tap(gfx::Point p) {
    touchDown(p);
    wait(0.05);
    touchUp(p);
}

void tap(const View& view) { tap(centerOf(view)); }

void doubleTap(gfx::Point p) {
    tap(p);
    wait(0.1);
    tap(p);
}

void doubleTap(const View& view) { doubleTap(centerOf(view)); }

void longPress(gfx::Point p, double seconds) {
    touchDown(p);
    wait(seconds);
    touchUp(p);
}

void longPress(const View& view, double seconds) { longPress(centerOf(view), seconds); }

void pan(const std::vector<PanStep>& steps, bool lift, uint64_t id) {
    // An empty path sends nothing. The first step's dt is unused, and with lift false the touch
    // stays down.
    if (steps.empty()) return;
    touchDown(steps.front().point, id);
    for (size_t i = 1; i < steps.size(); ++i) {
        wait(steps[i].dt);
        touchMove(steps[i].point, id);
    }
    if (lift) touchUp(steps.back().point, id);
}

void drag(gfx::Point from, gfx::Point to, int steps, double seconds) {
    std::vector<PanStep> path{{from, 0}};
    // A step count of 0 or less becomes 1. Going from (0,0) to (100,0) in 10 steps over 0.2 s
    // moves 10 points every 0.02 s.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        path.push_back({{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, seconds / steps});
    }
    pan(path);
}

void pinch(gfx::Point center, double fromSpan, double toSpan, int steps) {
    steps = std::max(1, steps);
    // Finger 1 sits span/2 left of centre and finger 2 sits span/2 right: centre (100,100) with
    // span 40 gives (80,100) and (120,100).
    auto at = [&](double span, int finger) { return gfx::Point{center.x + (finger == 1 ? -span : span) / 2, center.y}; };
    touchDown(at(fromSpan, 1), 1);
    touchDown(at(fromSpan, 2), 2);
    double span = fromSpan;
    for (int i = 1; i <= steps; ++i) {
        span = fromSpan + (toSpan - fromSpan) * i / steps;
        wait(1.0 / 60);
        touchMove(at(span, 1), 1);
        touchMove(at(span, 2), 2);
    }
    touchUp(at(span, 1), 1);
    touchUp(at(span, 2), 2);
}

}  // namespace ui::drive
