#include "KLCalculateHelper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string KLCalculateHelper::formatFloat(float value) {
    if (!std::isfinite(value)) value = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    return buf;
}

std::string KLCalculateHelper::formatFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    float v = std::strtof(begin, &end);
    // The whole text must be the number (surrounding spaces aside).
    while (end && *end == ' ') ++end;
    if (end == begin || (end && *end != '\0')) v = 0;
    return formatFloat(v);
}
