#pragma once
// Display texts of amounts.
#include <string>

class KLCalculateHelper {
public:
    // Two decimals ("1234.50"); a value that is not finite shows "0.00".
    static std::string formatFloat(float value);
    // The leading number of a text as a float, like a text's float value: "12.5元" is 12.5,
    // "", "abc" and out-of-range texts are 0.
    static float floatValueOfText(const std::string& text);
};
