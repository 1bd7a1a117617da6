#pragma once
// The app's log line: level mark, the local date "yyyy/MM/dd HH:mm:ss", " | ", the message
// and a trailing blank. One instance serves both outputs; it keeps no mutable state.
#include <string>

#include "foundation/Logger.h"

class KLLogFormatter : public fnd::LogFormatter {
public:
    // outputIcon true: the mark is an emoji (🔥 ⚠️ ℹ️ 📣 🐞); false: a word (Error ...).
    explicit KLLogFormatter(bool outputIcon);
    static std::shared_ptr<KLLogFormatter> initWithOutputIcon(bool outputIcon);

    bool outputIcon() const { return outputIcon_; }
    std::string format(const fnd::LogEntry& entry) const override;

    static std::string levelMark(fnd::LogLevel level, bool icon);
    // "yyyy/MM/dd HH:mm:ss" of a Unix time in the local zone (fnd::Clock::utcOffsetAt).
    static std::string dateText(double unixSeconds);

private:
    bool outputIcon_;
};
