#include "DVMessageContentScanner.h"

#include <algorithm>
#include <array>

#include "kits/KLStringHelpers.h"

namespace {

// The automaton of a flat JSON object, from just after its "{" to just before its "}".
enum State : uint8_t {
    Open,        // after "{": white space, a key or "}"
    Key,         // inside a key
    KeyEscape,   // after "\" in a key
    KeyHex1, KeyHex2, KeyHex3, KeyHex4,
    Colon,       // after a key: white space, ":"
    Value,       // after ":": white space, a string or a scalar
    Text,        // inside a string value
    TextEscape,
    TextHex1, TextHex2, TextHex3, TextHex4,
    Scalar,      // a number, true, false or null (the JSON reader checks its spelling)
    AfterValue,  // white space, "," or "}"
    NextKey,     // after ",": white space, a key
    kStates,
    Dead = kStates,
};

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isScalarChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.';
}
bool isEscapeChar(unsigned char c) {
    return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
}

// A "}" here closes the object.
bool closesOn(State s) { return s == Open || s == AfterValue || s == Scalar; }

// Inside a string: `self` for ordinary bytes, `escape` after "\", `end` after the quote.
State stringStep(unsigned char c, State self, State escape, State end) {
    if (c == '"') return end;
    if (c == '\\') return escape;
    if (c < 0x20) return Dead;  // control characters must be escaped
    return self;
}

State step(State s, unsigned char c) {
    switch (s) {
    case Open: return isSpace(c) ? Open : c == '"' ? Key : Dead;
    case Key: return stringStep(c, Key, KeyEscape, Colon);
    case KeyEscape: return c == 'u' ? KeyHex1 : isEscapeChar(c) ? Key : Dead;
    case KeyHex1: return isHex(c) ? KeyHex2 : Dead;
    case KeyHex2: return isHex(c) ? KeyHex3 : Dead;
    case KeyHex3: return isHex(c) ? KeyHex4 : Dead;
    case KeyHex4: return isHex(c) ? Key : Dead;
    case Colon: return isSpace(c) ? Colon : c == ':' ? Value : Dead;
    case Value: return isSpace(c) ? Value : c == '"' ? Text : isScalarChar(c) ? Scalar : Dead;
    case Text: return stringStep(c, Text, TextEscape, AfterValue);
    case TextEscape: return c == 'u' ? TextHex1 : isEscapeChar(c) ? Text : Dead;
    case TextHex1: return isHex(c) ? TextHex2 : Dead;
    case TextHex2: return isHex(c) ? TextHex3 : Dead;
    case TextHex3: return isHex(c) ? TextHex4 : Dead;
    case TextHex4: return isHex(c) ? Text : Dead;
    case Scalar: return isScalarChar(c) ? Scalar : isSpace(c) ? AfterValue : c == ',' ? NextKey : Dead;
    case AfterValue: return isSpace(c) ? AfterValue : c == ',' ? NextKey : Dead;
    case NextKey: return isSpace(c) ? NextKey : c == '"' ? Key : Dead;
    default: return Dead;
    }
}

std::optional<fnd::Json> parseObject(std::string_view text) {
    DVMessageContentScanner::workUnits() += text.size();
    auto j = kl_JSONObject(text);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

std::string textValue(const fnd::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : fnd::readString(*it).value_or("");
}

// What a structured piece shows in a summary.
std::string pieceDisplayText(const fnd::Json& piece) {
    const std::string type = textValue(piece, "type");
    if (type == "2") return "[" + textValue(piece, "msg") + "]";
    if (type == "10") return "@" + textValue(piece, "name");
    return std::string();  // a reply (shown above the text, not in it) or a piece of no known kind
}

}  // namespace

uint64_t& DVMessageContentScanner::workUnits() {
    thread_local uint64_t units = 0;
    return units;
}

std::string_view DVMessageContentScanner::withinLimit(std::string_view content) {
    if (content.size() <= kMaxContentBytes) return content;
    size_t end = kMaxContentBytes;
    // Back over continuation bytes to the start of the character the limit cuts.
    for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(content[end]) & 0xC0) == 0x80; ++i) --end;
    return content.substr(0, end);
}

std::vector<std::optional<fnd::Json>> DVMessageContentScanner::objectsBetweenSeparators(std::string_view content,
                                                                                      size_t maxParts) {
    const std::string_view text = withinLimit(content);
    std::vector<std::optional<fnd::Json>> out;
    std::string part;
    size_t from = 0;
    while (out.size() < maxParts) {
        const size_t p = text.find(kSeparator, from);
        const size_t end = p == std::string_view::npos ? text.size() : p;
        workUnits() += end - from + (p == std::string_view::npos ? 0 : kSeparator.size());
        // Only a part that opens an object can read as one: the rest (plain text, the empty
        // parts between adjacent separators) is not worth a parse.
        size_t first = from;
        while (first < end && isSpace(static_cast<unsigned char>(text[first]))) ++first;
        if (first < end && text[first] == '{') {
            part.assign(text.substr(from, end - from));
            part += '}';
            out.push_back(parseObject(part));
        } else {
            out.push_back(std::nullopt);
        }
        if (p == std::string_view::npos) break;
        from = p + kSeparator.size();
    }
    return out;
}

std::string DVMessageContentScanner::displayText(std::string_view content) {
    const std::string_view text = withinLimit(content);
    const bool cut = text.size() < content.size();
    if (text.find(kSeparator) == std::string_view::npos) {
        workUnits() += text.size();
        std::string out(text);
        if (cut) out += kEllipsis;
        return out;
    }
    constexpr ptrdiff_t kNone = -1;
    // The nearest candidate start per state (kNone: no candidate in that state).
    std::array<ptrdiff_t, kStates> start, next;
    start.fill(kNone);
    std::string out;
    size_t consumed = 0;
    uint64_t& units = workUnits();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        ++units;
        next.fill(kNone);
        ptrdiff_t ending = kNone;  // the nearest candidate that a separator here ends
        const bool separator = c == '}' && text.compare(i, kSeparator.size(), kSeparator) == 0;
        for (size_t s = 0; s < kStates; ++s) {
            if (start[s] == kNone) continue;
            ++units;
            const State state = static_cast<State>(s);
            if (c == '}' && closesOn(state)) {
                // The object ends here; it is a piece only when the separator follows.
                if (separator) ending = std::max(ending, start[s]);
                continue;
            }
            const State to = step(state, c);
            if (to != Dead) next[to] = std::max(next[to], start[s]);
        }
        if (c == '{') next[Open] = static_cast<ptrdiff_t>(i);
        if (ending != kNone) {
            const size_t from = static_cast<size_t>(ending);
            if (auto piece = parseObject(text.substr(from, i + 1 - from))) {
                units += from - consumed;
                out.append(text.substr(consumed, from - consumed));
                out += pieceDisplayText(*piece);
                consumed = i + kSeparator.size();
                i = consumed - 1;
                start.fill(kNone);  // pieces never overlap
                continue;
            }
            // The automaton's checks passed but the reader refused it (a malformed number,
            // bytes that are not UTF-8): the separator is plain text.
        }
        start = next;
    }
    out.append(text.substr(consumed));
    if (cut) out += kEllipsis;
    return out;
}
