#pragma once
// JSON text from outside the service (frames, request data, control bodies) is read here.
// Copying, comparing or dumping a value recurses once per level of nesting, so a text
// nested deeper than kMaxJsonDepth reads as no JSON at all; the scan that decides it
// builds nothing and runs before the parser.
#include <string_view>

#include <nlohmann/json.hpp>

namespace svc {

inline constexpr int kMaxJsonDepth = 256;

// True when no array or object in `text` nests deeper than `maxDepth` (brackets inside
// strings do not count).
inline bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// The parsed value, or a discarded one (is_discarded()) for bad or too deep JSON.
inline nlohmann::json parseJsonText(std::string_view text) {
    if (!jsonDepthWithin(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace svc
