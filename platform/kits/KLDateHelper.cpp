/*
 * Turns Unix seconds into local calendar fields and formats them with a small pattern language of
 * quoted text and letter runs. `localCivil` adds the clock's UTC offset and splits the time into
 * date and time of day. `dateWithTimestampType` and `cellDisplayTime` take the seconds as text,
 * parse them, and pick a pattern by type or by how far back the time lies from now.
 */
#include "kits/KLDateHelper.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "kits/KLLocalizedHelper.h"

namespace {

struct Civil {
    int64_t year;
    int month, day, hour, minute, second;
    // Compared between two times to tell same day and yesterday apart, in local time.
    int64_t dayNumber;  // days since 1970-01-01
};

// Howard Hinnant's civil_from_days.
Civil civilFromLocalSeconds(int64_t s) {
    // Floor division, so negative times fall on the earlier day: s = -1 gives days -1 and rem
    // 86399, that is 23:59:59.
    int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    int64_t rem = s - days * 86400;
    Civil c{};
    c.dayNumber = days;
    c.hour = static_cast<int>(rem / 3600);
    c.minute = static_cast<int>((rem % 3600) / 60);
    c.second = static_cast<int>(rem % 60);
    // Example: days 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, which yields day
    // 1, month 1 and year 1969 + 1 = 1970.
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = y + (c.month <= 2 ? 1 : 0);
    return c;
}

// NaN and infinity become the epoch. Inputs are clamped to 0001-01-01 00:00:00 through 9999-12-31
// 23:59:59 UTC before flooring, and the offset is taken at the unclamped time.
Civil localCivil(double unixSeconds) {
    if (!std::isfinite(unixSeconds)) unixSeconds = 0;
    if (unixSeconds > 253402300799.0) unixSeconds = 253402300799.0;
    if (unixSeconds < -62135596800.0) unixSeconds = -62135596800.0;
    int64_t t = static_cast<int64_t>(std::floor(unixSeconds));
    return civilFromLocalSeconds(t + fnd::Clock::utcOffsetAt(unixSeconds));
}

std::string pad(int64_t v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
    return buf;
}

// When parsing gives no value, both callers return an empty string.
std::optional<double> parseSeconds(const std::string& text) { return fnd::readDouble(fnd::Json(text)); }

}  // namespace

// Quoted text is copied as is; a pair of quotes gives one quote, and an unclosed quote runs to the
// end. A run of one letter is one field, such as "MM"; other characters are copied, and so are
// letters with no meaning here.
std::string KLDateHelper::stringFromTimestamp(double unixSeconds, const std::string& pattern) {
    Civil c = localCivil(unixSeconds);
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        char ch = pattern[i];
        if (ch == '\'') {
            size_t j = pattern.find('\'', i + 1);
            if (j == std::string::npos) j = pattern.size();
            if (j == i + 1) {
                out.push_back('\'');
            } else {
                out.append(pattern, i + 1, j - i - 1);
            }
            i = j + 1;
            continue;
        }
        bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        if (!letter) {
            out.push_back(ch);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < pattern.size() && pattern[j] == ch) ++j;
        size_t n = j - i;
        switch (ch) {
            case 'y':
            case 'Y':
                // "yy" gives the year modulo 100, kept non-negative; any other count pads to at
                // least 4 digits, so "y" gives "2024".
                out += n == 2 ? pad(((c.year % 100) + 100) % 100, 2) : pad(c.year, static_cast<int>(std::max<size_t>(n, 4)));
                break;
            case 'M': out += pad(c.month, n >= 2 ? 2 : 1); break;
            case 'd': out += pad(c.day, n >= 2 ? 2 : 1); break;
            case 'H': out += pad(c.hour, n >= 2 ? 2 : 1); break;
            case 'h': {
                // Maps hour 0 to 12 and 13 to 1.
                int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
                out += pad(h12, n >= 2 ? 2 : 1);
                break;
            }
            case 'm': out += pad(c.minute, n >= 2 ? 2 : 1); break;
            case 's': out += pad(c.second, n >= 2 ? 2 : 1); break;
            case 'a': out += c.hour < 12 ? "AM" : "PM"; break;
            default: out.append(pattern, i, n); break;
        }
        i = j;
    }
    return out;
}

// Types 1 to 4 pick shorter patterns; any other type gives the full date and time with seconds.
std::string KLDateHelper::dateWithTimestampType(const std::string& unixSecondsText, int type) {
    auto s = parseSeconds(unixSecondsText);
    if (!s) return {};
    switch (type) {
        case 1: return stringFromTimestamp(*s, "yyyy-MM-dd HH:mm");
        case 2: return stringFromTimestamp(*s, "yyyy-MM-dd");
        case 3: return stringFromTimestamp(*s, "MM-dd HH:mm");
        case 4: return stringFromTimestamp(*s, "HH:mm");
        default: return stringFromTimestamp(*s, "yyyy-MM-dd HH:mm:ss");
    }
}

// The same local day shows only the time, and the previous day the localized word for yesterday
// before the time. Otherwise the same year shows month, day and time, and an earlier year the full
// date. A later day falls to the year checks.
std::string KLDateHelper::cellDisplayTime(const std::string& unixSecondsText) {
    auto s = parseSeconds(unixSecondsText);
    if (!s) return {};
    Civil then = localCivil(*s);
    Civil now = localCivil(fnd::Clock::now());
    if (then.dayNumber == now.dayNumber) return stringFromTimestamp(*s, "HH:mm");
    if (then.dayNumber + 1 == now.dayNumber) {
        return KLLocalizedHelper::shared().localizedStringForKey("昨天") + " " + stringFromTimestamp(*s, "HH:mm");
    }
    if (then.year == now.year) return stringFromTimestamp(*s, "MM-dd HH:mm");
    return stringFromTimestamp(*s, "yyyy-MM-dd");
}
