/*
 * Wraps a run-loop timer so that its action reaches the target only while the target is still
 * alive.
 */
#include "KLSafeTimer.h"

std::shared_ptr<KLSafeTimer> KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
    double interval, std::weak_ptr<void> target, Action selector, fnd::Json userInfo, bool repeats,
    const std::string&) {
    // The constructor is private, so std::make_shared cannot reach it; the object is built with
    // new inside the shared_ptr.
    std::shared_ptr<KLSafeTimer> timer(new KLSafeTimer());
    timer->target_ = std::move(target);
    timer->selector_ = std::move(selector);
    timer->userInfo_ = std::move(userInfo);
    timer->interval_ = interval;
    timer->repeats_ = repeats;
    // The run loop's timer holds this one weakly: the caller's reference is the only owner.
    std::weak_ptr<KLSafeTimer> weak = timer;
    timer->timer_ = fnd::Timer::schedule(interval, repeats, [weak] {
        if (auto self = weak.lock()) self->fire();
    });
    return timer;
}

// Releasing the last reference stops the underlying timer.
KLSafeTimer::~KLSafeTimer() { invalidate(); }

void KLSafeTimer::invalidate() {
    if (timer_) timer_->invalidate();
}

void KLSafeTimer::fire() {
    auto target = target_.lock();
    // A target that is gone stops even a repeating timer, so it never fires again.
    if (!target) {
        invalidate();
        return;
    }
    if (!repeats_) invalidate();
    if (selector_) selector_(target, *this);
}
