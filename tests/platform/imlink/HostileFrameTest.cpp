// Frames no honest service sends, from a bare WebSocket server: the link must read them as
// unreadable and carry on, never crash.
#include <gtest/gtest.h>

#include "ImLinkFixture.h"
#include "support/RawWsServer.h"

namespace {

class HostileFrameTest : public vs::ImLinkTest {
protected:
    void SetUp() override {
        ImLinkTest::SetUp();
        im::ConfigApi::setServiceUrl(raw.url());
        imClient->login(R"({"uid":1,"token":"t"})");
        ASSERT_TRUE(raw.waitForClient(10));
        ASSERT_TRUE(raw.waitForText([](const std::string& t) { return t.find("\"login\"") != std::string::npos; }, 10));
        raw.sendText(R"({"t":"state","state":0})");
        ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 1; }));
    }
    // The link answers a ping after everything sent before it: proof it read those frames.
    bool survives(const std::string& frame) {
        raw.sendText(frame);
        raw.sendText(R"({"t":"ping"})");
        return raw.waitForText([](const std::string& t) { return t.find("\"pong\"") != std::string::npos; }, 10);
    }
    vs::RawWsServer raw;
};

TEST_F(HostileFrameTest, DeeplyNestedAndBrokenFramesAreDroppedAndTheLinkGoesOn) {
    const std::string deep(20000, '[');
    for (const std::string& frame : {R"({"t":"push","pid":1,"x":)" + deep + std::string(20000, ']') + "}",
                                     deep, std::string("{\"t\":\"resp\",\"id\":")}) {
        EXPECT_TRUE(survives(frame));
    }
    // A push that is well formed still arrives afterwards.
    EXPECT_TRUE(survives(R"({"t":"push","pid":7,"data":"{\"code\":5}"})"));
    EXPECT_TRUE(waitFor([&] { return !rec->messageList().empty(); }));
    EXPECT_EQ(rec->messageList().back(), R"({"code":5})");
    EXPECT_EQ(raw.connections(), 1);
}

}  // namespace
