// The service's call records through the control API: validated bodies, the token, the
// offer going only to interpreters taking orders, expiry on the clock, and actions refused
// in the wrong state.
#include <gtest/gtest.h>

#include "TestHttp.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "service/CallHandlers.h"
#include "service/LocalService.h"
#include "service/MessageHandlers.h"
#include "support/TestSupport.h"

namespace {

using Json = nlohmann::json;

class CallHandlersTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        ASSERT_TRUE(service.start());
        messages = std::make_unique<svc::MessageHandlers>(service);
        calls = std::make_unique<svc::CallHandlers>(service, *messages);
    }
    void TearDown() override {
        calls.reset();
        messages.reset();
        service.stop();
        vs::TestCase::TearDown();
    }
    Json records() { return Json::parse(vs::controlFetch(service, "GET", "calls").body); }

    svc::LocalService service;
    std::unique_ptr<svc::MessageHandlers> messages;
    std::unique_ptr<svc::CallHandlers> calls;
};

TEST_F(CallHandlersTest, BadBodiesAndAMissingTokenAreRefused) {
    const std::pair<const char*, const char*> bad[] = {
        {"calls", R"({"customer":0,"mediaType":1,"duration":30})"},
        {"calls", R"({"customer":"77","mediaType":1,"duration":30})"},
        {"calls", R"({"customer":77,"mediaType":2,"duration":30})"},
        {"calls", R"({"customer":77,"mediaType":1,"duration":0})"},
        {"calls", R"([1])"},
        {"call", R"({"record_id":1000,"action":"hangup"})"},
        {"call", R"({"record_id":"1000"})"},
    };
    for (const auto& [what, body] : bad) EXPECT_EQ(vs::controlFetch(service, "POST", what, body).status, 400) << body;
    EXPECT_EQ(vs::controlFetch(service, "POST", "calls", R"({"customer":77,"mediaType":1,"duration":30})",
                               {{"Authorization", "Bearer nope"}})
                  .status,
              401);
    EXPECT_EQ(vs::controlFetch(service, "POST", "call", R"({"record_id":"404","action":"cancel"})").status, 404);
    EXPECT_TRUE(records().empty());
}

TEST_F(CallHandlersTest, AnUnansweredCallExpiresAndRefusesActionsOfAConnectedCall) {
    auto placed = vs::controlFetch(service, "POST", "calls", R"({"customer":77,"mediaType":1,"duration":30})");
    ASSERT_EQ(placed.status, 200);
    const auto body = Json::parse(placed.body);
    EXPECT_EQ(body["offered"], Json::array());  // nobody signed in and taking orders
    const std::string id = body["record_id"];
    for (const char* action : {"hangup", "voice", "busy", "drop", "notify", "video_on", "video_off"})
        EXPECT_EQ(vs::controlFetch(service, "POST", "call", R"({"record_id":")" + id + R"(","action":")" + action + "\"}").status,
                  400)
            << action;
    EXPECT_EQ(vs::controlFetch(service, "POST", "call", R"({"record_id":")" + id + R"(","action":"fly"})").status, 400);

    fnd::Clock::advance(29.9);
    EXPECT_EQ(records()[0]["state"], "offered");
    fnd::Clock::advance(0.2);
    ASSERT_TRUE(waitFor([&] { return records()[0]["state"] == "expired"; }));
    EXPECT_EQ(vs::controlFetch(service, "POST", "call", R"({"record_id":")" + id + R"(","action":"cancel"})").status, 400);
}

TEST_F(CallHandlersTest, SeedingChecksItsBody) {
    const char* bad[] = {
        R"({"requests":[]})",
        R"({"uid":999999,"requests":[]})",
        R"({"uid":10001,"requests":{}})",
        R"({"uid":10001,"requests":[{"customer":77}]})",
        R"({"uid":10001,"requests":[{"customer":77,"duration":0}]})",
        R"({"uid":10001,"requests":[{"customer":-1,"duration":30}]})",
        R"({"uid":10001,"requests":[{"customer":77,"duration":30,"time":"now"}]})",
        R"({"uid":10001,"requests":[{"customer":77,"duration":30,"nickname":5}]})",
    };
    for (const char* body : bad) EXPECT_EQ(vs::controlFetch(service, "POST", "call-requests", body).status, 400) << body;
    EXPECT_TRUE(records().empty()) << "nothing of a refused body is kept";
    auto ok = vs::controlFetch(service, "POST", "call-requests",
                               R"({"uid":10001,"requests":[{"customer":77,"duration":30},{"customer":78,"duration":30}]})");
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(Json::parse(ok.body)["record_ids"].size(), 2u);
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(vs::controlFetch(service, "POST", "call-requests", R"({"uid":10001,"requests":[]})",
                               {{"Authorization", "Bearer nope"}})
                  .status,
              401);
}

}  // namespace
