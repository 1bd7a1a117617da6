#include "foundation/JsonText.h"

#include <array>

#include "foundation/Utf8.h"

namespace fnd {

namespace {

// What each byte becomes inside a JSON string: 0 for itself, 1 for the start (or a
// stray part) of a UTF-8 sequence, else the letter after the backslash of its escape
// ('u' for \u00XX). The JSON library's writer escapes exactly these.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    for (int c = 0x80; c < 0x100; ++c) t[c] = 1;
    return t;
}();

// One pass, written through a pointer. The room left always covers the rest of the input
// and the closing quote, so plain bytes are stored without a check. An escape writes up to
// six bytes for one: with `kWorstCaseRoom` the room was made for six per byte at the start
// (short texts, nearly every call), else each escape makes sure of its own.
template <bool kWorstCaseRoom>
bool writeJsonText(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    const size_t start = out.size();
    const char* p = s.data();
    const char* const end = p + s.size();
    out.resize(start + (kWorstCaseRoom ? s.size() * 6 + 2 : s.size() + s.size() / 4 + 16));
    char* d = out.data() + start;
    [[maybe_unused]] char* limit = out.data() + out.size();
    *d++ = '"';
    for (;;) {
        // Plain ASCII eight bytes at a time, stored whole: the bytes past a stop are
        // written again from there.
        while (end - p >= 8) {
            const uint64_t w = swar::load(p);
            swar::store(d, w);
            if (const uint64_t stops = swar::jsonStringStops(w)) {
                const unsigned k = swar::firstMarked(stops);
                p += k;
                d += k;
                break;
            }
            p += 8;
            d += 8;
        }
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p);
        const char e = kEscapes[c];
        if (e == 0) {
            *d++ = static_cast<char>(c);
            ++p;
            continue;
        }
        if (e == 1) {
            const size_t n =
                utf8SequenceLength(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
            if (n == 0) {
                out.resize(start);
                return false;
            }
            for (size_t i = 0; i < n; ++i) *d++ = p[i];
            p += n;
            continue;
        }
        ++p;
        if (!kWorstCaseRoom && limit - d < 6 + (end - p) + 1) {
            const size_t used = static_cast<size_t>(d - out.data());
            out.resize(used + 6 + static_cast<size_t>(end - p) * 2 + 16);
            d = out.data() + used;
            limit = out.data() + out.size();
        }
        d[0] = '\\';
        d[1] = e;
        if (e != 'u') {
            d += 2;
            continue;
        }
        d[2] = '0';
        d[3] = '0';
        d[4] = hex[c >> 4];
        d[5] = hex[c & 15];
        d += 6;
    }
    *d++ = '"';
    out.resize(static_cast<size_t>(d - out.data()));
    return true;
}

}  // namespace

bool appendJsonText(std::string& out, std::string_view s) {
    return s.size() <= 256 ? writeJsonText<true>(out, s) : writeJsonText<false>(out, s);
}

}  // namespace fnd
