/*
 * Turns text from outside into UTF-16 or UTF-8, refusing the whole text at its first invalid byte.
 * Named encodings and GB 18030 go through an ICU converter opened per call with the stop callback,
 * and decodeText then re-encodes that UTF-16 as UTF-8. UTF-8 and marked UTF-16 are decoded by
 * hand. Nothing is kept between calls.
 */
#include "TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <climits>
#include <memory>

namespace fnd {

namespace {

// The bytes in `encoding` as UTF-16, or nullopt when the encoding is unknown or any byte is
// not valid in it (ICU's stop callback: no substitution characters ever reach the text).
std::optional<std::u16string> toUtf16Strict(std::string_view bytes, const char* encoding) {
    if (bytes.empty()) return std::u16string();
    // Lengths reach ICU as int32_t; capping input at a quarter of INT32_MAX keeps the first buffer
    // (two units per byte plus two) inside that range.
    if (bytes.size() > size_t(INT32_MAX / 4)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(encoding, &status), ucnv_close);
    if (U_FAILURE(status) || !conv) return std::nullopt;
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // E.g. 3 bytes get 8 units; the extra two leave room for a terminator.
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    int32_t len = ucnv_toUChars(conv.get(), out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()),
                                &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // Converters that expand one byte into more than two units: once more at the size asked.
        status = U_ZERO_ERROR;
        out.assign(size_t(len) + 1, u'\0');
        // Clears the state the first pass left mid-text, so the second pass starts fresh.
        ucnv_resetToUnicode(conv.get());
        len = ucnv_toUChars(conv.get(), out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()),
                            &status);
    }
    // Any error gives nullopt, including the stop callback's refusal of a byte. So does output
    // that filled the buffer with no room left for a terminator.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    out.resize(size_t(len));
    return out;
}

}  // namespace

// An alias is first looked up directly. Failing that, a converter resolves it to ICU's internal
// name, which is mapped to IANA or returned as it is.
std::string ianaEncodingName(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getStandardName(name.c_str(), "IANA", &status);
    if (U_SUCCESS(status) && canonical) return canonical;
    status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !conv) return {};
    const char* internal = ucnv_getName(conv, &status);
    std::string out;
    if (U_SUCCESS(status) && internal) {
        const char* iana = ucnv_getStandardName(internal, "IANA", &status);
        out = (U_SUCCESS(status) && iana) ? iana : internal;
    }
    ucnv_close(conv);
    return out;
}

std::optional<std::string> decodeText(const std::vector<uint8_t>& data, const std::string& encoding) {
    if (data.empty()) return std::string();
    const auto utf16 = toUtf16Strict(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                     encoding.empty() ? "UTF-8" : encoding.c_str());
    if (!utf16) return std::nullopt;
    const auto* units = reinterpret_cast<const UChar*>(utf16->data());
    const auto count = int32_t(utf16->size());
    int32_t outLen = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Measuring pass: with no buffer, ICU only sets outLen and an overflow status, which is
    // cleared before the writing pass.
    u_strToUTF8(nullptr, 0, &outLen, units, count, &status);
    std::string out(size_t(outLen), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), outLen, nullptr, units, count, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

std::optional<std::u16string> decodeUtf8Strict(std::string_view bytes) {
    // Only a mark at the very start is dropped; the same bytes later decode as U+FEFF.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = p[i];
        char32_t cp;
        size_t len;
        // The lead byte sets the length and its payload bits. C0 and C1 could only start overlong
        // forms, F5 and up lead past U+10FFFF, and 80 to BF only continue a sequence.
        if (c < 0x80) { cp = c; len = 1; }
        else if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; len = 2; }
        else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; len = 3; }
        else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; len = 4; }
        else return std::nullopt;
        if (i + len > n) return std::nullopt;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return std::nullopt;
            // Six bits per continuation byte: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // Above the BMP a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving 0xD83D
        // then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

std::optional<std::u16string> decodeGb18030Strict(std::string_view bytes) { return toUtf16Strict(bytes, "gb18030"); }

std::optional<std::u16string> decodeUtf16WithBom(std::string_view bytes) {
    // Odd lengths are refused; the mark alone decodes to an empty string.
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    bool little;
    if (b0 == 0xFF && b1 == 0xFE) little = true;
    else if (b0 == 0xFE && b1 == 0xFF) little = false;
    else return std::nullopt;
    std::u16string out;
    out.reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        out.push_back(char16_t(lo | (hi << 8)));
    }
    return out;
}

}  // namespace fnd
