/*
 * Checks the fnd JSON helpers against the plain nlohmann::json behaviour they wrap. Parsing
 * reports bad or too-deeply nested text as a discarded value or an empty optional, never as an
 * exception. It is compared with referenceParse, the library parser behind the same depth check,
 * on fixed texts and on thousands of seeded generated and mutated ones; sameValue demands matching
 * types all the way down. The lenient readers turn numbers, strings and booleans into clamped
 * values or nullopt, and the json* forms fall back to a default. Path lookup and releaseJson,
 * including on 200000 levels, are covered as well.
 */
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <limits>

#include "foundation/Json.h"
#include "support/TestSupport.h"

using namespace fnd;

// parseJson returns a discarded value on bad text, while tryParseJson returns an empty optional;
// empty text and NaN are refused too.
TEST(JsonTest, ParseNeverThrows) {
    EXPECT_TRUE(parseJson("{bad").is_discarded());
    EXPECT_FALSE(tryParseJson("{bad"));
    EXPECT_FALSE(tryParseJson(""));
    EXPECT_FALSE(tryParseJson("NaN"));
    EXPECT_EQ(*tryParseJson(R"({"a":[1,2]})"), (Json{{"a", {1, 2}}}));
    EXPECT_EQ(*tryParseJson("12"), Json(12));
}

TEST(JsonTest, DumpReplacesInvalidUtf8AndNeverThrows) {
    Json v = std::string("ok\xff\xfe");
    std::string out = dumpJson(v);
    // Invalid UTF-8 does not make dumpJson throw; only the valid prefix is checked.
    EXPECT_EQ(out.substr(0, 3), "\"ok");
    EXPECT_EQ(dumpJson(Json{{"k", "v"}}), R"({"k":"v"})");
    // NaN and a discarded value both dump as null.
    EXPECT_EQ(dumpJson(std::nan("")), "null");
    EXPECT_EQ(dumpJson(parseJson("{bad")), "null");
}

TEST(JsonTest, ReadInt64) {
    EXPECT_EQ(readInt64(Json(12)), 12);
    EXPECT_EQ(readInt64(Json(-12)), -12);
    // Doubles truncate toward zero: 12.9 gives 12 and -12.9 gives -12.
    EXPECT_EQ(readInt64(Json(12.9)), 12);
    EXPECT_EQ(readInt64(Json(-12.9)), -12);
    EXPECT_EQ(readInt64(Json("12")), 12);
    // Strings are read from their leading number after skipping spaces: trailing text is ignored,
    // a fraction is truncated and an exponent is applied, so 1e3 gives 1000 and .5 gives 0.
    EXPECT_EQ(readInt64(Json("12abc")), 12);
    EXPECT_EQ(readInt64(Json("  -7 ")), -7);
    EXPECT_EQ(readInt64(Json("+7")), 7);
    EXPECT_EQ(readInt64(Json("12.7")), 12);
    EXPECT_EQ(readInt64(Json("1e3")), 1000);
    EXPECT_EQ(readInt64(Json(".5")), 0);
    EXPECT_EQ(readInt64(Json(true)), 1);
    // Out-of-range doubles, infinity and over-long digit strings clamp to the int64 bounds instead
    // of failing.
    EXPECT_EQ(readInt64(Json(1e30)), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json(-1e30)), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(readInt64(Json(std::numeric_limits<double>::infinity())), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json(std::nan(""))), std::nullopt);
    EXPECT_EQ(readInt64(Json("99999999999999999999")), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json("-99999999999999999999")), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(readInt64(Json("-9223372036854775808")), std::numeric_limits<int64_t>::min());
    // The uint64 maximum is above the int64 maximum, so it clamps.
    EXPECT_EQ(readInt64(Json(18446744073709551615ull)), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json("1e400")), std::numeric_limits<int64_t>::max());
    // NaN, text with no number, null, objects and arrays give nullopt.
    EXPECT_EQ(readInt64(Json("abc")), std::nullopt);
    EXPECT_EQ(readInt64(Json("")), std::nullopt);
    EXPECT_EQ(readInt64(Json("-")), std::nullopt);
    EXPECT_EQ(readInt64(Json(nullptr)), std::nullopt);
    EXPECT_EQ(readInt64(Json::object()), std::nullopt);
    EXPECT_EQ(readInt64(Json::array()), std::nullopt);
}

