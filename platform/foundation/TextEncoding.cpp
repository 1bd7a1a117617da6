#include "TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

namespace fnd {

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
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(encoding.empty() ? "UTF-8" : encoding.c_str(), &status);
    if (U_FAILURE(status) || !conv) return std::nullopt;
    // Bytes that are not valid in the encoding make the whole text unreadable.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> utf16(data.size() * 2 + 16);
    int32_t len = ucnv_toUChars(conv, utf16.data(), int32_t(utf16.size()),
                                reinterpret_cast<const char*>(data.data()), int32_t(data.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        utf16.resize(size_t(len) + 1);
        ucnv_resetToUnicode(conv);
        len = ucnv_toUChars(conv, utf16.data(), int32_t(utf16.size()),
                            reinterpret_cast<const char*>(data.data()), int32_t(data.size()), &status);
    }
    ucnv_close(conv);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    int32_t outLen = 0;
    UErrorCode s2 = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &outLen, utf16.data(), len, &s2);
    std::string out(size_t(outLen), '\0');
    s2 = U_ZERO_ERROR;
    u_strToUTF8(out.data(), outLen, nullptr, utf16.data(), len, &s2);
    if (U_FAILURE(s2) && s2 != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

}  // namespace fnd
