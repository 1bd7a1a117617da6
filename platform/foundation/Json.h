#pragma once
// JSON values (nlohmann-json, used without exceptions) and tolerant readers that accept
// the service's loose typing: numbers as text, text as numbers, and never throw or hit
// undefined behaviour (NaN, infinities and out-of-range doubles clamp; "12abc" reads 12).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fnd {

using Json = nlohmann::json;

// The deepest nesting of arrays and objects accepted from any text. Deeper texts read as
// bad JSON: copying, comparing or dumping a value recurses once per level, so a value
// from outside must never be deeper than a thread's stack can follow.
inline constexpr int kMaxJsonDepth = 256;

// True when no array/object in `text` nests deeper than `maxDepth` (brackets inside
// strings do not count). A linear scan that builds nothing, so it runs before parsing.
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// Every JSON text from outside is read through these two. They never throw; a parse
// failure or a nesting deeper than kMaxJsonDepth gives a discarded value (is_discarded()).
Json parseJson(std::string_view text);
// Parses; nullopt when the text is not JSON.
std::optional<Json> tryParseJson(std::string_view text);
// Compact text; never throws (invalid UTF-8 is replaced).
std::string dumpJson(const Json& value);

// Empties `value` (an object or array; anything else is left alone) and what it holds,
// nested containers first. The same as letting it go out of scope, without the work list
// the library allocates for every non-empty container it destroys: a reply's data is let
// go after every request. Past 32 levels the library's own way takes over.
void releaseJson(Json& value);

// Tolerant readers: nullopt for null, objects, arrays and text without a leading number.
std::optional<int64_t> readInt64(const Json& v);
std::optional<int32_t> readInt32(const Json& v);   // clamps to the 32-bit range
std::optional<double> readDouble(const Json& v);   // NaN/inf come back as nullopt
std::optional<bool> readBool(const Json& v);       // numbers (non-zero), "true"/"false"/"1"/"0"
std::optional<std::string> readString(const Json& v);  // text, or a number/bool written as text

// Convenience with defaults.
int64_t jsonInt64(const Json& v, int64_t fallback = 0);
int32_t jsonInt32(const Json& v, int32_t fallback = 0);
double jsonDouble(const Json& v, double fallback = 0.0);
bool jsonBool(const Json& v, bool fallback = false);
std::string jsonString(const Json& v, const std::string& fallback = "");

// Member lookup by key or dotted path ("content.tpl_id"); nullptr when absent or when
// `object` (or an intermediate step) is not an object.
const Json* jsonPath(const Json& object, std::string_view dottedPath);

// Clamps a double into the int64 range (NaN → 0) before any integer cast.
int64_t clampToInt64(double d);

}  // namespace fnd
