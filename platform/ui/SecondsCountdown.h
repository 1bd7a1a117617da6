#pragma once
// Whole seconds counted down on the main run loop (virtual seconds under the virtual clock),
// shared by the countdown widgets. Order: start(N) reports N at once, then N-1 ... 1 one
// second apart; one second after 1 the count ends and the end callback runs. start(0) or
// less ends at once. stop() ends a running count early and also runs the end callback;
// cancel() drops it silently. A new start() replaces a running count without ending it.
//
// The callbacks may destroy the owner of the countdown (a row dropped when its count ends):
// nothing of the countdown is touched after a callback returns. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

class SecondsCountdown {
public:
    using Tick = std::function<void(int64_t remaining)>;
    using End = std::function<void()>;

    SecondsCountdown();
    SecondsCountdown(Tick tick, End end);
    ~SecondsCountdown();
    SecondsCountdown(const SecondsCountdown&) = delete;
    SecondsCountdown& operator=(const SecondsCountdown&) = delete;

    void setTick(Tick tick);
    void setEnd(End end);

    void start(int64_t seconds);
    void stop();
    void cancel();
    bool isCounting() const;
    int64_t remaining() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ui
