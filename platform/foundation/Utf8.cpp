#include "foundation/Utf8.h"

namespace fnd {

bool isValidUtf8(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    for (;;) {
        // Plain ASCII sixteen bytes at a time, then eight.
        while (end - p >= 16) {
            if ((swar::load(p) | swar::load(p + 8)) & swar::kHigh) break;
            p += 16;
        }
        if (end - p >= 8) {
            if (const uint64_t high = swar::load(p) & swar::kHigh) {
                p += swar::firstMarked(high);
            } else {
                p += 8;
                continue;
            }
        }
        // A byte at a time where a sequence starts or the text ends; back to the fast
        // loop after each sequence.
        while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
        if (p == end) return true;
        // Sequences back to back (Chinese or Thai text) go on without the ASCII checks.
        do {
            const size_t n = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p),
                                                reinterpret_cast<const unsigned char*>(end));
            if (n == 0) return false;
            p += n;
            if (p == end) return true;
        } while (static_cast<unsigned char>(*p) >= 0x80);
    }
}

}  // namespace fnd
