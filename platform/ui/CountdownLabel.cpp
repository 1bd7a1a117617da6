/*
 * Shows a countdown of whole seconds as the label's text. SecondsCountdown's tick and end
 * callbacks both go through show(), which formats the seconds with format(). The setters refresh
 * the text at once when no count is running.
 */
#include "ui/CountdownLabel.h"

#include <cmath>
#include <cstdio>

namespace ui {

CountdownLabel::CountdownLabel(gfx::Rect frame) : Label(frame) {
    // A member countdown goes with the label, so `this` is valid whenever it calls back.
    countdown_.setTick([this](int64_t remaining) { show(remaining); });
    // The label shows 0, then the block gets the starting time, not the remaining time. The block
    // is copied first so that the call still runs even if it replaces endingBlock_.
    countdown_.setEnd([this] {
        show(0);
        if (endingBlock_) {
            auto block = endingBlock_;
            block(static_cast<double>(countDownTime_));
        }
    });
    show(0);
}

void CountdownLabel::setTimeFormat(std::string format) {
    timeFormat_ = std::move(format);
    show(isCounting() ? remainingSeconds() : countDownTime_);
}

void CountdownLabel::setCountDownTime(double seconds) {
    // NaN and infinities become 0, and truncation goes toward zero: 90.9 gives 90 and -3.7 gives
    // -3.
    countDownTime_ = std::isfinite(seconds) ? static_cast<int64_t>(std::trunc(seconds)) : 0;
    if (!isCounting()) show(countDownTime_);
}

void CountdownLabel::startWithEndingBlock(EndingBlock block) {
    endingBlock_ = std::move(block);
    countdown_.start(countDownTime_);
}

void CountdownLabel::pause() { countdown_.cancel(); }

void CountdownLabel::reset() {
    countdown_.cancel();
    show(countDownTime_);
}

void CountdownLabel::show(int64_t remaining) { setText(format(timeFormat_, remaining)); }

std::string CountdownLabel::format(const std::string& timeFormat, int64_t seconds) {
    // The index of the earliest token decides which field is left unwrapped. For "mm:ss" and 4530
    // s, mm is 4530/60 = 75 and ss is 4530 % 60 = 30, giving "75:30".
    if (seconds < 0) seconds = 0;
    struct Field { const char* token; int64_t unit; int64_t wrap; };
    static constexpr Field kFields[] = {{"HH", 3600, 24}, {"mm", 60, 60}, {"ss", 1, 60}};
    // The first field in the format carries everything above it.
    size_t first = std::string::npos;
    for (const auto& f : kFields) first = std::min(first, timeFormat.find(f.token));
    std::string out;
    for (size_t i = 0; i < timeFormat.size();) {
        const Field* hit = nullptr;
        for (const auto& f : kFields)
            if (timeFormat.compare(i, 2, f.token) == 0) hit = &f;
        if (!hit) {
            out += timeFormat[i++];
            continue;
        }
        int64_t value = seconds / hit->unit;
        if (i != first) value %= hit->wrap;
        char buf[24];
        // "%02lld" pads to two digits but keeps longer values whole, so 125 stays "125".
        std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(value));
        out += buf;
        i += 2;
    }
    return out;
}

}  // namespace ui
