/*
 * Names log files by their creation second and reads that second back from the name, for the
 * fnd::LogFileManager this class extends.
 */
#include "KLLogFileManager.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/AppHome.h"

KLLogFileManager::KLLogFileManager(std::string logsDirectory) : fnd::LogFileManager(std::move(logsDirectory)) {}

std::string KLLogFileManager::defaultLogsDirectory() { return fnd::AppHome::caches() + "/Logs"; }

std::string KLLogFileManager::newLogFileName(double creationTime) const {
    double t = std::trunc(std::isfinite(creationTime) ? creationTime : 0.0);
    // Clamped before the cast, because a double outside the int32 range makes the cast undefined.
    // NaN or infinity becomes 0, and 1.7e9 gives "1700000000.log".
    if (t > INT32_MAX) t = INT32_MAX;
    if (t < INT32_MIN) t = INT32_MIN;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.log", static_cast<int32_t>(t));
    return buf;
}

bool KLLogFileManager::isLogFile(const std::string&) const { return true; }

double KLLogFileManager::creationTimeOfLogFile(const std::string& fileName) const {
    std::string head = fileName.substr(0, fileName.find('.'));
    size_t i = 0;
    bool neg = false;
    if (i < head.size() && (head[i] == '-' || head[i] == '+')) neg = head[i++] == '-';
    // An empty head or a bare sign has no digits, so the time falls back to mtimeOf.
    if (i >= head.size()) return mtimeOf(fileName);
    double v = 0;
    for (; i < head.size(); ++i) {
        if (head[i] < '0' || head[i] > '9') return mtimeOf(fileName);
        v = v * 10 + (head[i] - '0');
        // Past 1e15 the loop stops and keeps the value read so far; the characters left are not
        // checked.
        if (v > 1e15) break;
    }
    return neg ? -v : v;
}
