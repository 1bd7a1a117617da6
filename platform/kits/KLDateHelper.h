#pragma once
// The base kit's date texts, in the local time zone (fnd::Clock::utcOffsetAt).
#include <string>

class KLDateHelper {
public:
    // Unix seconds as decimal text ("1700000000", fractions and leading numbers as the
    // JSON readers take them) to a date text; "" when the text holds no number.
    // type 0 "yyyy-MM-dd HH:mm:ss", 1 "yyyy-MM-dd HH:mm", 2 "yyyy-MM-dd",
    // 3 "MM-dd HH:mm", 4 "HH:mm"; any other type as 0.
    static std::string dateWithTimestampType(const std::string& unixSecondsText, int type);
    // A short display text of a time: "HH:mm" today, "昨天 HH:mm" (localised) yesterday,
    // "MM-dd HH:mm" earlier this year, "yyyy-MM-dd" before; "" when no number.
    static std::string cellDisplayTime(const std::string& unixSecondsText);
    // Formats by pattern: yyyy yy MM M dd d HH H hh h mm m ss s a; text in single quotes
    // and every other character (Chinese included) copied as it is.
    static std::string stringFromTimestamp(double unixSeconds, const std::string& pattern);
};
