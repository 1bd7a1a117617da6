// Frames no honest service sends, from a bare WebSocket server: the link must read them as
// unreadable and carry on, never crash. And reply frames in every form JSON allows: each
// reaches its caller with the same text, whichever way the link reads it.
#include <gtest/gtest.h>

#include <optional>

#include "ImLinkFixture.h"
#include "support/RawWsServer.h"

namespace {

// Points the link at a RawWsServer, so the test writes each frame the link reads.
class HostileFrameTest : public vs::ImLinkTest {
protected:
    void SetUp() override {
        ImLinkTest::SetUp();
        // The address has to be set before login for the link to connect to the raw server.
        im::ConfigApi::setServiceUrl(raw.url());
        imClient->login(R"({"uid":1,"token":"t"})");
        ASSERT_TRUE(raw.waitForClient(10));
        ASSERT_TRUE(raw.waitForText([](const std::string& t) { return t.find("\"login\"") != std::string::npos; }, 10));
        // Answers the login frame with this state frame; the wait that follows expects
        // kNetStatSignedIn exactly once.
        raw.sendText(R"({"t":"state","state":0})");
        ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 1; }));
    }
    // The link answers a ping after everything sent before it: proof it read those frames.
    bool survives(const std::string& frame) {
        raw.sendText(frame);
        raw.sendText(R"({"t":"ping"})");
        // Matches any text containing "pong" and returns false if none arrives within 10.
        return raw.waitForText([](const std::string& t) { return t.find("\"pong\"") != std::string::npos; }, 10);
    }
    vs::RawWsServer raw;
};

TEST_F(HostileFrameTest, DeeplyNestedAndBrokenFramesAreDroppedAndTheLinkGoesOn) {
    // 20000 '[' characters: the first frame nests them inside a push, the second is them alone,
    // and the third is a reply cut off after its id key.
    const std::string deep(20000, '[');
    for (const std::string& frame : {R"({"t":"push","pid":1,"x":)" + deep + std::string(20000, ']') + "}",
                                     deep, std::string("{\"t\":\"resp\",\"id\":")}) {
        EXPECT_TRUE(survives(frame));
    }
    // A push that is well formed still arrives afterwards.
    EXPECT_TRUE(survives(R"({"t":"push","pid":7,"data":"{\"code\":5}"})"));
    EXPECT_TRUE(waitFor([&] { return !rec->messageList().empty(); }));
    EXPECT_EQ(rec->messageList().back(), R"({"code":5})");
    // All bad frames were read on the first connection: the link never reconnected.
    EXPECT_EQ(raw.connections(), 1);
}

// The wire id the link gave the request it sent last.
uint64_t lastWireId(vs::RawWsServer& raw) {
    // Left empty when no req frame arrives, so the function returns 0, which callers assert
    // against.
    std::optional<uint64_t> id;
    raw.waitForText(
        [&](const std::string& t) {
            // Parsing without exceptions gives a discarded value on bad text, which is_object
            // rejects.
            auto f = nlohmann::json::parse(t, nullptr, false);
            if (!f.is_object() || f.value("t", "") != "req") return false;
            id = f.value("id", uint64_t{0});
            return true;
        },
        10);
    return id.value_or(0);
}

TEST_F(HostileFrameTest, RequestTextsReachTheServiceIntact) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\n  \"k\": \"v\"\n}", "{\n  \"k\": \"v\"\n}"},
        {"q\" b\\ \b\f\n\r\t \x01\x1f\x7f /", "q\" b\\ \b\f\n\r\t \x01\x1f\x7f /"},
        {"\xe4\xb8\xad\xf0\x9f\x98\x80", "\xe4\xb8\xad\xf0\x9f\x98\x80"},
        {"", ""},
        {"bad \xff", "bad \xef\xbf\xbd"},  // not UTF-8: the bad byte is replaced
    };
    // Incremented before each request, so the cases use caller ids 201 to 205.
    int32_t callerId = 200;
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        reqClient->requestWithIdCmdData(++callerId, "a.b", text);
        std::optional<std::string> got;
        ASSERT_TRUE(raw.waitForText(
            [&](const std::string& t) {
                auto f = nlohmann::json::parse(t, nullptr, false);
                if (!f.is_object() || f.value("t", "") != "req") return false;
                // "?" stands in when the frame has no data key.
                got = f.value("data", std::string("?"));
                // Only a req for "a.b" ends the wait; got holds the data of the last req frame
                // seen.
                return f.value("cmd", "") == "a.b";
            },
            10));
        EXPECT_EQ(got, expected);
        // The raw server never answers, so the request is cancelled before the next case.
        reqClient->cancel(callerId);
    }
}

