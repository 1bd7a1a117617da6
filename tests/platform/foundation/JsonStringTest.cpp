// The straight string reader against the JSON library: every kind of byte at every place
// of the 8-byte steps it takes, and what it must leave to the library.
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/JsonString.h"
#include "support/TestSupport.h"

namespace {

// What the library reads from the same string body, or nothing when it refuses it.
std::optional<std::string> libraryRead(const std::string& body) {
    try {
        return nlohmann::json::parse("\"" + body).get<std::string>();
    } catch (...) {
        return std::nullopt;
    }
}

TEST(JsonStringTest, ReadsWhatTheLibraryReadsAtEveryOffset) {
    const std::string pieces[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\xe4\xb8\xad",
                                  "\xc3\xa9", "\x7f", " "};
    for (const auto& piece : pieces) {
        for (size_t at = 0; at < 20; ++at) {
            const std::string body = std::string(at, 'a') + piece + std::string(19 - at, 'b') + "\"";
            SCOPED_TRACE(body);
            std::string out = "stale";
            size_t pos = 0;
            ASSERT_TRUE(fnd::readPlainJsonString(body, pos, out));
            EXPECT_EQ(out, *libraryRead(body));
            EXPECT_EQ(pos, body.size());
        }
    }
}

TEST(JsonStringTest, LeavesToTheLibraryWhatItDoesNotRead) {
    struct Case {
        std::string body;
        bool libraryReadsIt;
    };
    const Case cases[] = {
        {"abcdefgh\\u00e9\"", true},             // \u escapes are the library's
        {"abcdefghijk\x01xyz\"", false},          // a control character
        {"abcdefghijk\x1f\"", false},
        {"abcdefghijklmnop", false},              // no closing quote
        {"abcdefgh\\", false},                    // ends inside an escape
        {"abcdefgh\\x\"", false},                 // no such escape
        {"abcdefghij\xff\"", false},              // not UTF-8
        {"abcdefgh\xc0\xaf\"", false},            // an overlong form
        {"abcdefg\xed\xa0\x80\"", false},         // a surrogate
        {"abcdefgh\xe4\xb8\"", false},            // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::string out;
        size_t pos = 0;
        EXPECT_FALSE(fnd::readPlainJsonString(c.body, pos, out));
        EXPECT_EQ(libraryRead(c.body).has_value(), c.libraryReadsIt);
    }
}

TEST(JsonStringTest, StartsAndEndsWhereItIsTold) {
    const std::string text = R"({"a":"x\ty","b":1})";
    size_t pos = 6;
    std::string out;
    ASSERT_TRUE(fnd::readPlainJsonString(text, pos, out));
    EXPECT_EQ(out, "x\ty");
    EXPECT_EQ(text.substr(pos), R"(,"b":1})");
}

}  // namespace
