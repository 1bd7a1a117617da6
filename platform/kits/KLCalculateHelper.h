#pragma once
// The base kit's amount formatting.
#include <string>

class KLCalculateHelper {
public:
    // Rounded to two decimals, trailing zeros dropped ("1234.5", "3260", "0.25"); a value
    // that is not finite shows "0".
    static std::string formatFloat(float value);
    // An amount given as text; text that is not a number counts as 0.
    static std::string formatFloat(const std::string& text);
};
