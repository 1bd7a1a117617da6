#include "ui/FrameSchedule.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/MainQueueActivity.h"
#include "ui/Animation.h"
#include "ui/ScreenUpdates.h"

namespace ui {

namespace {

long minuteNow() { return static_cast<long>(std::floor(fnd::Clock::now() / 60)); }

}  // namespace

void FrameSchedule::look() {
    const double next = ScreenUpdates::secondsUntilNextChange();
    nextChange_ = std::isfinite(next) ? mediaTime() + next : kNever;
    lookedTasks_ = fnd::mainQueueTasksRun();
    lookedGeneration_ = ScreenUpdates::generation();
}

bool FrameSchedule::frameDue(bool inputArrived) {
    const uint64_t tasks = fnd::mainQueueTasksRun(), generation = ScreenUpdates::generation();
    // What moves is due when the change the last look foresaw has come.
    const bool moved = nextChange_ < kNever && mediaTime() >= nextChange_;
    if (moved || inputArrived || tasks != lookedTasks_ || generation != lookedGeneration_) look();
    due_ = !drawnOnce_ || inputArrived || moved || tasks != drawnTasks_ || generation != drawnGeneration_ ||
           minuteNow() != drawnMinute_;
    return due_;
}

void FrameSchedule::frameDrawn() {
    drawnOnce_ = true;
    due_ = false;
    drawnTasks_ = fnd::mainQueueTasksRun();
    drawnGeneration_ = ScreenUpdates::generation();
    drawnMinute_ = minuteNow();
    lastFrame_ = mediaTime();
    // Drawing may have laid views out and started what moves: the next turn looks again.
    lookedTasks_ = ~uint64_t(0);
}

double FrameSchedule::secondsToWait() const {
    if (due_ || fnd::mainQueueTasksPending() > 0) return 0;
    // The status bar's clock: just past the next minute.
    double wait = 60 - std::fmod(fnd::Clock::now(), 60) + 0.001;
    if (nextChange_ < kNever) {
        // A GIF's pictures and a caret's holds wake the loop when they end; what changes
        // continuously gets the next frame's time.
        const double now = mediaTime();
        wait = std::min(wait, std::max(kFrameSeconds - (now - lastFrame_), nextChange_ - now + 0.001));
    }
    return std::max(wait, 0.0);
}

}  // namespace ui
