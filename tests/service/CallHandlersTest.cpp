// The service's call records through the control API: validated bodies, the token, the
// offer going only to interpreters taking orders, expiry on the clock, and actions refused
// in the wrong state.
#include <gtest/gtest.h>

#include "TestHttp.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "service/CallHandlers.h"
#include "service/LocalService.h"
#include "service/AccountHandlers.h"
#include "service/MessageHandlers.h"
#include "service/TestLink.h"
#include "support/TestSupport.h"

namespace {

using Json = nlohmann::json;

// The fixture builds the service, then MessageHandlers, then CallHandlers on top of both; TearDown
// frees them in the reverse order, so the handlers are gone before the service stops.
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
    // Every call record the control API reports, as a JSON array.
    Json records() { return Json::parse(vs::controlFetch(service, "GET", "calls").body); }

    svc::LocalService service;
    std::unique_ptr<svc::MessageHandlers> messages;
    std::unique_ptr<svc::CallHandlers> calls;
};

TEST_F(CallHandlersTest, BadBodiesAndAMissingTokenAreRefused) {
    // The `calls` bodies refuse customer 0, a customer given as text, mediaType 2, duration 0 and
    // a body that is not an object; the `call` bodies refuse a numeric record_id and a missing
    // action.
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
    // A wrong bearer token gives 401, even with a body that would otherwise be accepted.
    EXPECT_EQ(vs::controlFetch(service, "POST", "calls", R"({"customer":77,"mediaType":1,"duration":30})",
                               {{"Authorization", "Bearer nope"}})
                  .status,
              401);
    // A well-formed string id that matches no record gives 404 rather than 400.
    EXPECT_EQ(vs::controlFetch(service, "POST", "call", R"({"record_id":"404","action":"cancel"})").status, 404);
    EXPECT_TRUE(records().empty());
}

TEST_F(CallHandlersTest, AnUnansweredCallExpiresAndRefusesActionsOfAConnectedCall) {
    // The offer list is empty, because nobody is signed in and taking orders.
    auto placed = vs::controlFetch(service, "POST", "calls", R"({"customer":77,"mediaType":1,"duration":30})");
    ASSERT_EQ(placed.status, 200);
    const auto body = Json::parse(placed.body);
    EXPECT_EQ(body["offered"], Json::array());  // nobody signed in and taking orders
    const std::string id = body["record_id"];
    // Each of these actions needs a call that is already connected, so on an offered call each one
    // gets 400.
    for (const char* action : {"hangup", "voice", "busy", "drop", "notify", "video_on", "video_off"})
        EXPECT_EQ(vs::controlFetch(service, "POST", "call", R"({"record_id":")" + id + R"(","action":")" + action + "\"}").status,
                  400)
            << action;
    EXPECT_EQ(vs::controlFetch(service, "POST", "call", R"({"record_id":")" + id + R"(","action":"fly"})").status, 400);

    // With a duration of 30, the call is still offered at 29.9 seconds and expired at 30.1; expiry
    // happens off the request path, so the test waits for it.
    fnd::Clock::advance(29.9);
    EXPECT_EQ(records()[0]["state"], "offered");
    fnd::Clock::advance(0.2);
    ASSERT_TRUE(waitFor([&] { return records()[0]["state"] == "expired"; }));
    // Once the call has expired, even cancel is refused.
    EXPECT_EQ(vs::controlFetch(service, "POST", "call", R"({"record_id":")" + id + R"(","action":"cancel"})").status, 400);
}

TEST_F(CallHandlersTest, SeedingChecksItsBody) {
    // The bad bodies cover a missing uid, an unknown uid, requests that are not an array, a
    // missing or zero duration, a negative customer, a time given as text and a nickname given as
    // a number.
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
    // A refused body adds no record, not even for the entries before the bad one.
    EXPECT_TRUE(records().empty()) << "nothing of a refused body is kept";
    auto ok = vs::controlFetch(service, "POST", "call-requests",
                               R"({"uid":10001,"requests":[{"customer":77,"duration":30},{"customer":78,"duration":30}]})");
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(Json::parse(ok.body)["record_ids"].size(), 2u);
    EXPECT_EQ(records().size(), 2u);
    // An empty request list with a wrong token gets 401.
    EXPECT_EQ(vs::controlFetch(service, "POST", "call-requests", R"({"uid":10001,"requests":[]})",
                               {{"Authorization", "Bearer nope"}})
                  .status,
              401);
}

