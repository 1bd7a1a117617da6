/*
 * Drives the step through a chain of one-shot timers, each firing scheduling the next one before
 * it calls the step. Every state change goes through schedule(), which bumps the generation and
 * restarts the chain from a fresh anchor. Timers left from an older chain then see a stale
 * generation and do nothing.
 */
#include "ui/DisplayLink.h"

#include <algorithm>

#include "foundation/Clock.h"
#include "foundation/Queue.h"

namespace ui {

std::shared_ptr<DisplayLink> DisplayLink::make(Step step) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(step)));
}

DisplayLink::~DisplayLink() {
    if (timer_) timer_->invalidate();
}

// The preferred rate is capped at 60, and 0 means 60. Example: 30 gives 1/30 s, while 120 still
// gives 1/60 s.
double DisplayLink::duration() const {
    double fps = preferredFramesPerSecond_ > 0 ? std::min<double>(preferredFramesPerSecond_, kDisplayRefreshRate)
                                               : kDisplayRefreshRate;
    return 1.0 / fps;
}

void DisplayLink::addToMainRunLoop() {
    if (!valid_ || added_) return;
    added_ = true;
    schedule();
}

void DisplayLink::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    schedule();
}

void DisplayLink::setPreferredFramesPerSecond(int64_t fps) {
    // Negative rates read as 0, the display's own rate.
    preferredFramesPerSecond_ = std::max<int64_t>(0, fps);
    schedule();
}

void DisplayLink::invalidate() {
    valid_ = false;
    step_ = nullptr;
    schedule();
}

void DisplayLink::schedule() {
    ++generation_;
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (!valid_ || !added_ || paused_) return;
    anchor_ = fnd::Clock::monotonic();
    ticks_ = 0;
    fire(generation_);
}

void DisplayLink::fire(uint64_t generation) {
    // Each refresh is timed from the anchor, not from the previous one, so that rounding
    // never adds up; the tiny lead keeps the n-th refresh from landing just past n intervals.
    double due = anchor_ + double(ticks_ + 1) * duration();
    // Example: anchor 100, ticks_ 2 and duration 1/60 give a due time of 100.05; a late timer gets
    // a delay of 0 rather than a negative one.
    double delay = std::max(0.0, due - fnd::Clock::monotonic() - 1e-9);
    std::weak_ptr<DisplayLink> weak = weak_from_this();
    timer_ = fnd::Timer::schedule(delay, false, [weak, generation] {
        auto self = weak.lock();
        // The timer holds the link only weakly, so a pending refresh never keeps it alive, and the
        // destructor invalidates the timer.
        if (!self || generation != self->generation_) return;
        ++self->ticks_;
        self->timestamp_ = fnd::Clock::monotonic();
        // The next refresh is set before the step runs, so a step that pauses or invalidates
        // cancels it through schedule(). The step is copied first, so an invalidate inside it
        // leaves the running function intact.
        self->fire(generation);
        auto step = self->step_;
        if (step) step(*self);
    });
}

}  // namespace ui
