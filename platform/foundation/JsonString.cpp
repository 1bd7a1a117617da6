#include "foundation/JsonString.h"

#include <cstring>

#include "foundation/Utf8.h"

namespace fnd {

namespace {

bool skipSequence(const char*& p, const char* end) {
    const size_t n =
        utf8SequenceLength(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
    p += n;
    return n != 0;
}

// The rest of a string from its first escape: unescaped into `b` through a pointer, plain
// bytes stored eight at a time. The room left is kept at sixteen bytes or more at the top
// of the loop: an eight-byte store that stops after up to seven bytes, then a sequence of
// up to four.
[[gnu::noinline]] bool escapedString(const char*& p, const char* end, const char* start, std::string_view& s,
                                     std::string& b) {
    const size_t head = static_cast<size_t>(p - start);
    b.resize(head + 64);
    std::memcpy(b.data(), start, head);
    char* d = b.data() + head;
    for (;;) {
        if (b.data() + b.size() - d < 16) {
            const size_t used = static_cast<size_t>(d - b.data());
            b.resize(b.size() * 2);
            d = b.data() + used;
        }
        if (end - p >= 8) {
            const uint64_t w = swar::load(p);
            swar::store(d, w);
            const uint64_t stops = swar::jsonStringStops(w);
            if (stops == 0) {
                p += 8;
                d += 8;
                continue;
            }
            const unsigned k = swar::firstMarked(stops);
            p += k;
            d += k;
        }
        if (p == end) return false;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            s = std::string_view(b.data(), static_cast<size_t>(d - b.data()));
            ++p;
            return true;
        }
        if (c >= 0x80) {
            const char* from = p;
            if (!skipSequence(p, end)) return false;
            while (from < p) *d++ = *from++;
            continue;
        }
        if (c == '\\') {
            if (end - p < 2) return false;
            switch (p[1]) {
            case '"': *d++ = '"'; break;
            case '\\': *d++ = '\\'; break;
            case '/': *d++ = '/'; break;
            case 'b': *d++ = '\b'; break;
            case 'f': *d++ = '\f'; break;
            case 'n': *d++ = '\n'; break;
            case 'r': *d++ = '\r'; break;
            case 't': *d++ = '\t'; break;
            default: return false;  // \u: the library's
            }
            p += 2;
            continue;
        }
        if (c < 0x20) return false;
        *d++ = static_cast<char>(c);
        ++p;
    }
}

}  // namespace

bool scanJsonString(const char*& p, const char* end, std::string_view& s, std::string& buffer) {
    const char* const start = p;
    for (;;) {
        while (end - p >= 8) {
            if (const uint64_t stops = swar::jsonStringStops(swar::load(p))) {
                p += swar::firstMarked(stops);
                break;
            }
            p += 8;
        }
        if (p == end) return false;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            s = std::string_view(start, static_cast<size_t>(p - start));
            ++p;
            return true;
        }
        if (c >= 0x80) {
            if (!skipSequence(p, end)) return false;
            continue;
        }
        if (c == '\\') return escapedString(p, end, start, s, buffer);
        if (c < 0x20) return false;
        ++p;  // a plain byte among the last seven
    }
}

bool readPlainJsonString(std::string_view text, size_t& pos, std::string& out) {
    if (pos > text.size()) return false;
    const char* p = text.data() + pos;
    std::string_view s;
    if (!scanJsonString(p, text.data() + text.size(), s, out)) return false;
    if (s.data() == out.data()) out.resize(s.size());  // unescaped in place
    else out.assign(s);
    pos = static_cast<size_t>(p - text.data());
    return true;
}

}  // namespace fnd
