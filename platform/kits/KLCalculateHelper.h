#pragma once
// The base kit's amount formatting.
#include <string>

class KLCalculateHelper {
public:
    // Two decimals ("1234.50"); a value that is not finite shows "0.00".
    static std::string formatFloat(float value);
    // An amount given as text; text that is not a number counts as 0.
    static std::string formatFloat(const std::string& text);
};
