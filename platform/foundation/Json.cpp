#include "foundation/Json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>

#include "foundation/JsonString.h"
#include "foundation/Utf8.h"

namespace fnd {

bool jsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // Skip the string: to the next quote that is not escaped.
            while (p < end) {
                const char s = *p++;
                if (s == '\\') {
                    if (p < end) ++p;
                } else if (s == '"') {
                    break;
                }
            }
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;  // unbalanced text is the parser's to reject
        }
    }
    return true;
}

namespace {

// A direct reader for the JSON this system writes: objects, arrays, text without \u
// escapes, integers of up to 18 digits, true, false and null. It builds exactly the value
// the JSON library's parser builds from the same text (a repeated key keeps its last
// value; a negative integer is signed, any other unsigned) at a fraction of its cost, and
// gives up on everything else (numbers with a fraction or exponent, longer integers, \u
// escapes, deep nesting, and every text that is not JSON), which the parser then reads.
//
// One pass: text is scanned eight bytes at a time and checked for UTF-8 as it is met; a
// string without escapes is copied once, straight from the text; every value is made in
// its place (the object's node, the array's slot) with its type, then filled in.
class QuickReader {
public:
    explicit QuickReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool read(Json& out) {
        auto place = [&out](auto&& made) -> Json& {
            out = Json(std::forward<decltype(made)>(made));
            return out;
        };
        if (!value(place, 0)) return false;
        skipSpace();
        return p_ == end_;
    }

private:
    // Well inside kMaxJsonDepth: deeper texts go to the parser, which applies the limit.
    static constexpr int kMaxDepth = 64;

    void skipSpace() {
        // Compact text, the rule, has a token here.
        if (p_ < end_ && static_cast<unsigned char>(*p_) > ' ') return;
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
        p_ += word.size();
        return true;
    }

    // Reads one value; `place(x)` makes the value Json(x) where it belongs (an object's
    // node, an array's slot) and returns it, for a container to be filled in.
    template <class Place>
    bool value(Place&& place, int depth) {
        skipSpace();
        if (p_ == end_) return false;
        switch (*p_) {
        case '{':
            if (depth + 1 > kMaxDepth) return false;
            return object(*place(Json::value_t::object).template get_ptr<Json::object_t*>(), depth + 1);
        case '[':
            if (depth + 1 > kMaxDepth) return false;
            return array(*place(Json::value_t::array).template get_ptr<Json::array_t*>(), depth + 1);
        case '"': {
            std::string_view s;
            if (!string(s, valueText_)) return false;
            place(s);
            return true;
        }
        case 't':
            if (!literal("true")) return false;
            place(Json::value_t::boolean).template get_ref<bool&>() = true;
            return true;
        case 'f':
            if (!literal("false")) return false;
            place(Json::value_t::boolean);
            return true;
        case 'n':
            if (!literal("null")) return false;
            place(Json::value_t::null);
            return true;
        default: return number(place);
        }
    }

    bool object(Json::object_t& members, int depth) {
        ++p_;  // '{'
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            skipSpace();
            if (p_ == end_ || *p_ != '"') return false;
            std::string_view key;
            if (!string(key, keyText_)) return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            // The service writes keys in order, so the end is the right place as a rule;
            // the map looks for it otherwise.
            auto place = [&members, key](auto&& made) -> Json& {
                const size_t before = members.size();
                auto it = members.emplace_hint(members.end(), std::piecewise_construct,
                                               std::forward_as_tuple(key.data(), key.size()),
                                               std::forward_as_tuple(std::forward<decltype(made)>(made)));
                // A repeated key keeps its last value. `made` is a type, a number or a view:
                // still whole after the node the map made and dropped.
                if (members.size() == before) it->second = Json(std::forward<decltype(made)>(made));
                return it->second;
            };
            bool more = false;
            if (!value(place, depth) || !separator('}', more)) return false;
            if (!more) return true;
        }
    }

    bool array(Json::array_t& items, int depth) {
        ++p_;  // '['
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        auto place = [&items](auto&& made) -> Json& { return items.emplace_back(std::forward<decltype(made)>(made)); };
        for (;;) {
            bool more = false;
            if (!value(place, depth) || !separator(']', more)) return false;
            if (!more) return true;
        }
    }