TEST_F(HostileFrameTest, ReplyFramesOfEveryFormReachTheCallerWithTheSameText) {
    struct Case {
        const char* name;
        std::string frame;  // "ID" stands for the request's wire id
        std::optional<std::string> text;  // nullopt: unreadable, the request stays pending
    };
    const std::vector<Case> cases = {
        {"as the service writes it", R"({"t":"resp","id":ID,"data":"{\"code\":0}"})", R"({"code":0})"},
        {"every short escape", R"({"t":"resp","id":ID,"data":"q\" b\\ s\/ \b\f\n\r\t"})",
         "q\" b\\ s/ \b\f\n\r\t"},
        {"UTF-8 text", "{\"t\":\"resp\",\"id\":ID,\"data\":\"\xc3\xa9\xf0\x9f\x98\x80\"}", "\xc3\xa9\xf0\x9f\x98\x80"},
        {"\\u escapes and a surrogate pair", R"({"t":"resp","id":ID,"data":"\u00e9\ud83d\ude00\u0000"})",
         std::string("\xc3\xa9\xf0\x9f\x98\x80\0", 7)},
        {"spaces and another order", R"( { "data" : "x" , "id" : ID , "t" : "resp" } )", "x"},
        {"an empty text", R"({"t":"resp","id":ID,"data":""})", ""},
        {"data that is not text", R"({"t":"resp","id":ID,"data":5})", ""},
        {"a key after the data", R"({"t":"resp","id":ID,"data":"x","more":1})", "x"},
        {"a raw control character", "{\"t\":\"resp\",\"id\":ID,\"data\":\"a\nb\"}", std::nullopt},
        {"a leading zero", R"({"t":"resp","id":0ID,"data":"x"})", std::nullopt},
        {"an unknown escape", R"({"t":"resp","id":ID,"data":"\x"})", std::nullopt},
        {"an unclosed text", R"({"t":"resp","id":ID,"data":"x)", std::nullopt},
        {"something after the object", R"({"t":"resp","id":ID,"data":"x"}x)", std::nullopt},
    };
    // Incremented per case, so the cases use caller ids 101 to 113, one per request.
    int32_t callerId = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++callerId;
        reqClient->requestWithIdCmdData(callerId, "bench.echo", "{}");
        const uint64_t wire = lastWireId(raw);
        ASSERT_NE(wire, 0u);
        std::string frame = c.frame;
        // Replaces the first "ID" with the decimal wire id; with wire 3, "0ID" becomes "03", the
        // leading-zero case.
        frame.replace(frame.find("ID"), 2, std::to_string(wire));
        // The ping answer shows the reply frame was read before the response list is checked.
        ASSERT_TRUE(survives(frame));
        if (!c.text) {
            // An unreadable reply gives no response, and the request is cancelled so it stays out
            // of later cases.
            EXPECT_TRUE(rec->responsesFor(callerId).empty());
            reqClient->cancel(callerId);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(callerId).empty(); }));
        const auto got = rec->responsesFor(callerId);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, im::kReqOk);
        EXPECT_EQ(got[0].data, *c.text);
    }
    EXPECT_EQ(raw.connections(), 1);
}

}  // namespace
