/*
 * Formats log lines as a level mark (an emoji or a word), a space, the local date to the second, "
 * | ", the message and a trailing space. The date text is cached per thread and per second, so the
 * many lines written within one second format it only once.
 */
#include "KLLogFormatter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/Clock.h"

KLLogFormatter::KLLogFormatter(bool outputIcon) : outputIcon_(outputIcon) {}

std::shared_ptr<KLLogFormatter> KLLogFormatter::initWithOutputIcon(bool outputIcon) {
    return std::make_shared<KLLogFormatter>(outputIcon);
}

std::string KLLogFormatter::levelMark(fnd::LogLevel level, bool icon) {
    switch (level) {
        case fnd::LogLevel::Error: return icon ? "🔥" : "Error";
        case fnd::LogLevel::Warning: return icon ? "⚠️" : "Warning";
        case fnd::LogLevel::Info: return icon ? "ℹ️" : "Info";
        case fnd::LogLevel::Debug: return icon ? "📣" : "Debug";
        case fnd::LogLevel::Verbose: return icon ? "🐞" : "Verbose";
    }
    return icon ? "ℹ️" : "Info";
}

namespace {

// The date text of the second, valid until this thread's next call.
const std::string& cachedDateText(double unixSeconds) {
    // Clamps the time to the range from 0 to 253402300799 (the last second of year 9999), so the
    // year field stays four digits.
    if (!std::isfinite(unixSeconds)) unixSeconds = 0;
    if (unixSeconds > 253402300799.0) unixSeconds = 253402300799.0;
    if (unixSeconds < 0) unixSeconds = 0;
    const int64_t second = static_cast<int64_t>(std::floor(unixSeconds));
    // The local offset at that instant is part of the cache key, so a daylight-saving change is
    // picked up within the same second.
    const int32_t offset = fnd::Clock::utcOffsetAt(unixSeconds);
    // Lines come many to a second: the text is made once per second (and offset) per thread.
    struct Cached {
        int64_t second = -1;
        int32_t offset = 0;
        std::string text;
    };
    thread_local Cached cached;
    // A hit needs both the second and the offset to match. The returned reference is only valid
    // until this thread formats another second.
    if (cached.second == second && cached.offset == offset) return cached.text;
    // Adding the offset and then formatting as UTC gives local wall time.
    std::time_t tt = static_cast<std::time_t>(second + offset);
    std::tm tm{};
    // When gmtime_r fails, the shared epoch text is returned and the cache is left unchanged.
    if (!gmtime_r(&tt, &tm)) {
        static const std::string epoch = "1970/01/01 00:00:00";
        return epoch;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    cached = Cached{second, offset, buf};
    return cached.text;
}

}  // namespace

// Returns a copy, because the cached text changes on this thread's next call.
std::string KLLogFormatter::dateText(double unixSeconds) { return cachedDateText(unixSeconds); }

std::string KLLogFormatter::format(const fnd::LogEntry& entry) const {
    const std::string& date = cachedDateText(entry.timestamp);
    std::string out;
    // The longest mark is 7 bytes and the separators add 5, so 16 is enough for both.
    out.reserve(16 + date.size() + entry.message.size());
    out += levelMark(entry.level, outputIcon_);
    out += ' ';
    out += date;
    out += " | ";
    out += entry.message;
    out += ' ';
    return out;
}
