#pragma once
// A strict UTF-8 check (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF),
// for the writers and readers that must refuse what the JSON library would refuse.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fnd {

bool isValidUtf8(std::string_view s);

// The length of the well-formed sequence that starts at `p` (a byte of 0x80 or more) and
// ends by `end`; 0 when it is not one. The JSON readers and writers call it as they meet
// such a byte, so a text is checked in the same pass that reads or copies it.
inline size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned c = p[0];
    const auto avail = end - p;
    auto tail = [](unsigned char b) { return (b & 0xc0) == 0x80; };
    if (c < 0xc2) return 0;  // a continuation byte, or the lead of an overlong form
    if (c < 0xe0) return avail >= 2 && tail(p[1]) ? 2 : 0;
    if (c < 0xf0) {
        if (avail < 3) return 0;
        // E0 needs A0..BF second (no overlong form), ED needs 80..9F (no surrogate).
        const unsigned lo = c == 0xe0 ? 0xa0 : 0x80, hi = c == 0xed ? 0x9f : 0xbf;
        return p[1] >= lo && p[1] <= hi && tail(p[2]) ? 3 : 0;
    }
    if (c < 0xf5) {
        if (avail < 4) return 0;
        // F0 needs 90..BF second (no overlong form), F4 needs 80..8F (nothing past U+10FFFF).
        const unsigned lo = c == 0xf0 ? 0x90 : 0x80, hi = c == 0xf4 ? 0x8f : 0xbf;
        return p[1] >= lo && p[1] <= hi && tail(p[2]) && tail(p[3]) ? 4 : 0;
    }
    return 0;
}

// Eight bytes at a time: each byte's top bit marks a byte to look at. The lowest marked
// byte is exact; bytes above it may be marked falsely (a borrow runs upwards), so a
// caller handles the lowest and looks again.
namespace swar {

static_assert(std::endian::native == std::endian::little, "the lowest byte is the first in memory");

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHigh = 0x8080808080808080ull;

inline uint64_t load(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
inline void store(char* p, uint64_t w) { std::memcpy(p, &w, 8); }
// A '"', a '\\', a control character (below 0x20) or a byte of 0x80 or more.
inline uint64_t jsonStringStops(uint64_t w) {
    // A byte below 0x20 borrows when 0x20 is taken away, a '"' or '\\' when 1 is taken from
    // it xor that character; none of these has its top bit set before.
    const uint64_t borrows = (w - kOnes * 0x20) | ((w ^ (kOnes * '"')) - kOnes) | ((w ^ (kOnes * '\\')) - kOnes);
    return ((borrows & ~w) | w) & kHigh;
}
// The index of the lowest marked byte of a non-zero mask.
inline unsigned firstMarked(uint64_t mask) { return static_cast<unsigned>(std::countr_zero(mask)) >> 3; }

}  // namespace swar

}  // namespace fnd