    // After a member or an item: a ',' (`more`) or the container's `close`, else false.
    bool separator(char close, bool& more) {
        skipSpace();
        if (p_ == end_) return false;
        more = *p_ == ',';
        if (!more && *p_ != close) return false;
        ++p_;
        return true;
    }

    // At the opening quote. `s` is the text: a view of the input when it has no escapes,
    // else of `unescaped`, valid until that buffer is used again.
    bool string(std::string_view& s, std::string& unescaped) {
        ++p_;
        return scanJsonString(p_, end_, s, unescaped);
    }

    template <class Place>
    bool number(Place&& place) {
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        const char* digits = p_;
        uint64_t v = 0;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') v = v * 10 + static_cast<uint64_t>(*p_++ - '0');
        const auto n = p_ - digits;
        if (n == 0 || n > 18 || (n > 1 && *digits == '0')) return false;
        if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
        if (negative) place(Json::value_t::number_integer).template get_ref<int64_t&>() = -static_cast<int64_t>(v);
        else place(Json::value_t::number_unsigned).template get_ref<uint64_t&>() = v;
        return true;
    }

    const char* p_;
    const char* const end_;
    // Unescaped keys and values apart: a key is still wanted while its value is read.
    std::string keyText_;
    std::string valueText_;
};

}  // namespace

Json parseJson(std::string_view text) {
    {
        Json quick;
        if (QuickReader(text).read(quick)) return quick;
    }
    if (!jsonDepthWithin(text)) return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

std::optional<Json> tryParseJson(std::string_view text) {
    Json v = parseJson(text);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

std::string dumpJson(const Json& value) {
    if (value.is_discarded()) return "null";
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

template <class Container>
void releaseMembers(Container& members, int depth);

void releaseAt(Json& value, int depth) {
    if (value.is_object()) releaseMembers(value.get_ref<Json::object_t&>(), depth);
    else if (value.is_array()) releaseMembers(value.get_ref<Json::array_t&>(), depth);
}

template <class Container>
void releaseMembers(Container& members, int depth) {
    if (depth < 32) {
        for (auto& member : members) {
            Json& m = [&]() -> Json& {
                if constexpr (std::is_same_v<Container, Json::object_t>) return member.second;
                else return member;
            }();
            if (m.is_structured() && !m.empty()) releaseAt(m, depth + 1);
        }
    }
    // Every member is now a scalar or an empty container (or deeper than the limit, which
    // the library destroys its own way).
    members.clear();
}

}  // namespace

void releaseJson(Json& value) { releaseAt(value, 0); }

int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 is exactly representable; anything at or above it saturates.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);  // truncates toward zero
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    return s.substr(i);
}

// The leading decimal number of a text ("12abc" → 12, " -3.5e2x" → -350), like the
// platform's numeric reading of strings. nullopt when no digits lead; never inf/NaN
// from text like "inf" or "nan". Out-of-range values become ±infinity.
std::optional<double> leadingDouble(std::string_view s) {
    s = trimLeft(s);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digitsStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    size_t intDigits = i - digitsStart;
    size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        fracDigits = j - i - 1;
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    // Optional exponent, taken only when complete.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t expStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j > expStart) i = j;
    }
    std::string_view num = s.substr(0, i);
    bool negative = false;
    if (!num.empty() && (num[0] == '+' || num[0] == '-')) {
        negative = num[0] == '-';
        num.remove_prefix(1);
    }
    double d = 0;
    auto res = std::from_chars(num.data(), num.data() + num.size(), d, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Either overflow or underflow: decide by the magnitude of the exponent part.
        bool underflow = false;
        auto epos = num.find_first_of("eE");
        if (epos != std::string_view::npos && epos + 1 < num.size() && num[epos + 1] == '-') underflow = true;
        d = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -d : d;
}

