/*
 * Wraps ICU for UTF-8/UTF-16 conversion, character properties, case-folded search and compiled
 * transliteration. Conversions substitute U+FFFD instead of failing. Folding and transliteration
 * build on them: both turn UTF-8 into UTF-16, run ICU in a buffer sized ahead, and give back
 * unchanged text when ICU fails. A Transliterator holds its compiled ICU handle for its whole
 * lifetime.
 */
#include "UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unicode/utrans.h>

#include <algorithm>
#include <climits>

namespace fnd {

namespace {

// Full case folding turns one unit into at most three (ß -> ss takes two).
constexpr int32_t kMaxFoldGrowth = 3;

std::u16string folded(std::string_view utf8) {
    const std::u16string text = utf16FromUtf8(utf8);
    if (text.empty()) return text;
    // E.g. 5 units get a 15-unit buffer; if ICU still fails, the text comes back unfolded.
    std::u16string out(text.size() * kMaxFoldGrowth, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                    static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return text;
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

int32_t nextCodePoint(std::string_view utf8, size_t& i) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t length = static_cast<int32_t>(utf8.size());
    // ICU's macro works on int32_t offsets, so `i` goes through `at` and back.
    int32_t at = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(s, at, length, c);
    i = static_cast<size_t>(at);
    return c;
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    // Never more UTF-16 units than UTF-8 bytes.
    std::u16string out(utf8.size(), u'\0');
    int32_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    // Any failure gives an empty text, never a partial one.
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string utf8FromUtf16(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    // Never more than three UTF-8 bytes per UTF-16 unit.
    std::string out(utf16.size() * 3, '\0');
    int32_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, utf16.data(),
                       static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

bool isHanScript(int32_t codePoint) {
    UErrorCode status = U_ZERO_ERROR;
    // A failed script lookup counts as not Han.
    return uscript_getScript(codePoint, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool isDecimalDigit(int32_t codePoint) { return u_isdigit(codePoint); }

bool containsFoldingCase(std::string_view text, std::string_view search) {
    const std::u16string s = folded(search);
    // Checked before the text is folded, so an empty search costs nothing.
    if (s.empty()) return false;
    const std::u16string t = folded(text);
    return u_strFindFirst(t.data(), static_cast<int32_t>(t.size()), s.data(), static_cast<int32_t>(s.size())) !=
           nullptr;
}

struct Transliterator::Impl {
    UTransliterator* translit = nullptr;
    ~Impl() {
        if (translit) utrans_close(translit);
    }
};

// Private: fromRules is the only way to make one, so impl_ always holds a compiled handle.
Transliterator::Transliterator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Transliterator::~Transliterator() = default;

std::unique_ptr<Transliterator> Transliterator::fromRules(std::string_view id, std::u16string_view rules,
                                                          std::string* error) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string name = utf16FromUtf8(id);
    // A default string_view has null data, so ICU is handed this empty array instead.
    static const char16_t empty[] = u"";
    UTransliterator* t = utrans_openU(name.c_str(), static_cast<int32_t>(name.size()), UTRANS_FORWARD,
                                      rules.data() ? rules.data() : empty, static_cast<int32_t>(rules.size()),
                                      &parseError, &status);
    // A handle returned together with a failing status is closed, not kept.
    if (U_FAILURE(status) || !t) {
        if (t) utrans_close(t);
        if (error) *error = u_errorName(status);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->translit = t;
    return std::unique_ptr<Transliterator>(new Transliterator(std::move(impl)));
}

std::string Transliterator::transliterate(std::string_view utf8) {
    const std::u16string source = utf16FromUtf8(utf8);
    // Rules may lengthen the text (a Han character becomes a syllable): the text is rerun
    // in a buffer of the length the library asked for when the first was short.
    size_t capacity = source.size() * 4 + 16;
    for (int attempt = 0; attempt < 4 && capacity <= INT32_MAX; ++attempt) {
        // Each try copies the source afresh, so a run never starts from what an overflowed run
        // left.
        std::u16string text(source);
        text.resize(capacity);
        int32_t length = static_cast<int32_t>(source.size()), limit = length;
        UErrorCode status = U_ZERO_ERROR;
        utrans_transUChars(impl_->translit, text.data(), &length, static_cast<int32_t>(capacity), 0, &limit, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = std::max(capacity * 2, static_cast<size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(status)) break;
        text.resize(static_cast<size_t>(length));
        return utf8FromUtf16(text);
    }
    // A failure, or four overflows, gives back the input unchanged.
    return std::string(utf8);
}

}  // namespace fnd
