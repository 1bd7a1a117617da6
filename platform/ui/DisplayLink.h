#pragma once
// The display link: a step called on the main queue once per display refresh (60 a
// second, or the preferred rate when one is set) while the link is not paused. It starts
// paused until added to the main run loop, and stops for good when invalidated.
// Refreshes fall on whole multiples of the interval from the moment the link last
// unpaused, so on the virtual clock 600 refreshes take exactly 10 seconds.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {
class Timer;
}

namespace ui {

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Step = std::function<void(DisplayLink&)>;
    static constexpr double kDisplayRefreshRate = 60;

    static std::shared_ptr<DisplayLink> make(Step step);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Refreshes start once added (and not paused).
    void addToMainRunLoop();
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    // 0 (the default) means the display's own rate.
    int64_t preferredFramesPerSecond() const { return preferredFramesPerSecond_; }
    void setPreferredFramesPerSecond(int64_t fps);
    // Removes the link from the run loop and drops its step; it never fires again.
    void invalidate();
    bool isValid() const { return valid_; }

    // The clock (monotonic seconds) of the refresh being stepped, and the time between refreshes.
    double timestamp() const { return timestamp_; }
    double duration() const;

private:
    explicit DisplayLink(Step step) : step_(std::move(step)) {}
    void schedule();
    void fire(uint64_t generation);

    Step step_;
    bool added_ = false, paused_ = false, valid_ = true;
    int64_t preferredFramesPerSecond_ = 0;
    double anchor_ = 0;     // the clock when refreshes (re)started
    uint64_t ticks_ = 0;    // refreshes since anchor_
    uint64_t generation_ = 0;
    double timestamp_ = 0;
    std::shared_ptr<fnd::Timer> timer_;
};

}  // namespace ui
