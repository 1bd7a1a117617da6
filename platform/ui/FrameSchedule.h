#pragma once
// When a host that draws the screen only when it may have changed draws a frame, and how
// long it may sleep in between. A frame is due when input arrived, the main queue ran
// something (posted work, timers, replies), a view asked to be laid out or redrawn, the
// status bar's minute turned, or what moves by itself shows a different picture now: a
// running animation's next frame, a GIF's next picture, the end of a blinking caret's
// hold. In between the host sleeps until the next of those it can foresee (the next
// minute, the next change of what moves, at most 60 frames a second); work other threads
// post wakes it through the main queue's waker. With nothing moving, the only wake-up it
// asks for is the minute's.
//
// Main thread only. Frames are timed on the animation clock and the minute on the wall
// clock, both virtual in tests.
#include <cstdint>

namespace ui {

class FrameSchedule {
public:
    // The shortest time between two frames while something changes continuously.
    static constexpr double kFrameSeconds = 1.0 / 60;

    // Once per loop turn, after the turn's input and main-queue work: true when a frame is
    // to be drawn now. `inputArrived`: the host handed input to the app this turn.
    bool frameDue(bool inputArrived = false);
    // Right after a frame was drawn (what the drawing itself set off, a layout pass,
    // belongs to it).
    void frameDrawn();
    // Seconds the host may sleep before its next turn: 0 while work waits on the main
    // queue or a frame is due.
    double secondsToWait() const;

    // Whether something on screen moved by itself at the last look, and when (on the
    // animation clock) it next shows a different picture.
    bool somethingMoves() const { return nextChange_ < kNever; }
    double nextChangeTime() const { return nextChange_; }

private:
    static constexpr double kNever = 1e300;
    void look();
    uint64_t drawnTasks_ = 0, drawnGeneration_ = 0;
    long drawnMinute_ = 0;
    bool drawnOnce_ = false;
    // Nothing starts to move without code running: the view tree is walked for what moves
    // only after work ran, input arrived, or while something moved at the last look.
    uint64_t lookedTasks_ = ~uint64_t(0), lookedGeneration_ = ~uint64_t(0);
    double nextChange_ = kNever;
    double lastFrame_ = -kNever;
    bool due_ = true;
};

}  // namespace ui
