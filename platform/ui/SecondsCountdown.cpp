/*
 * Keeps the callbacks, the timer and the count in a shared State, so that the repeating timer
 * reaches it only through a weak pointer and a running callback can keep it alive past its owner.
 * start arms a one-second repeating timer. Each firing lowers the count and reports it, and a
 * count that reaches zero ends. stop ends through the same path and runs the end callback, while
 * cancel and the destructor only drop the timer. isCounting is true exactly while a timer is held.
 */
#include "ui/SecondsCountdown.h"

#include "foundation/Queue.h"

namespace ui {

struct SecondsCountdown::State : std::enable_shared_from_this<SecondsCountdown::State> {
    Tick tick;
    End end;
    std::shared_ptr<fnd::Timer> timer;
    int64_t remaining = 0;

    void dropTimer() {
        if (timer) timer->invalidate();
        timer.reset();
    }
    void finish() {
        dropTimer();
        remaining = 0;
        // The callback may end the owner and with it this state: keep it for the call.
        auto keep = shared_from_this();
        if (end) {
            // The callback is copied before it is called, so a setEnd made from inside it cannot
            // destroy the function while it runs.
            auto callback = end;
            callback();
        }
    }
    void report() {
        auto keep = shared_from_this();
        if (tick) {
            auto callback = tick;
            callback(remaining);
        }
    }
    void fire() {
        // A firing that arrives after the timer was dropped counts nothing.
        if (!timer) return;
        // With start(3), the start reports 3, the firings report 2 and then 1, and the third
        // firing reaches 0 and ends.
        if (--remaining <= 0) {
            finish();
            return;
        }
        report();
    }
};

SecondsCountdown::SecondsCountdown() : state_(std::make_shared<State>()) {}

SecondsCountdown::SecondsCountdown(Tick tick, End end) : state_(std::make_shared<State>()) {
    state_->tick = std::move(tick);
    state_->end = std::move(end);
}

// Only the timer is dropped here; a callback that is running still holds the state through its own
// keep.
SecondsCountdown::~SecondsCountdown() { state_->dropTimer(); }

void SecondsCountdown::start(int64_t seconds) {
    state_->dropTimer();
    state_->remaining = seconds;
    if (seconds <= 0) {
        state_->finish();
        return;
    }
    // The timer holds the count weakly: an owner that goes away takes its count with it.
    std::weak_ptr<State> weak = state_;
    state_->timer = fnd::Timer::schedule(1.0, true, [weak] {
        if (auto s = weak.lock()) s->fire();
    });
    // The report comes after the timer is set, so isCounting() is already true inside the first
    // tick callback.
    state_->report();
}

void SecondsCountdown::stop() {
    // On an idle countdown this does nothing, so the end callback cannot run a second time.
    if (!state_->timer) return;
    state_->finish();
}

void SecondsCountdown::cancel() {
    state_->dropTimer();
    state_->remaining = 0;
}

void SecondsCountdown::setTick(Tick tick) { state_->tick = std::move(tick); }
void SecondsCountdown::setEnd(End end) { state_->end = std::move(end); }
int64_t SecondsCountdown::remaining() const { return state_->remaining; }

bool SecondsCountdown::isCounting() const { return state_->timer != nullptr; }

}  // namespace ui
