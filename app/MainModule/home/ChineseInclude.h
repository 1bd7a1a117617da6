#pragma once
// Whether a text holds a Chinese character: a UTF-16 unit in the CJK Unified Ideographs
// block (U+4E00 to U+9FFF). Stateless, safe from any thread.
#include <optional>
#include <string>

class ChineseInclude {
public:
    static bool isIncludeChineseInString(const std::optional<std::string>& text);
};
