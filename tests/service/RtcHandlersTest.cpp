// The calls' relay as part of the local service: it listens while the service runs, and the
// tester opens rooms and injects network states through the control API.
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "media/rtc/RtcTestPeer.h"
#include "service/LocalService.h"
#include "service/RtcRelay.h"
#include "support/TestSupport.h"
#include "TestHttp.h"

namespace {

using Json = nlohmann::json;

class RtcHandlersTest : public vs::TestCase {};

TEST_F(RtcHandlersTest, ControlRoutesOpenRoomsAndInjectNetworkStates) {
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    auto address = vs::controlFetch(service, "GET", "rtc");
    ASSERT_EQ(address.status, 200);
    EXPECT_EQ(Json::parse(address.body)["address"], service.rtcRelay().address());

    struct Bad {
        const char* what;
        std::string body;
    } bad[] = {
        {"rtc-room", R"({"room":0})"},          {"rtc-room", R"({"room":"5"})"},
        {"rtc-room", R"({"room":5,"uids":[0]})"}, {"rtc-netstat", R"({"uid":7,"state":4})"},
        {"rtc-netstat", R"({"uid":-1,"state":1})"}, {"rtc-netstat", R"({"state":1})"},
    };
    // Each body is malformed in one field (room zero or a string, a zero uid, state 4, a negative
    // uid, no uid) and must be refused with 400, with the body shown on failure.
    for (const auto& b : bad) EXPECT_EQ(vs::controlFetch(service, "POST", b.what, b.body).status, 400) << b.body;
    // A wrong bearer token is refused with 401 even though the body itself is valid.
    EXPECT_EQ(vs::controlFetch(service, "POST", "rtc-room", R"({"room":5})", {{"Authorization", "Bearer nope"}}).status, 401);
    // Neither the refused nor the unauthorised requests may have opened room 5.
    EXPECT_FALSE(service.rtcRelay().isRoomOpen(5));

    auto opened = vs::controlFetch(service, "POST", "rtc-room", R"({"room":5,"uids":[7,8]})");
    ASSERT_EQ(opened.status, 200);
    const std::string withSecret = Json::parse(opened.body)["address"];
    EXPECT_NE(withSecret, service.rtcRelay().address());  // the room's secret goes with it
    media::RtcTestPeer a(withSecret, 7, 5), b(withSecret, 8, 5);
    a.join();
    b.join();
    // Each peer hears chatStart naming the other's uid once both have joined room 5.
    ASSERT_TRUE(waitFor([&] { return a.heard("chatStart 8") && b.heard("chatStart 7"); }, 10));
    auto sent = vs::controlFetch(service, "POST", "rtc-netstat", R"({"uid":7,"state":3})");
    ASSERT_EQ(sent.status, 200);
    // The state goes only to uid 7, so exactly one connection receives it.
    EXPECT_EQ(Json::parse(sent.body)["delivered"], 1);
    ASSERT_TRUE(waitFor([&] { return a.heard("netStat 3"); }, 10));
    // Uid 8 shares the room but was not named, so it must not hear the state.
    EXPECT_FALSE(b.heard("netStat 3"));

    service.stop();  // the relay goes with the service
    // Each joined peer is sent close 1 when the relay stops.
    ASSERT_TRUE(waitFor([&] { return a.heard("close 1") && b.heard("close 1"); }, 10));
}

}  // namespace
