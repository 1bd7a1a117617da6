#include "ChineseInclude.h"

#include "foundation/UnicodeText.h"

bool ChineseInclude::isIncludeChineseInString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return false;
    for (const char16_t c : fnd::utf16FromUtf8(*text))
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}
