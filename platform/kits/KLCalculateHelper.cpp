#include "KLCalculateHelper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string KLCalculateHelper::formatFloat(float value) {
    if (!std::isfinite(value)) value = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    std::string text = buf;
    // Two places at most, and no zeros after the last digit that counts: "3260", "1280.5".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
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
