// The log scrubber against the keys, value shapes and known values that leaked before.
#include <gtest/gtest.h>

#include "foundation/Logger.h"
#include "foundation/Scrub.h"

using namespace fnd;

namespace {

// One table row: the name labels failures, and the output must match the scrubbed input exactly.
struct ScrubCase {
    const char* name;
    std::string in;
    std::string out;
};

// EXPECT rather than ASSERT lets every row run, and the trace names the row that failed.
void expectTable(std::initializer_list<ScrubCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrubSecrets(c.in), c.out);
    }
}

class ScrubValuesTest : public ::testing::Test {
protected:
    // Scrubbed values are set through free functions and outlive the test, so both are cleared
    // here to keep later tests from masking them.
    void TearDown() override {
        setScrubbedValue(ScrubbedValue::SessionId, "");
        setScrubbedValue(ScrubbedValue::IssuedCode, "");
    }
};

}  // namespace

// Values after listed keys are masked in query, JSON, header, Bearer and percent-encoded forms;
// the encoded separator may be upper or lower case, and a long key still matches by its suffix.
TEST(ScrubTableTest, EveryListedKeyIsMasked) {
    expectTable({
        {"session_key", "session_key=abc123&uid=5", "session_key=***&uid=5"},
        {"api_key", R"({"api_key":"k-1","uid":5})", R"({"api_key":"***","uid":5})"},
        {"X-Api-Key header", "X-Api-Key: abcdef\nHost: h", "X-Api-Key: ***\nHost: h"},
        {"auth", "auth=xyz&next=1", "auth=***&next=1"},
        {"pass", "pass: hunter2", "pass: ***"},
        {"jwt", R"({"jwt":"a.b.c"})", R"({"jwt":"***"})"},
        {"privateKey", R"({"privateKey":"MIIEv"})", R"({"privateKey":"***"})"},
        {"mobile_code", "mobile_code=123456", "mobile_code=***"},
        {"vcode", "vcode=9876", "vcode=***"},
        {"Bearer and a tab", "Bearer\tabc.def rest", "Bearer\t*** rest"},
        {"URL-encoded token", "next=%2Fhome%3Ftoken%3Dabc123%26uid%3D5", "next=%2Fhome%3Ftoken%3D***%26uid%3D5"},
        {"URL-encoded colon, lower case", "sid%3aS-1%26x", "sid%3a***%26x"},
        {"a key longer than the stack buffer keeps its suffix rule",
         "a_very_long_prefix_that_goes_on_and_on_access_token=zz", "a_very_long_prefix_that_goes_on_and_on_access_token=***"},
    });
}

// An unquoted value is masked up to the end, a comma, the next key=value pair or trailing blanks;
// the delimiter and the blanks are kept.
TEST(ScrubTableTest, MultiWordValuesAreMaskedUpToTheDelimiter) {
    expectTable({
        {"to the end", "password: correct horse battery", "password: ***"},
        {"to a comma", "password=correct horse battery, uid=5", "password=***, uid=5"},
        {"before the next pair", "secret: two words uid=5 ok", "secret: *** uid=5 ok"},
        {"trailing blanks stay", "pwd=a b  ;x", "pwd=***  ;x"},
        {"quoted values were whole already", R"({"password":"a b c"})", R"({"password":"***"})"},
    });
}

// Keys match only as whole words, so "author" and "passage" are left alone; an encoded "=" with no
// key before it is not touched.
TEST(ScrubTableTest, OrdinaryTextStaysAlone) {
    expectTable({
        {"author is no auth", "author: Lin", "author: Lin"},
        {"passage is no pass", "passage=3", "passage=3"},
        {"keyboard", "keyboard: shown", "keyboard: shown"},
        {"percent without a key", "progress 50%3D", "progress 50%3D"},
        {"status codes", R"({"code":0,"msg":"ok"})", R"({"code":0,"msg":"ok"})"},
    });
}

// Registered values are masked as plain substrings, with or without separators around them.
TEST_F(ScrubValuesTest, TheSessionIdAndTheIssuedCodeAreMaskedWhereverTheyAppear) {
    setScrubbedValue(ScrubbedValue::SessionId, "S3ss10nXYZ");
    setScrubbedValue(ScrubbedValue::IssuedCode, "482913");
    expectTable({
        {"inside a user agent", "ua=Mozilla/5.0 Vesparin/1.0 (S3ss10nXYZ) iPhone", "ua=Mozilla/5.0 Vesparin/1.0 (***) iPhone"},
        {"in a path, twice", "GET /a/S3ss10nXYZ/b?x=S3ss10nXYZ", "GET /a/***/b?x=***"},
        {"the code in free text", "sms sent: 482913 to user", "sms sent: *** to user"},
        {"no separator at all", "S3ss10nXYZ", "***"},
    });
    // Clearing a value stops it from being masked.
    setScrubbedValue(ScrubbedValue::SessionId, "");
    EXPECT_EQ(scrubSecrets("ua (S3ss10nXYZ)"), "ua (S3ss10nXYZ)");
    // Too short to mask everywhere.
    setScrubbedValue(ScrubbedValue::IssuedCode, "12");
    // A code this short is not masked anywhere, so "12" survives inside "120" and on its own.
    EXPECT_EQ(scrubSecrets("page 12 of 120"), "page 12 of 120");
}

TEST(ScrubTableTest, ExcerptIsScrubbedFirstThenCutOnACharacterBoundary) {
    const std::string secretAtTheEnd = std::string(600, 'x') + " token=abc";
    // With a limit above the length, the whole scrubbed text comes back.
    EXPECT_EQ(scrubbedExcerpt(secretAtTheEnd, 2000), std::string(600, 'x') + " token=***");
    // A value that straddles the cut is masked before cutting, never half shown.
    const std::string straddling = std::string(500, 'x') + " token=" + std::string(100, 'S');
    // 500 bytes plus " token=" is 507; masking first turns the 100 S's into "***", giving 510
    // bytes, under the 512 cut.
    EXPECT_EQ(scrubbedExcerpt(straddling, 512), std::string(500, 'x') + " token=***");
    const std::string cjk = std::string(511, 'a') + "你好";  // the cut falls inside "你"
    // The 511 a's fill bytes 0 to 510 and "你" takes bytes 511 to 513, so a 512-byte cut would
    // split it; the partial character is dropped.
    EXPECT_EQ(scrubbedExcerpt(cjk, 512), std::string(511, 'a'));
    EXPECT_EQ(scrubbedExcerpt("short", 512), "short");
}
