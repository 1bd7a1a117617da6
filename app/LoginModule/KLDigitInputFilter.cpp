/*
 * Turns UTF-8 text into its decimal digits in two passes. The first splits the text into code
 * points, each tagged with the UTF-16 index where it starts. The second walks those code points,
 * jumping over escape and control sequences with two helper lambdas. It keeps the value of every
 * remaining character that ui::decimalDigitValue reports as a digit. Tagging by UTF-16 start lets
 * a text-field cursor, given in UTF-16 units, be mapped onto the digit string.
 */
#include "KLDigitInputFilter.h"

#include <vector>

#include "graphics/AttributedString.h"
#include "ui/TextInput.h"

namespace {

constexpr char32_t kEsc = 0x1B, kBel = 0x07, kCsi = 0x9B, kSt = 0x9C;

bool isStringIntroducer(char32_t c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }
bool isC1StringIntroducer(char32_t c) { return c == 0x9D || c == 0x90 || c == 0x98 || c == 0x9E || c == 0x9F; }

}  // namespace

std::string KLDigitInputFilter::asciiDigits(const std::string& text, size_t utf16Cursor, size_t* digitsBefore) {
    const std::u16string units = gfx::utf8ToUtf16(text);
    struct Char {
        char32_t c;
        size_t at;  // UTF-16 index
    };
    std::vector<Char> chars;
    chars.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        const size_t at = i;
        // A high surrogate followed by a low one joins into one code point and keeps the high
        // unit's index: D835 DFD8 becomes 0x10000 + (0x35 << 10) + 0x3D8 = 0x1D7D8. An unpaired
        // surrogate passes through as its own value.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        chars.push_back({c, at});
    }

    std::string out;
    size_t before = 0;
    // Skips a control string (OSC, DCS, ...) from `i`: up to BEL, ST or ESC "\".
    auto skipString = [&](size_t i) {
        while (i < chars.size()) {
            const char32_t c = chars[i].c;
            if (c == kBel || c == kSt) return i + 1;
            // With a backslash after it, the two-character ST is consumed. Otherwise only the ESC
            // is consumed, and the next character is scanned as normal.
            if (c == kEsc) return i + 1 < chars.size() && chars[i + 1].c == '\\' ? i + 2 : i + 1;
            ++i;
        }
        // An unterminated string swallows everything to the end of the text.
        return i;
    };
    // Skips a CSI's parameter and intermediate bytes and its final byte from `i`.
    auto skipCsi = [&](size_t i) {
        while (i < chars.size() && chars[i].c >= 0x20 && chars[i].c <= 0x3F) ++i;
        // ESC [ 2 J skips all four characters. Without a final byte in 0x40–0x7E the sequence ends
        // where the parameters stop, and that character is scanned as normal.
        return i < chars.size() && chars[i].c >= 0x40 && chars[i].c <= 0x7E ? i + 1 : i;
    };
    size_t i = 0;
    while (i < chars.size()) {
        const char32_t c = chars[i].c;
        if (c == kEsc) {
            // A lone ESC at the end reads 0 as its follower and falls into the generic branch,
            // which skips just the ESC.
            const char32_t n = i + 1 < chars.size() ? chars[i + 1].c : 0;
            if (n == '[') i = skipCsi(i + 2);
            else if (isStringIntroducer(n)) i = skipString(i + 2);
            else {
                // ESC, its intermediate bytes, then one final byte.
                size_t j = i + 1;
                while (j < chars.size() && chars[j].c >= 0x20 && chars[j].c <= 0x2F) ++j;
                // ESC ( B skips three characters. ESC 7 takes the '7' as its final byte, so that
                // digit never reaches the output.
                i = j < chars.size() && chars[j].c >= 0x30 && chars[j].c <= 0x7E ? j + 1 : j;
            }
            continue;
        }
        if (c == kCsi) {
            i = skipCsi(i + 1);
            continue;
        }
        if (isC1StringIntroducer(c)) {
            i = skipString(i + 1);
            continue;
        }
        const int digit = ui::decimalDigitValue(c);
        if (digit >= 0) {
            out += static_cast<char>('0' + digit);
            // Compared by the start of the character: a cursor at UTF-16 index 5 counts only
            // digits starting at indexes 0 to 4.
            if (chars[i].at < utf16Cursor) ++before;
        }
        ++i;
    }
    if (digitsBefore) *digitsBefore = before;
    return out;
}
