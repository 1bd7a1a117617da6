#pragma once
// What a host that draws the screen only when it changed asks of the UI: a generation that
// every request to lay out or redraw a view moves on, and whether anything on screen moves
// by itself (a running animation, a spinner, a moving picture), which no request announces.
// Work on the main queue (timers included) is counted by fnd::mainQueueTasksRun(); work still
// to come by nothingPending().
#include <cstdint>

namespace ui {

class ScreenUpdates {
public:
    // Any thread.
    static void setNeedsRedraw();
    static uint64_t generation();
    // Main thread: true when a view shown in a visible window changes with time now.
    static bool somethingMoves();
    // Main thread: seconds until what moves shows a different picture: 0 for what changes
    // continuously (an animation, a spinner, fading scroll indicators), the time to the next
    // frame for a GIF; infinity when nothing moves.
    static double secondsUntilNextChange();
    // Main thread: true when nothing already under way would change the screen by itself:
    // nothing moves, no task waits on the main queue or runs on a background queue, no
    // picture is being downloaded, and no delayed call or timer is due within
    // `horizonSeconds`. Work that other threads have yet to post (a reply read from a
    // socket) is the caller's to know about.
    static bool nothingPending(double horizonSeconds);
};

}  // namespace ui
