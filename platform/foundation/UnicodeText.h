#pragma once
// Unicode character properties, case-insensitive search and rule-based transliteration, as far
// as the app's search and text handling use them (ICU underneath).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// The code point starting at byte `i` of `utf8`; `i` moves past it. A malformed sequence
// gives a negative value and `i` moves past the bytes that were read as its start.
int32_t nextCodePoint(std::string_view utf8, size_t& i);
// UTF-16 of a UTF-8 text; malformed bytes become U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);
// UTF-8 of a UTF-16 text; unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(std::u16string_view utf16);

// Whether the code point belongs to the Han script.
bool isHanScript(int32_t codePoint);
// Whether the code point is a decimal digit of any script.
bool isDecimalDigit(int32_t codePoint);
// Whether `search` occurs in `text` once both are case-folded (full folding, so "ß" finds
// "SS"). An empty search is found nowhere.
bool containsFoldingCase(std::string_view text, std::string_view search);

// A transliterator built from ICU transform rules. One instance is not safe for concurrent
// use: callers serialise their calls.
class Transliterator {
public:
    // Null when the rules do not compile; `error` then receives ICU's name for the fault.
    static std::unique_ptr<Transliterator> fromRules(std::string_view id, std::u16string_view rules,
                                                     std::string* error = nullptr);
    ~Transliterator();
    // The UTF-8 text after the rules ran over it.
    std::string transliterate(std::string_view utf8);

    struct Impl;

private:
    explicit Transliterator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
