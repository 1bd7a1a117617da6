#pragma once
// The base kit's safe timer: once or repeating on the main run loop (virtual seconds under
// the virtual clock), calling its action with the target only while the target lives. It
// holds the target weakly; a target that is gone, invalidate(), or the release of the
// timer's last reference stops it.
#include <functional>
#include <memory>
#include <string>

#include "foundation/Json.h"
#include "foundation/Queue.h"

class KLSafeTimer {
public:
    using Action = std::function<void(const std::shared_ptr<void>& target, KLSafeTimer& timer)>;

    // `mode` is the run-loop mode; the main run loop has one, so it is kept only.
    static std::shared_ptr<KLSafeTimer> kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
        double interval, std::weak_ptr<void> target, Action selector, fnd::Json userInfo, bool repeats,
        const std::string& mode = "NSDefaultRunLoopMode");
    ~KLSafeTimer();

    void invalidate();
    bool isValid() const { return timer_ && timer_->isValid(); }
    const fnd::Json& userInfo() const { return userInfo_; }
    double timeInterval() const { return interval_; }

private:
    KLSafeTimer() = default;
    void fire();
    std::weak_ptr<void> target_;
    Action selector_;
    fnd::Json userInfo_;
    double interval_ = 0;
    bool repeats_ = false;
    std::shared_ptr<fnd::Timer> timer_;
};