TEST(JsonTest, ReadInt32Clamps) {
    // readInt32 clamps to the int32 bounds: 5000000000 is above 2147483647.
    EXPECT_EQ(readInt32(Json(5000000000LL)), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(readInt32(Json(-5000000000LL)), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(readInt32(Json(1e30)), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(readInt32(Json("42x")), 42);
}

TEST(JsonTest, ReadDouble) {
    EXPECT_EQ(readDouble(Json(2.5)), 2.5);
    EXPECT_EQ(readDouble(Json(3)), 3.0);
    // readDouble keeps a string's leading number, so 2.5kg gives 2.5 and 1e gives 1.
    EXPECT_EQ(readDouble(Json("2.5kg")), 2.5);
    EXPECT_EQ(readDouble(Json("-1.5e2")), -150.0);
    EXPECT_EQ(readDouble(Json("1e")), 1.0);
    EXPECT_EQ(readDouble(Json(std::nan(""))), std::nullopt);
    // Anything not finite is nullopt, including 1e400, which overflows, while 1e-400 underflows to
    // 0.
    EXPECT_EQ(readDouble(Json(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(readDouble(Json("nan")), std::nullopt);
    EXPECT_EQ(readDouble(Json("inf")), std::nullopt);
    EXPECT_EQ(readDouble(Json("1e400")), std::nullopt);
    EXPECT_EQ(readDouble(Json("1e-400")), 0.0);
}

TEST(JsonTest, ReadBoolAndString) {
    EXPECT_EQ(readBool(Json(true)), true);
    EXPECT_EQ(readBool(Json(0)), false);
    // Any nonzero number reads as true; true and false are read in either case, as are 1 and 0,
    // and other text is nullopt.
    EXPECT_EQ(readBool(Json(2)), true);
    EXPECT_EQ(readBool(Json("true")), true);
    EXPECT_EQ(readBool(Json("FALSE")), false);
    EXPECT_EQ(readBool(Json("1")), true);
    EXPECT_EQ(readBool(Json("0")), false);
    EXPECT_EQ(readBool(Json("maybe")), std::nullopt);
    EXPECT_EQ(readBool(Json(nullptr)), std::nullopt);

    EXPECT_EQ(readString(Json("x")), "x");
    EXPECT_EQ(readString(Json(12)), "12");
    // Whole-valued doubles print without a fraction, so 12.0 gives 12, and true gives 1.
    EXPECT_EQ(readString(Json(12.0)), "12");
    EXPECT_EQ(readString(Json(12.5)), "12.5");
    EXPECT_EQ(readString(Json(true)), "1");
    EXPECT_EQ(readString(Json(std::nan(""))), std::nullopt);
    EXPECT_EQ(readString(Json::object()), std::nullopt);
    EXPECT_EQ(readString(Json(nullptr)), std::nullopt);
}

TEST(JsonTest, Defaults) {
    EXPECT_EQ(jsonInt64(Json(nullptr), 9), 9);
    EXPECT_EQ(jsonInt32(Json("x"), -1), -1);
    EXPECT_EQ(jsonDouble(Json::array(), 1.5), 1.5);
    // no reads as false, so the default true is not used.
    EXPECT_EQ(jsonBool(Json("no"), true), false);
    EXPECT_EQ(jsonString(Json::object(), "d"), "d");
}

TEST(JsonTest, ClampToInt64) {
    // NaN gives 0, values beyond the int64 range clamp, and others truncate toward zero.
    EXPECT_EQ(clampToInt64(std::nan("")), 0);
    EXPECT_EQ(clampToInt64(9.3e18), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(clampToInt64(-9.3e18), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(clampToInt64(-3.9), -3);
}

TEST(JsonTest, Paths) {
    Json j = {{"content", {{"tpl_id", 7}, {"inner", {{"x", "y"}}}}}, {"a.b", 1}, {"list", {1, 2}}};
    // jsonPath splits on dots and steps through objects only, returning a pointer into j or
    // nullptr; a key that contains a dot is still found whole.
    ASSERT_NE(jsonPath(j, "content.tpl_id"), nullptr);
    EXPECT_EQ(*jsonPath(j, "content.tpl_id"), 7);
    EXPECT_EQ(*jsonPath(j, "content.inner.x"), "y");
    EXPECT_EQ(*jsonPath(j, "a.b"), 1);  // a key with a dot, found as it is
    EXPECT_EQ(jsonPath(j, "content.missing"), nullptr);
    EXPECT_EQ(jsonPath(j, "list.0"), nullptr);  // arrays are not stepped into
    // A number cannot be stepped into.
    EXPECT_EQ(jsonPath(j, "content.tpl_id.deeper"), nullptr);
    EXPECT_EQ(jsonPath(Json::array(), "x"), nullptr);
    // An empty path gives nullptr.
    EXPECT_EQ(jsonPath(j, ""), nullptr);
}

namespace {
// nested(3) is [[[1]]]; inner replaces the 1, so an object inner adds one more level.
std::string nested(int depth, char open = '[', char close = ']', const std::string& inner = "1") {
    return std::string(static_cast<size_t>(depth), open) + inner + std::string(static_cast<size_t>(depth), close);
}
}  // namespace

TEST(JsonTest, NestingDeeperThanTheLimitReadsAsBadJson) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // An object inner counts as a level, so kMaxJsonDepth arrays around it is one past the limit
    // and kMaxJsonDepth - 1 arrays is at it; brackets inside strings, including after an escaped
    // quote, are not counted.
    const Case cases[] = {
        {"arrays at the limit", nested(kMaxJsonDepth), true},
        {"arrays one past", nested(kMaxJsonDepth + 1), false},
        {"objects one past", nested(kMaxJsonDepth, '[', ']', R"({"a":1})"), false},
        {"objects at the limit", nested(kMaxJsonDepth - 1, '[', ']', R"({"a":1})"), true},
        {"brackets inside a string do not count", "[\"" + std::string(5000, '[') + "\"]", true},
        {"an escaped quote does not end the string", R"(["\"[[[[", 1])", true},
        {"20000 levels, as a hostile push sends", nested(20000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The depth check, parseJson and tryParseJson must all agree on each case.
        EXPECT_EQ(jsonDepthWithin(c.text), c.accepted);
        EXPECT_EQ(!parseJson(c.text).is_discarded(), c.accepted);
        EXPECT_EQ(tryParseJson(c.text).has_value(), c.accepted);
    }
}

namespace {

// The library's own parser behind the same depth limit: what parseJson has always given.
Json referenceParse(std::string_view text) {
    // The library parser is reached only for text within the depth limit; allow_exceptions false
    // turns bad text into a discarded value instead of a throw.
    if (!jsonDepthWithin(text)) return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

// Equal values of equal types all the way down (the library's == takes 1 and 1u, or 1
// and 1.0, for equal).
::testing::AssertionResult sameValue(const Json& a, const Json& b) {
    // Types are compared first, so a signed and an unsigned 1, or 1 and 1.0, fail here before ==
    // could take them as equal.
    if (a.type() != b.type()) return ::testing::AssertionFailure() << a.type_name() << " vs " << b.type_name();
    // Two discarded values count as the same.
    if (a.is_discarded()) return ::testing::AssertionSuccess();
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << "object sizes differ";
        // Keys are compared pairwise in iteration order, so key order matters as well as content.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) return ::testing::AssertionFailure() << "keys " << ia.key() << " vs " << ib.key();
            if (auto r = sameValue(*ia, *ib); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << "array sizes differ";
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = sameValue(a[i], b[i]); !r) return r;
        return ::testing::AssertionSuccess();
    }
    // Scalars of the same type fall back to the library's ==.
    if (a != b) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(JsonTest, ReadsEveryTextAsTheLibraryParserDoes) {
    const std::vector<std::string> texts = {
        R"({"code":0,"data":{"app_type":"2","k":"v"},"msg":"success"})",
        " {\"a\" : [ 1 , -2 , true , false , null , \"x\" , { } , [ ] ] }\r\n\t",
        R"({"b":1,"a":2,"b":3})",  // a repeated key keeps its last value
        R"(["q\" b\\ s\/ \b\f\n\r\t"])",
        R"(["\u00e9\ud83d\ude00", "\u0000", "\ud800"])",  // \u escapes, a lone surrogate
        "[\"\xc3\xa9\xf0\x9f\x98\x80\x7f\"]", "[\"\xff\"]", "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]", "[\"\xe2\x82\"]",  // bad UTF-8: overlong, surrogate, too high, cut short
        "[\"a\nb\"]", std::string("[\"a\0b\"]", 7), "[\"\\x\"]", "[\"open",
        "0", "-0", "7", "-7", "01", "-", "--1", "1.5", "-1.5e3", "1e2", "1E2", "2.", ".5",
        "999999999999999999", "-999999999999999999", "9999999999999999999", "18446744073709551615",
        "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890",
        "true", "false", "null", "tru", "nul", "truex", "True", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\"}", "{\"a\" 1}",
        "{1:2}", "{'a':1}", "[1 2]", "[1] x", "", "   ", "\xef\xbb\xbf[1]", "[1]/*c*/", "\"just text\"",
        "[1]\n", "{\"\":\"\"}", "[[[[[[[[[[]]]]]]]]]]", "[1}", "{\"a\":1]",
        nested(63), nested(64), nested(65), nested(kMaxJsonDepth), nested(kMaxJsonDepth + 1),
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.size() > 80 ? t.substr(0, 80) + "..." : t);
        // Each fixed text must give exactly the reference result, including a refusal.
        EXPECT_TRUE(sameValue(parseJson(t), referenceParse(t)));
    }
    // Generated texts, and the same with bytes changed at random.
    std::mt19937 rng(34);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* const keys[] = {"a", "b", "code", "data", "", "k\"q", "\xe4\xb8\xad"};
    std::function<Json(int)> make = [&](int depth) -> Json {
        // Past depth 4 only cases 0 to 5 can be picked, all scalars or strings, so generated
        // values stay shallow.
        switch (depth > 4 ? pick(6) : pick(8)) {
        case 0: return pick(2) == 0;
        case 1: return nullptr;
        // Subtracting 2^31 from a 32-bit draw gives signed values on both sides of zero.
        case 2: return static_cast<int64_t>(rng()) - (1ll << 31);
        // Products of two or three draws reach large unsigned values, wrapping in uint64.
        case 3: return static_cast<uint64_t>(rng()) * rng() * (pick(2) ? rng() : 1);
        // Strings are a tail, from offset 0 to 4, of a string that needs escapes and holds UTF-8.
        case 4: return pick(3) == 0 ? Json(pick(1000) / 8.0) : Json(std::string("t\\\n\x01\"/\xc3\xa9").substr(pick(5)));
        case 5: return std::string(keys[pick(7)]);
        case 6: {
            Json o = Json::object();
            for (int i = pick(4); i > 0; --i) o[keys[pick(7)]] = make(depth + 1);
            return o;
        }
        default: {
            Json a = Json::array();
            for (int i = pick(4); i > 0; --i) a.push_back(make(depth + 1));
            return a;
        }
        }
    };
    const char mutations[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '0', '-', '.', 'e', 'u', '\x80', '\n'};
    for (int round = 0; round < 3000; ++round) {
        // pick(3) - 1 gives an indent of -1 (compact), 0 or 1.
        std::string t = make(0).dump(pick(3) - 1);
        // Odd rounds overwrite 1 to 3 random bytes with punctuation, digits, a stray continuation
        // byte or a newline, so both refusals and altered values are compared.
        if (round % 2 == 1 && !t.empty()) {
            for (int i = pick(3) + 1; i > 0; --i) t[static_cast<size_t>(pick(static_cast<int>(t.size())))] = mutations[pick(16)];
        }
        SCOPED_TRACE(t);
        ASSERT_TRUE(sameValue(parseJson(t), referenceParse(t)));
    }
}

TEST(JsonTest, ReadsStringsOfEveryLengthAndContentAsTheLibraryParserDoes) {
    // Strings that cross the reader's eight-byte steps at every place, with escapes (short
    // and long enough to outgrow the first buffer), UTF-8 of every length and bytes that
    // are not UTF-8, as keys (repeated, out of order) and as values.
    const char* const pieces[] = {"a", "Z", " ", "\x7f", "\\\"", "\\\\", "\\/", "\\n", "\\t", "\\b", "\\f", "\\r",
                                  "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf",
                                  "\\u0041", "\"", "\\", "\n", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xe4\xb8"};
    constexpr int kPieces = sizeof pieces / sizeof *pieces;
    constexpr int kFirstBad = 17;  // from here on the text is not what the quick reader takes
    std::mt19937 rng(3434);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto text = [&](bool allowBad) {
        std::string s;
        // One text in 8 aims for 100 to 299 bytes and the rest for 0 to 23, so both short strings
        // and long ones occur.
        const int target = pick(8) == 0 ? 100 + pick(200) : pick(24);
        while (static_cast<int>(s.size()) < target) {
            // Runs of up to 11 repeated letters shift the pieces to different offsets.
            if (pick(2) == 0) s.append(static_cast<size_t>(pick(12)), static_cast<char>('a' + pick(26)));
            // A bad piece is picked only when allowBad is set, and then one time in ten.
            s += pieces[allowBad && pick(10) == 0 ? kFirstBad + pick(kPieces - kFirstBad) : pick(kFirstBad)];
        }
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        // Every fourth round may hold bad pieces; in the others the reference must accept the
        // text.
        const bool bad = round % 4 == 0;
        std::string t = "{";
        for (int i = pick(5); i >= 0; --i) {
            // One key in four is k, so keys repeat.
            t += "\"" + (pick(4) == 0 ? std::string("k") : text(bad)) + "\":";
            t += pick(3) == 0 ? "[\"" + text(bad) + "\",\"" + text(bad) + "\"]" : "\"" + text(bad) + "\"";
            if (i > 0) t += ",";
        }
        t += "}";
        SCOPED_TRACE(::testing::PrintToString(t));
        const Json reference = referenceParse(t);
        if (!bad) {
            ASSERT_FALSE(reference.is_discarded());
        }
        ASSERT_TRUE(sameValue(parseJson(t), reference));
    }
}

TEST(JsonTest, ReleaseEmptiesContainersAndLeavesScalars) {
    Json mixed = parseJson(R"({"a":[1,{"b":[[],{}],"c":"x"}],"d":{"e":null},"f":"text"})");
    // releaseJson turns a container into an empty one of the same type and leaves scalars as they
    // were.
    releaseJson(mixed);
    EXPECT_EQ(mixed, Json::object());
    Json list = parseJson(R"([[1,[2,[3]]],{"k":"v"}])");
    releaseJson(list);
    EXPECT_EQ(list, Json::array());
    for (Json scalar : {Json("text"), Json(7), Json(nullptr)}) {
        const Json before = scalar;
        releaseJson(scalar);
        EXPECT_EQ(scalar, before);
    }
    // Far deeper than it recurses: the rest goes the library's way, without a stack overflow.
    Json deep = Json::array();
    Json* at = &deep;
    // Each step pushes an object and descends into a new array, so at always points to the
    // innermost array.
    for (int i = 0; i < 200000; ++i) {
        at->push_back(Json::object({{"k", i}}));
        at = &at->emplace_back(Json::array());
    }
    releaseJson(deep);
    // deep ends as an empty array, just as the shallow case does.
    EXPECT_EQ(deep, Json::array());
}
