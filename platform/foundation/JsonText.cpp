#include "foundation/JsonText.h"

#include "foundation/Utf8.h"

namespace fnd {

bool appendJsonText(std::string& out, std::string_view s) {
    if (!isValidUtf8(s)) return false;
    static const char* hex = "0123456789abcdef";
    // Measured first, then written through a pointer.
    size_t length = s.size() + 2;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20) length += (c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f') ? 1 : 5;
        else if (c == '"' || c == '\\') length += 1;
    }
    const size_t start = out.size();
    out.resize(start + length);
    char* d = out.data() + start;
    *d++ = '"';
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *d++ = ch;
            continue;
        }
        *d++ = '\\';
        switch (c) {
        case '"': *d++ = '"'; break;
        case '\\': *d++ = '\\'; break;
        case '\n': *d++ = 'n'; break;
        case '\r': *d++ = 'r'; break;
        case '\t': *d++ = 't'; break;
        case '\b': *d++ = 'b'; break;
        case '\f': *d++ = 'f'; break;
        default:
            *d++ = 'u';
            *d++ = '0';
            *d++ = '0';
            *d++ = hex[c >> 4];
            *d++ = hex[c & 15];
        }
    }
    *d = '"';
    return true;
}

}  // namespace fnd
