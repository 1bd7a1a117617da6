#include <cmath>
#include <limits>

#include "foundation/Json.h"
#include "support/TestSupport.h"

using namespace fnd;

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
    EXPECT_EQ(out.substr(0, 3), "\"ok");
    EXPECT_EQ(dumpJson(Json{{"k", "v"}}), R"({"k":"v"})");
    EXPECT_EQ(dumpJson(std::nan("")), "null");
    EXPECT_EQ(dumpJson(parseJson("{bad")), "null");
}

TEST(JsonTest, ReadInt64) {
    EXPECT_EQ(readInt64(Json(12)), 12);
    EXPECT_EQ(readInt64(Json(-12)), -12);
    EXPECT_EQ(readInt64(Json(12.9)), 12);
    EXPECT_EQ(readInt64(Json(-12.9)), -12);
    EXPECT_EQ(readInt64(Json("12")), 12);
    EXPECT_EQ(readInt64(Json("12abc")), 12);
    EXPECT_EQ(readInt64(Json("  -7 ")), -7);
    EXPECT_EQ(readInt64(Json("+7")), 7);
    EXPECT_EQ(readInt64(Json("12.7")), 12);
    EXPECT_EQ(readInt64(Json("1e3")), 1000);
    EXPECT_EQ(readInt64(Json(".5")), 0);
    EXPECT_EQ(readInt64(Json(true)), 1);
    EXPECT_EQ(readInt64(Json(1e30)), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json(-1e30)), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(readInt64(Json(std::numeric_limits<double>::infinity())), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json(std::nan(""))), std::nullopt);
    EXPECT_EQ(readInt64(Json("99999999999999999999")), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json("-99999999999999999999")), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(readInt64(Json("-9223372036854775808")), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(readInt64(Json(18446744073709551615ull)), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json("1e400")), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(Json("abc")), std::nullopt);
    EXPECT_EQ(readInt64(Json("")), std::nullopt);
    EXPECT_EQ(readInt64(Json("-")), std::nullopt);
    EXPECT_EQ(readInt64(Json(nullptr)), std::nullopt);
    EXPECT_EQ(readInt64(Json::object()), std::nullopt);
    EXPECT_EQ(readInt64(Json::array()), std::nullopt);
}

TEST(JsonTest, ReadInt32Clamps) {
    EXPECT_EQ(readInt32(Json(5000000000LL)), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(readInt32(Json(-5000000000LL)), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(readInt32(Json(1e30)), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(readInt32(Json("42x")), 42);
}

TEST(JsonTest, ReadDouble) {
    EXPECT_EQ(readDouble(Json(2.5)), 2.5);
    EXPECT_EQ(readDouble(Json(3)), 3.0);
    EXPECT_EQ(readDouble(Json("2.5kg")), 2.5);
    EXPECT_EQ(readDouble(Json("-1.5e2")), -150.0);
    EXPECT_EQ(readDouble(Json("1e")), 1.0);
    EXPECT_EQ(readDouble(Json(std::nan(""))), std::nullopt);
    EXPECT_EQ(readDouble(Json(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(readDouble(Json("nan")), std::nullopt);
    EXPECT_EQ(readDouble(Json("inf")), std::nullopt);
    EXPECT_EQ(readDouble(Json("1e400")), std::nullopt);
    EXPECT_EQ(readDouble(Json("1e-400")), 0.0);
}

TEST(JsonTest, ReadBoolAndString) {
    EXPECT_EQ(readBool(Json(true)), true);
    EXPECT_EQ(readBool(Json(0)), false);
    EXPECT_EQ(readBool(Json(2)), true);
    EXPECT_EQ(readBool(Json("true")), true);
    EXPECT_EQ(readBool(Json("FALSE")), false);
    EXPECT_EQ(readBool(Json("1")), true);
    EXPECT_EQ(readBool(Json("0")), false);
    EXPECT_EQ(readBool(Json("maybe")), std::nullopt);
    EXPECT_EQ(readBool(Json(nullptr)), std::nullopt);

    EXPECT_EQ(readString(Json("x")), "x");
    EXPECT_EQ(readString(Json(12)), "12");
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
    EXPECT_EQ(jsonBool(Json("no"), true), false);
    EXPECT_EQ(jsonString(Json::object(), "d"), "d");
}

TEST(JsonTest, ClampToInt64) {
    EXPECT_EQ(clampToInt64(std::nan("")), 0);
    EXPECT_EQ(clampToInt64(9.3e18), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(clampToInt64(-9.3e18), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(clampToInt64(-3.9), -3);
}

TEST(JsonTest, Paths) {
    Json j = {{"content", {{"tpl_id", 7}, {"inner", {{"x", "y"}}}}}, {"a.b", 1}, {"list", {1, 2}}};
    ASSERT_NE(jsonPath(j, "content.tpl_id"), nullptr);
    EXPECT_EQ(*jsonPath(j, "content.tpl_id"), 7);
    EXPECT_EQ(*jsonPath(j, "content.inner.x"), "y");
    EXPECT_EQ(*jsonPath(j, "a.b"), 1);  // a key with a dot, found as it is
    EXPECT_EQ(jsonPath(j, "content.missing"), nullptr);
    EXPECT_EQ(jsonPath(j, "list.0"), nullptr);  // arrays are not stepped into
    EXPECT_EQ(jsonPath(j, "content.tpl_id.deeper"), nullptr);
    EXPECT_EQ(jsonPath(Json::array(), "x"), nullptr);
    EXPECT_EQ(jsonPath(j, ""), nullptr);
}

namespace {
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
        EXPECT_EQ(jsonDepthWithin(c.text), c.accepted);
        EXPECT_EQ(!parseJson(c.text).is_discarded(), c.accepted);
        EXPECT_EQ(tryParseJson(c.text).has_value(), c.accepted);
    }
}