// Leading integer of a text with saturation ("12.9" → 12, "99999999999999999999" → max).
std::optional<int64_t> leadingInt64(std::string_view s) {
    std::string_view t = trimLeft(s);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) {
        // No integer digits: ".5" or "-.5" read as 0 through the decimal reading.
        auto d = leadingDouble(s);
        if (!d) return std::nullopt;
        return clampToInt64(*d);
    }
    // An exponent makes it a decimal number ("1e3" → 1000).
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == '.')) {
        auto d = leadingDouble(s);
        if (d) return clampToInt64(*d);
    }
    uint64_t mag = 0;
    bool overflow = false;
    for (size_t k = start; k < i; ++k) {
        uint64_t digit = static_cast<uint64_t>(t[k] - '0');
        if (mag > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            overflow = true;
            break;
        }
        mag = mag * 10 + digit;
    }
    constexpr uint64_t kMaxPos = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        if (overflow || mag > kMaxPos + 1) return std::numeric_limits<int64_t>::min();
        if (mag == kMaxPos + 1) return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(mag);
    }
    if (overflow || mag > kMaxPos) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(mag);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::optional<int64_t> readInt64(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer: return v.get<int64_t>();
        case Json::value_t::number_unsigned: {
            uint64_t u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return std::numeric_limits<int64_t>::max();
            return static_cast<int64_t>(u);
        }
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (std::isnan(d)) return std::nullopt;
            return clampToInt64(d);
        }
        case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
        case Json::value_t::string: return leadingInt64(v.get_ref<const std::string&>());
        default: return std::nullopt;
    }
}

std::optional<int32_t> readInt32(const Json& v) {
    auto x = readInt64(v);
    if (!x) return std::nullopt;
    if (*x > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (*x < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(*x);
}

std::optional<double> readDouble(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer: return static_cast<double>(v.get<int64_t>());
        case Json::value_t::number_unsigned: return static_cast<double>(v.get<uint64_t>());
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (!std::isfinite(d)) return std::nullopt;
            return d;
        }
        case Json::value_t::boolean: return v.get<bool>() ? 1.0 : 0.0;
        case Json::value_t::string: {
            auto d = leadingDouble(v.get_ref<const std::string&>());
            if (!d || !std::isfinite(*d)) return std::nullopt;
            return d;
        }
        default: return std::nullopt;
    }
}

std::optional<bool> readBool(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean: return v.get<bool>();
        case Json::value_t::number_integer: return v.get<int64_t>() != 0;
        case Json::value_t::number_unsigned: return v.get<uint64_t>() != 0;
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (std::isnan(d)) return std::nullopt;
            return d != 0.0;
        }
        case Json::value_t::string: {
            std::string s = lower(trimLeft(v.get_ref<const std::string&>()));
            while (!s.empty() && isSpace(s.back())) s.pop_back();
            if (s.empty()) return std::nullopt;
            if (s == "true" || s == "yes" || s == "y" || s == "t") return true;
            if (s == "false" || s == "no" || s == "n" || s == "f") return false;
            auto d = leadingDouble(s);
            if (!d) return std::nullopt;
            return *d != 0.0;
        }
        default: return std::nullopt;
    }
}

namespace {
std::string doubleText(double d) {
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        return std::to_string(static_cast<int64_t>(d));
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}
}  // namespace

std::optional<std::string> readString(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: return v.get<std::string>();
        case Json::value_t::number_integer: return std::to_string(v.get<int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (!std::isfinite(d)) return std::nullopt;
            return doubleText(d);
        }
        case Json::value_t::boolean: return std::string(v.get<bool>() ? "1" : "0");
        default: return std::nullopt;
    }
}

int64_t jsonInt64(const Json& v, int64_t fallback) { return readInt64(v).value_or(fallback); }
int32_t jsonInt32(const Json& v, int32_t fallback) { return readInt32(v).value_or(fallback); }
double jsonDouble(const Json& v, double fallback) { return readDouble(v).value_or(fallback); }
bool jsonBool(const Json& v, bool fallback) { return readBool(v).value_or(fallback); }
std::string jsonString(const Json& v, const std::string& fallback) {
    auto s = readString(v);
    return s ? std::move(*s) : fallback;
}

const Json* jsonPath(const Json& object, std::string_view dottedPath) {
    if (!object.is_object()) return nullptr;
    // Keys are looked up as views (the object's comparator is transparent): no copy of a
    // key per step. A key that itself contains dots is found as it is first.
    auto direct = object.find(dottedPath);
    if (direct != object.end()) return &*direct;
    size_t dot = dottedPath.find('.');
    if (dot == std::string_view::npos) return nullptr;
    const Json* cur = &object;
    size_t pos = 0;
    for (;;) {
        std::string_view step =
            dottedPath.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(step);
        if (it == cur->end()) return nullptr;
        cur = &*it;
        if (dot == std::string_view::npos) return cur;
        pos = dot + 1;
        dot = dottedPath.find('.', pos);
    }
}

}  // namespace fnd
