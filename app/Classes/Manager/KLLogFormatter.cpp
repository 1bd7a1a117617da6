#include "KLLogFormatter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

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

std::string KLLogFormatter::dateText(double unixSeconds) {
    if (!std::isfinite(unixSeconds)) unixSeconds = 0;
    if (unixSeconds > 253402300799.0) unixSeconds = 253402300799.0;
    if (unixSeconds < 0) unixSeconds = 0;
    int64_t t = static_cast<int64_t>(std::floor(unixSeconds)) + fnd::Clock::utcOffsetAt(unixSeconds);
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return "1970/01/01 00:00:00";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string KLLogFormatter::format(const fnd::LogEntry& entry) const {
    std::string out = levelMark(entry.level, outputIcon_);
    out += ' ';
    out += dateText(entry.timestamp);
    out += " | ";
    out += entry.message;
    out += ' ';
    return out;
}
