#include "ChineseInclude.h"

#include <unicode/unistr.h>

bool ChineseInclude::isIncludeChineseInString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return false;
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(*text);
    for (int32_t i = 0; i < u.length(); ++i) {
        const char16_t c = u.charAt(i);
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    }
    return false;
}
