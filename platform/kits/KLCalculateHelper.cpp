#include "kits/KLCalculateHelper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string KLCalculateHelper::formatFloat(float value) {
    if (!std::isfinite(value)) value = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    return buf;
}

float KLCalculateHelper::floatValueOfText(const std::string& text) {
    const char* begin = text.c_str();
    // Decimal only: no hexadecimal floats.
    const char* p = begin;
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    if (*p == '+' || *p == '-') ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0;
    char* end = nullptr;
    float v = std::strtof(begin, &end);
    if (end == begin || !std::isfinite(v)) return 0;
    return v;
}
