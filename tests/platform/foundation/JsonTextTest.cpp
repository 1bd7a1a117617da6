// The one-pass JSON string writer and the UTF-8 check, against the JSON library's own
// writer: the same bytes for every valid text, and a refusal (nothing written) for every
// text the library would have to repair.
#include <random>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "foundation/JsonText.h"
#include "foundation/Utf8.h"
#include "support/TestSupport.h"

using namespace fnd;

namespace {

// What the library writes for `s`, repairing bad UTF-8 one way or the other.
std::string libraryText(const std::string& s, Json::error_handler_t handler) {
    return Json(s).dump(-1, ' ', false, handler);
}

// Valid exactly when replacing and dropping bad bytes give the same text (nothing to repair).
bool libraryFindsValid(const std::string& s) {
    return libraryText(s, Json::error_handler_t::replace) == libraryText(s, Json::error_handler_t::ignore);
}

// Pieces to build texts from: plain bytes, every escape, sequences at the edges of what is
// allowed, and what is not (overlong, surrogate, past U+10FFFF, stray or cut short).
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> p = {
        "a", "Z", " ", "/", "\x7f", "\"", "\\", "\n", "\r", "\t", "\b", "\f", std::string(1, '\0'), "\x01", "\x1f",
        "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80", "\xef\xbf\xbf", "\xf0\x90\x80\x80",
        "\xf4\x8f\xbf\xbf", "\xe4\xb8\xad", "\xe0\xb8\xaa",
        // not UTF-8
        "\x80", "\xbf", "\xc0\xaf", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf0\x8f\xbf\xbf",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xc3", "\xe4\xb8", "\xf0\x9f\x98", "\xc3\x28"};
    return p;
}
constexpr size_t kFirstBadPiece = 25;

}  // namespace

TEST(JsonTextTest, WritesWhatTheLibraryWritesAndRefusesBadUtf8) {
    std::mt19937 rng(2034);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<std::string> texts = {"", "app_type", "{\n  \"app_type\": \"2\",\n  \"k\": \"v\"\n}",
                                      std::string(300, '\x01'),  // the longest escapes, past the short-text room
                                      std::string(1000, 'a') + "\"" + std::string(7, 'b'), std::string(257, '"')};
    for (int round = 0; round < 4000; ++round) {
        // Mostly plain runs of every length around the eight-byte steps, some texts long.
        const bool valid = round % 3 != 0;
        std::string s;
        const size_t target = round % 10 == 0 ? 200 + pick(400) : pick(40);
        while (s.size() < target) {
            if (pick(3) == 0) s.append(pick(20), static_cast<char>('a' + pick(26)));
            s += pieces()[pick(kFirstBadPiece)];
        }
        if (!valid) s.insert(pick(s.size() + 1), pieces()[kFirstBadPiece + pick(pieces().size() - kFirstBadPiece)]);
        texts.push_back(s);
    }
    for (const auto& s : texts) {
        SCOPED_TRACE(::testing::PrintToString(s.substr(0, 80)));
        const bool valid = libraryFindsValid(s);
        EXPECT_EQ(isValidUtf8(s), valid);
        std::string out = "prefix ";
        EXPECT_EQ(appendJsonText(out, s), valid);
        EXPECT_EQ(out, valid ? "prefix " + libraryText(s, Json::error_handler_t::strict) : "prefix ");
    }
}

TEST(JsonTextTest, Utf8CheckFindsABadByteAtEveryPlace) {
    // A bad byte before, inside and after the fast eight- and sixteen-byte steps.
    for (size_t length : {1, 7, 8, 9, 15, 16, 17, 31, 33, 64}) {
        for (size_t at = 0; at < length; ++at) {
            for (const char* bad : {"\x80", "\xff", "\xc3", "\xed\xa0\x80"}) {
                std::string s(length, 'x');
                s.replace(at, 1, bad);
                SCOPED_TRACE(::testing::PrintToString(s));
                EXPECT_FALSE(isValidUtf8(s));
                s.replace(at, std::string(bad).size(), "\xe4\xb8\xad");
                EXPECT_TRUE(isValidUtf8(s));
            }
        }
    }
}