// Signals from interpreters the call was offered to, over their own signed-in links: one
// interpreter's refused or repeated signals never use up what another may send, and a
// signal too long to be one is refused without being kept.
TEST_F(CallHandlersTest, RefusedSignalsAreNotKeptAndEachSenderHasItsOwnAllowance) {
    // Two interpreters: `kTaker` answers the call, and `kOther` only sends signals that cross that
    // answer.
    constexpr uint64_t kTaker = 10001, kOther = 10003;
    im::detail::Reactor reactor("test.signals");
    std::map<uint64_t, std::unique_ptr<vs::TestLink>> links;
    for (uint64_t uid : {kTaker, kOther}) {
        // `order_state` 1 puts both interpreters in the state of taking orders, which the offer
        // needs in order to reach them; `editUser` returns an empty string on success.
        ASSERT_EQ(service.accounts().editUser({{"uid", uid}, {"order_state", 1}}), "");
        links[uid] = std::make_unique<vs::TestLink>(reactor, service.imUrl());
        ASSERT_TRUE(waitFor([&] { return links[uid]->isOpen(); }));
        // The login frame carries its data as JSON text holding the uid and the user's current
        // session as the token.
        links[uid]->sendFrame({{"t", "login"}, {"data", Json{{"uid", uid}, {"token", service.user(uid)->session}}.dump()}});
        ASSERT_TRUE(waitFor([&] { return service.isSignedIn(uid); }));
    }
    auto placed = vs::controlFetch(service, "POST", "calls", R"({"customer":77,"mediaType":0,"duration":600})");
    ASSERT_EQ(placed.status, 200);
    const auto offer = Json::parse(placed.body);
    // The offer names both interpreters, in uid order.
    ASSERT_EQ(offer["offered"], Json({kTaker, kOther}));
    const std::string id = offer["record_id"];
    // Handle type 2 answers the call and names the customer in `toid`; handle type 5 hangs up.
    const Json answer = {{"record_id", id}, {"handletype", 2}, {"toid", 77}};
    const Json hangUp = {{"record_id", id}, {"handletype", 5}};
    // Sends `params` from `uid` `times` times; the codes of the replies, in order.
    auto signal = [&](uint64_t uid, const Json& params, int times = 1) {
        std::vector<uint64_t> wire;
        for (int i = 0; i < times; ++i) wire.push_back(links[uid]->send("translate.Msg.sendRequestVideo", params));
        std::vector<int64_t> codes;
        for (uint64_t w : wire) {
            EXPECT_TRUE(waitFor([&] { return links[uid]->reply(w).has_value(); }));
            auto r = links[uid]->reply(w);
            codes.push_back(r && r->is_object() ? r->value("code", int64_t(-1)) : -1);
        }
        return codes;
    };
    auto all = [](const std::vector<int64_t>& codes, int64_t code) {
        return std::all_of(codes.begin(), codes.end(), [&](int64_t c) { return c == code; });
    };

    // Before anyone took the call: signals that are not the other interpreter's to send.
    Json wrongCustomer = answer;
    wrongCustomer["toid"] = 78;
    // Before anyone has answered, the other interpreter's hang-ups and its answers naming another
    // customer are refused with 403 and not kept, so the 160 refusals use up none of its
    // allowance.
    EXPECT_TRUE(all(signal(kOther, hangUp, 100), 403));
    EXPECT_TRUE(all(signal(kOther, wrongCustomer, 60), 403));
    EXPECT_EQ(records()[0]["signals"].size(), 0u);
    Json padded = answer;
    padded["pad"] = std::string(8192, 'p');
    // An answer padded by 8192 bytes is refused with 413; it is not kept, and it does not stop the
    // same interpreter's next answer.
    EXPECT_EQ(signal(kTaker, padded), std::vector<int64_t>{413});

    EXPECT_EQ(signal(kTaker, answer), std::vector<int64_t>{0});
    EXPECT_EQ(records()[0]["state"], "taken");
    // The other interpreter's answers crossing it are kept up to its own allowance.
    auto late = signal(kOther, answer, 120);
    EXPECT_TRUE(all({late.begin(), late.begin() + 100}, 409));
    EXPECT_TRUE(all({late.begin() + 100, late.end()}, 429));
    EXPECT_TRUE(all(signal(kOther, hangUp, 20), 403));

    EXPECT_EQ(signal(kTaker, hangUp), std::vector<int64_t>{0});
    const Json record = records()[0];
    EXPECT_EQ(record["state"], "ended");
    // 102 kept signals are the taker's answer, the other interpreter's 100 kept answers and the
    // taker's hang-up.
    EXPECT_EQ(record["signals"].size(), 102u);
    // Closes both links before the test ends.
    for (auto& [uid, link] : links) link->abort();
}

}  // namespace
