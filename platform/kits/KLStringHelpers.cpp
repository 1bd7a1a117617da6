/*
 * Holds the text helpers: MD5 hex digests through OpenSSL's EVP interface, and JSON parsing
 * limited to containers.
 */
#include "kits/KLStringHelpers.h"

#include <openssl/evp.h>

std::string kl_hash(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // If the digest call fails, len is reset to 0 and the result is an empty string instead of 32
    // characters.
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1) len = 0;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xF]);
    }
    return out;
}

std::optional<fnd::Json> kl_JSONObject(std::string_view text) {
    auto v = fnd::tryParseJson(text);
    // Valid JSON that is a scalar, such as 3, also gives nullopt.
    if (!v || !(v->is_object() || v->is_array())) return std::nullopt;
    return v;
}

std::string kl_JSONString(const fnd::Json& v) { return fnd::dumpJson(v); }
