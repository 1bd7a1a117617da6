#pragma once
// A label that counts down whole seconds (the timer label of the ready-made components, in
// countdown mode). setCountDownTime sets the time to count from; startWithEndingBlock shows
// it at once, then one second less every second on the main run loop (SecondsCountdown's
// ticking, virtual under the virtual clock), and one second after 1 shows 0 and calls the
// ending block. A time of 0 or less ends at once. Starting again, with a new time or the
// same, replaces the running count without calling its ending block.
//
// The time format names fields "HH", "mm" and "ss" (two digits at least); the first field
// carries the whole remainder, so "ss" shows 75 s as "75", not as the "15" of the minute,
// and "mm:ss" shows 75 min as "75:00". Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/Label.h"
#include "ui/SecondsCountdown.h"

namespace ui {

class CountdownLabel : public Label {
public:
    using EndingBlock = std::function<void(double countTime)>;

    explicit CountdownLabel(gfx::Rect frame = {});

    const std::string& timeFormat() const { return timeFormat_; }
    void setTimeFormat(std::string format);
    // Whole seconds: the fraction is cut off.
    void setCountDownTime(double seconds);
    double countDownTime() const { return countDownTime_; }

    void startWithEndingBlock(EndingBlock block);
    void start() { startWithEndingBlock(endingBlock_); }
    // Stops without calling the ending block; the label keeps what it shows.
    void pause();
    // Stops, and shows the countdown time again.
    void reset();

    bool isCounting() const { return countdown_.isCounting(); }
    int64_t remainingSeconds() const { return countdown_.remaining(); }

    static std::string format(const std::string& timeFormat, int64_t seconds);

private:
    void show(int64_t remaining);
    std::string timeFormat_ = "HH:mm:ss";
    int64_t countDownTime_ = 0;
    EndingBlock endingBlock_;
    SecondsCountdown countdown_;
};

}  // namespace ui
