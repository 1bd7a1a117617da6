#include "foundation/JsonString.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/Utf8.h"

namespace fnd {

namespace {

static_assert(std::endian::native == std::endian::little, "the byte order the word scan assumes");

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// A high bit set in the byte of each quote, backslash or control character among the 8
// bytes (little-endian order). A borrow between bytes only runs from such a byte towards
// the later ones, so the lowest bit set marks the first of them exactly; the bits above it
// may be false.
uint64_t specialBytes(uint64_t v) {
    auto zeroBytes = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    const uint64_t below20 = (v - kOnes * 0x20) & ~v & kHighs;
    return zeroBytes(v ^ (kOnes * '"')) | zeroBytes(v ^ (kOnes * '\\')) | below20;
}

}  // namespace

bool readPlainJsonString(std::string_view text, size_t& pos, std::string& out) {
    // Unescaped through a pointer: the body is never longer than its escaped form.
    out.resize(text.size() - std::min(pos, text.size()));
    char* const begin = out.data();
    char* d = begin;
    const char* s = text.data() + pos;
    const char* const end = text.data() + text.size();
    for (;;) {
        // Plain runs go 8 bytes at a time, up to the first byte that needs a look.
        while (end - s >= 8) {
            uint64_t v;
            std::memcpy(&v, s, 8);
            std::memcpy(d, s, 8);  // a byte past the run is overwritten below
            const uint64_t special = specialBytes(v);
            if (special != 0) {
                const int plain = std::countr_zero(special) / 8;
                d += plain;
                s += plain;
                break;
            }
            d += 8;
            s += 8;
        }
        if (s >= end) return false;
        const char c = *s;
        if (c == '"') break;
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            *d++ = c;
            ++s;
            continue;
        }
        if (end - s < 2) return false;
        switch (s[1]) {
        case '"': *d++ = '"'; break;
        case '\\': *d++ = '\\'; break;
        case '/': *d++ = '/'; break;
        case 'b': *d++ = '\b'; break;
        case 'f': *d++ = '\f'; break;
        case 'n': *d++ = '\n'; break;
        case 'r': *d++ = '\r'; break;
        case 't': *d++ = '\t'; break;
        default: return false;  // \u and anything else
        }
        s += 2;
    }
    out.resize(static_cast<size_t>(d - begin));
    if (!isValidUtf8(out)) return false;
    pos = static_cast<size_t>(s - text.data()) + 1;
    return true;
}

}  // namespace fnd
