#include "UnicodeText.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace fnd {

namespace {
icu::UnicodeString fromUtf8(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}
}  // namespace

int32_t nextCodePoint(std::string_view utf8, size_t& i) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t length = static_cast<int32_t>(utf8.size());
    int32_t at = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(s, at, length, c);
    i = static_cast<size_t>(at);
    return c;
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    const icu::UnicodeString u = fromUtf8(utf8);
    return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

bool isHanScript(int32_t codePoint) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(codePoint, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool isDecimalDigit(int32_t codePoint) { return u_isdigit(codePoint); }

bool containsFoldingCase(std::string_view text, std::string_view search) {
    icu::UnicodeString t = fromUtf8(text), s = fromUtf8(search);
    t.foldCase();
    s.foldCase();
    return t.indexOf(s) >= 0;
}

struct Transliterator::Impl {
    std::unique_ptr<icu::Transliterator> translit;
};

Transliterator::Transliterator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Transliterator::~Transliterator() = default;

std::unique_ptr<Transliterator> Transliterator::fromRules(std::string_view id, std::u16string_view rules,
                                                          std::string* error) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createFromRules(
        fromUtf8(id), icu::UnicodeString(rules.data(), static_cast<int32_t>(rules.size())), UTRANS_FORWARD,
        parseError, status));
    if (U_FAILURE(status) || !t) {
        if (error) *error = u_errorName(status);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->translit = std::move(t);
    return std::unique_ptr<Transliterator>(new Transliterator(std::move(impl)));
}

std::string Transliterator::transliterate(std::string_view utf8) {
    icu::UnicodeString text = fromUtf8(utf8);
    impl_->translit->transliterate(text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace fnd
