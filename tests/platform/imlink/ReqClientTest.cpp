#include <atomic>
#include <functional>
#include <thread>

#include "ImLinkFixture.h"
#include "foundation/Clock.h"

namespace vs {
namespace {

using nlohmann::json;

// Request time-outs follow the virtual clock: these tests move it rather than wait. A
// deadline is fixed when the request is made; one that the network thread arms after the
// clock has moved is already due, and goes off at the next (zero) move.
class ReqClientTimeTest : public ImLinkTest {
protected:
    void SetUp() override {
        ImLinkTest::SetUp();
        useVirtualClock();
    }
    bool passTime(double seconds, const std::function<bool()>& pred) {
        fnd::Clock::advance(seconds);
        return waitFor([&] {
            fnd::Clock::advance(0);
            return pred();
        });
    }
};

TEST_F(ImLinkTest, EveryRequestGetsExactlyOneReplyFromManyThreads) {
    presentSession();
    service.registerHandler("test.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
    constexpr int kThreads = 4, kPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                int32_t id = t * 1000 + i - 2000;  // negative ids travel bit for bit too
                reqClient->requestWithIdCmdData(id, "test.echo", json{{"n", std::to_string(id)}}.dump());
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(waitFor([&] { return rec->responseCount() == kThreads * kPerThread; }));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            int32_t id = t * 1000 + i - 2000;
            auto r = rec->responsesFor(id);
            ASSERT_EQ(r.size(), 1u) << id;
            EXPECT_EQ(r[0].code, im::kReqOk);
            json reply = json::parse(r[0].data, nullptr, false);
            EXPECT_EQ(reply["code"], 0);
            EXPECT_EQ(reply["data"]["n"], std::to_string(id));
        }
    }
    EXPECT_FALSE(rec->anyOnThread(std::this_thread::get_id()));
}

// On an open link requests go out from their callers' threads, between frames that the
// network thread writes itself (keep-alives, the settings after a change, requests that
// had to wait for it): the service reads every frame whole, each thread's requests in the
// order they were made, and each request gets one reply.
TEST_F(ImLinkTest, RequestsFromCallersThreadsStayWholeAndInEachCallersOrder) {
    presentSession();
    // A few hundred kilobytes through a sanitizer build: more than the fixture's second.
    auto tuning = im::ConfigApi::tuning();
    tuning.requestTimeout = 30;
    im::ConfigApi::setTuning(tuning);
    service.registerHandler("test.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
    reqClient->requestWithIdCmdData(1, "test.echo", "{}");  // opens the link
    ASSERT_TRUE(waitFor([&] { return rec->responseCount() == 1; }));
    constexpr int kThreads = 4, kPerThread = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Sizes from empty to several kilobytes, some past what one write may take.
                const std::string pad(static_cast<size_t>((i * 997) % 12000), 'x');
                const int32_t id = 100 + t * 1000 + i;
                reqClient->requestWithIdCmdData(id, "test.echo", json{{"t", t}, {"i", i}, {"pad", pad}}.dump());
                if (i % 10 == 0) reqClient->keepAlive();
                // Now and then the link runs dry, so that later requests find it idle.
                if (i % 4 == 3) waitFor([&] { return !rec->responsesFor(id).empty(); }, 30);
                if (t == 0 && i == kPerThread / 2) im::ConfigApi::setUserAgent("agent after a change");
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(waitFor([&] { return rec->responseCount() == 1 + kThreads * kPerThread; }, 30));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            auto r = rec->responsesFor(100 + t * 1000 + i);
            ASSERT_EQ(r.size(), 1u) << t << "/" << i;
            EXPECT_EQ(r[0].code, im::kReqOk);
            EXPECT_EQ(json::parse(r[0].data, nullptr, false)["data"]["i"], i);
        }
    }
    std::vector<int> next(kThreads, 0);
    for (const auto& r : service.requests()) {
        if (!r.params.contains("t")) continue;
        const int t = r.params["t"].get<int>();
        EXPECT_EQ(r.params["i"].get<int>(), next[t]) << "thread " << t;
        next[t] = r.params["i"].get<int>() + 1;
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kPerThread));
    EXPECT_EQ(service.requests().back().userAgent, "agent after a change");
}

// The request frame is written by hand: every text reaches the service as sent, and text
// that is not UTF-8 arrives as the JSON library would have written it (bad bytes replaced).
TEST_F(ImLinkTest, RequestTextsReachTheServiceAsSent) {
    presentSession();
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"plain", R"({"k":"v"})"},
        {"quotes and backslashes", R"(say "hi" \ C:\path\)"},
        {"control characters", std::string("a\x01" "b\x1f" "\n\t\r\b\f") + std::string(1, '\0') + "end"},
        {"DEL and other scripts", "\x7f 中文 ภาษาไทย 😀"},
        {"lone continuation byte", "a\x80" "b"},
        {"cut sequence", "a\xe4\xb8"},
        {"overlong slash", "\xc0\xaf"},
        {"surrogate", "\xed\xa0\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"empty", ""},
        {"long", std::string(300, 'x') + "\"end"},
        {"past what a caller's thread writes itself", std::string(9000, 'y')},
    };
    int32_t id = 1;
    for (const auto& c : cases) reqClient->requestWithIdCmdData(id++, "test.texts", c.data);
    ASSERT_TRUE(waitFor([&] { return service.requestCount("test.texts") == std::size(cases); }));
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string expected =
            json::parse(json(cases[i].data).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
        EXPECT_EQ(reqs[i].data, expected) << cases[i].name;
        EXPECT_EQ(reqs[i].interface, "test.texts") << cases[i].name;
    }
    EXPECT_EQ(reqs[3].data, cases[3].data);
}

TEST_F(ImLinkTest, RequestCarriesInterfaceParamsAndTheCurrentSettings) {
    svc::User u = signIn();
    reqClient->requestWithIdCmdData(1, "customer.visitor.msg.send", "{\n    \"app_type\": \"2\"\n}");
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(1).empty(); }));
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].interface, "customer.visitor.msg.send");
    EXPECT_EQ(reqs[0].params["app_type"], "2");
    EXPECT_EQ(reqs[0].uid, u.uid);
    EXPECT_EQ(reqs[0].cookie, "session_id=" + u.session);
    EXPECT_EQ(reqs[0].project, "KL_RUX");
    EXPECT_EQ(reqs[0].env, "test");
    // No handler: the service's own failure reply, still transport code 0.
    EXPECT_EQ(rec->responsesFor(1)[0].code, im::kReqOk);
    EXPECT_EQ(json::parse(rec->responsesFor(1)[0].data)["code"], 404);

    // Signed out settings reach the service before the next request.
    im::ConfigApi::setUid(0);
    im::ConfigApi::setCookie("");
    reqClient->requestWithIdCmdData(2, "translate.UserPublic.getVersion", "");
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(2).empty(); }));
    EXPECT_EQ(service.requests()[1].cookie, "");
    EXPECT_EQ(service.requests()[1].data, "");
}

TEST_F(ImLinkTest, ScriptedAnswerIsPassedOnAsText) {
    presentSession();
    service.answerInterface("a.b", svc::Reply{"110111", "signed in elsewhere", json{{"k", 1}}});
    service.answerInterfaceRaw("a.raw", "not json at all");
    reqClient->requestWithIdCmdData(1, "a.b", "");
    reqClient->requestWithIdCmdData(2, "a.raw", "");
    ASSERT_TRUE(waitFor([&] { return rec->responseCount() == 2; }));
    json j = json::parse(rec->responsesFor(1)[0].data);
    EXPECT_EQ(j["code"], "110111");
    EXPECT_EQ(j["msg"], "signed in elsewhere");
    EXPECT_EQ(j["data"]["k"], 1);
    EXPECT_EQ(rec->responsesFor(2)[0].data, "not json at all");
}

TEST_F(ReqClientTimeTest, WithheldReplyTimesOutExactlyOnceAndALateReplyIsIgnored) {
    presentSession();
    service.withholdInterface("test.never", true);
    service.delayInterface("test.late", 2.5);  // after the 1 s time-out
    service.registerHandler("test.late", [](const svc::Request&) { return svc::Reply::ok(); });
    reqClient->requestWithIdCmdData(1, "test.never", "{}");
    reqClient->requestWithIdCmdData(2, "test.late", "{}");
    ASSERT_TRUE(waitFor([&] { return service.requestCount("test.never") == 1 && service.requestCount("test.late") == 1; }));
    fnd::Clock::advance(0.999);
    EXPECT_EQ(rec->responseCount(), 0u) << "nothing before the time-out";
    ASSERT_TRUE(passTime(0.001, [&] { return rec->responseCount() == 2; }));
    for (int32_t id : {1, 2}) {
        auto r = rec->responsesFor(id);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].code, im::kReqTimeout);
        EXPECT_EQ(r[0].data, "");
    }
    // The service learns that nobody waits any more, so the late reply is never sent.
    ASSERT_TRUE(waitFor([&] { return service.cancelledWireIds().size() == 2; }));
    // A later request that does come back shows the link still sound and nothing extra.
    service.registerHandler("test.now", [](const svc::Request&) { return svc::Reply::ok(); });
    reqClient->requestWithIdCmdData(3, "test.now", "");
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(3).empty(); }));
    EXPECT_EQ(rec->responseCount(), 3u);
}

// The link outlives a switch of clocks (one test's virtual clock to the next one's), and a
// switch drops the timers armed on the clock it leaves: the time-out timer must be armed
// again, or every later request would wait for ever.
TEST_F(ReqClientTimeTest, ATimerLostInAClockSwitchIsArmedAgain) {
    presentSession();
    service.withholdInterface("test.never", true);
    service.registerHandler("test.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
    reqClient->requestWithIdCmdData(1, "test.echo", "{}");  // answered; its timer stays armed
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(1).empty(); }));
    fnd::Clock::useReal();
    useVirtualClock();
    reqClient->requestWithIdCmdData(2, "test.never", "{}");
    ASSERT_TRUE(waitFor([&] { return service.requestCount("test.never") == 1; }));
    ASSERT_TRUE(passTime(1.0, [&] { return !rec->responsesFor(2).empty(); }));
    EXPECT_EQ(rec->responsesFor(2)[0].code, im::kReqTimeout);
}

TEST_F(ReqClientTimeTest, CancelledRequestNeverCallsBack) {
    service.withholdInterface("test.never", true);
    reqClient->requestWithIdCmdData(1, "test.never", "");
    reqClient->cancel(1);
    // Sent after the cancel with the same time-out: when it times out, the first would have.
    reqClient->requestWithIdCmdData(2, "test.never", "");
    ASSERT_TRUE(passTime(1.0, [&] { return !rec->responsesFor(2).empty(); }));
    EXPECT_TRUE(rec->responsesFor(1).empty());

    // Cancelling an answered or unknown id is harmless.
    reqClient->cancel(2);
    reqClient->cancel(12345);
}

TEST_F(ReqClientTimeTest, ReusedIdReplacesThePendingRequest) {
    presentSession();
    service.withholdInterface("test.never", true);
    service.registerHandler("test.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
    reqClient->requestWithIdCmdData(4, "test.never", "");
    reqClient->requestWithIdCmdData(4, "test.echo", R"({"second":"1"})");
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(4).empty(); }));
    // Past the time-out of the first: still only the second's reply.
    reqClient->requestWithIdCmdData(5, "test.never", "");
    ASSERT_TRUE(passTime(1.0, [&] { return !rec->responsesFor(5).empty(); }));
    auto r = rec->responsesFor(4);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(json::parse(r[0].data)["data"]["second"], "1");
}

TEST_F(ReqClientTimeTest, RequestWaitsForTheLinkAndTimesOutWhenItNeverComes) {
    im::ConfigApi::setServiceUrl("ws://127.0.0.1:1/im");  // nothing listens there
    reqClient->requestWithIdCmdData(1, "test.any", "");
    ASSERT_TRUE(passTime(1.0, [&] { return !rec->responsesFor(1).empty(); }));
    EXPECT_EQ(rec->responsesFor(1)[0].code, im::kReqTimeout);
    EXPECT_EQ(rec->responseCount(), 1u);
}

TEST_F(ImLinkTest, CancelFromInsideTheCallbackDoesNotDeadlock) {
    struct Canceller : im::ReqClientDelegate {
        im::ReqClient* client = nullptr;
        std::atomic<int> calls{0};
        void onResponceCodeData(uint32_t id, uint32_t, const std::string&) override {
            client->cancel(static_cast<int32_t>(id));
            client->cancel(99);
            ++calls;
        }
    };
    auto c = std::make_shared<Canceller>();
    c->client = reqClient.get();
    reqClient->setDelegate(c);
    reqClient->requestWithIdCmdData(1, "test.any", "");
    ASSERT_TRUE(waitFor([&] { return c->calls == 1; }));
}

// The service answers a link only for the uid it has proven with that uid's session.
TEST_F(ImLinkTest, ServiceAnswersOnlyForTheUidTheLinkProved) {
    service.registerHandler("test.who", [](const svc::Request& r) { return svc::Reply::ok({{"uid", r.uid}}); });
    service.registerHandler("translate.User.Login.smsCode", [](const svc::Request&) { return svc::Reply::ok(); });
    auto users = service.users();
    const svc::User me = users[0], other = users[1];
    int32_t id = 0;
    auto ask = [&](const std::string& cmd, const std::string& data = "{}") {
        const int32_t mine = ++id;
        reqClient->requestWithIdCmdData(mine, cmd, data);
        EXPECT_TRUE(waitFor([&] { return !rec->responsesFor(mine).empty(); }));
        return json::parse(rec->responsesFor(mine)[0].data);
    };
    const int64_t refused = svc::LocalService::kSignInError;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string cmd;
        int64_t code;
    };
    const std::vector<Case> cases = {
        {"anonymous sign-in interface", [] {}, "translate.User.Login.smsCode", 0},
        {"anonymous read receipt", [] {}, "msg.member.msg.read", refused},
        {"anonymous send", [] {}, "customer.visitor.msg.send", refused},
        {"anonymous other", [] {}, "test.who", refused},
        {"claims a uid without its session", [&] { im::ConfigApi::setUid(other.uid); }, "test.who", refused},
        {"claims a uid with another's session",
         [&] {
             im::ConfigApi::setUid(other.uid);
             im::ConfigApi::setCookie("session_id=" + me.session);
         },
         "test.who", refused},
        {"claims a uid with another's session, sign-in interface", [] {}, "translate.User.Login.smsCode", refused},
        {"own session", [&] { presentSession(); }, "test.who", 0},
    };
    for (const auto& c : cases) {
        c.arrange();
        json reply = ask(c.cmd);
        EXPECT_EQ(reply["code"], c.code) << c.name;
        if (c.code == refused) {
            EXPECT_EQ(reply["msg"], "请先登录") << c.name;
        }
        if (c.code == 0 && c.cmd == "test.who") {
            EXPECT_EQ(reply["data"]["uid"], me.uid) << c.name;
        }
    }

    // Signed in over the link, settings that then claim another uid act for nobody.
    signIn();
    EXPECT_EQ(ask("test.who")["data"]["uid"], me.uid);
    im::ConfigApi::setUid(other.uid);
    im::ConfigApi::setCookie("session_id=" + other.session + "-forged");
    EXPECT_EQ(ask("test.who")["code"], refused);
    EXPECT_EQ(ask("msg.member.msg.read", R"({"msgid":"1"})")["code"], refused);
}

TEST_F(ReqClientTimeTest, EachRequestTimesOutAtItsOwnDeadlineOnTheSharedTimer) {
    presentSession();
    service.withholdInterface("test.never", true);
    service.registerHandler("test.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
    const auto fixtureTuning = im::ConfigApi::tuning();
    // First while the link is still closed (the requests wait for it on the network
    // thread), then on the open link (they are written from this thread).
    for (int32_t base : {0, 10}) {
        SCOPED_TRACE(base == 0 ? "link closed" : "link open");
        im::ConfigApi::setTuning(fixtureTuning);
        reqClient->requestWithIdCmdData(base + 1, "test.never", "");
        // A later request with a shorter time-out is due first: the one timer moves earlier.
        auto tuning = fixtureTuning;
        tuning.requestTimeout = 0.2;
        im::ConfigApi::setTuning(tuning);
        reqClient->requestWithIdCmdData(base + 2, "test.never", "");
        reqClient->requestWithIdCmdData(base + 3, "test.echo", "{}");  // answered: leaves the others' deadlines alone
        ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(base + 3).empty(); }));
        EXPECT_TRUE(rec->responsesFor(base + 2).empty());
        ASSERT_TRUE(passTime(0.2, [&] { return !rec->responsesFor(base + 2).empty(); }));
        EXPECT_TRUE(rec->responsesFor(base + 1).empty());
        ASSERT_TRUE(passTime(0.8, [&] { return !rec->responsesFor(base + 1).empty(); }));
        for (int32_t id : {base + 1, base + 2}) {
            ASSERT_EQ(rec->responsesFor(id).size(), 1u) << id;
            EXPECT_EQ(rec->responsesFor(id)[0].code, im::kReqTimeout) << id;
        }
        ASSERT_EQ(rec->responsesFor(base + 3).size(), 1u);
        EXPECT_EQ(rec->responsesFor(base + 3)[0].code, im::kReqOk);
    }
}

TEST_F(ImLinkTest, RepliesOnTheNetworkThreadReachTheDelegateOnceEach) {
    presentSession();
    service.registerHandler("test.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
    reqClient->setDeliversOnNetworkThread(true);
    constexpr int kCount = 50;
    for (int i = 1; i <= kCount; ++i) reqClient->requestWithIdCmdData(i, "test.echo", json{{"n", i}}.dump());
    ASSERT_TRUE(waitFor([&] { return rec->responseCount() == kCount; }));
    for (int i = 1; i <= kCount; ++i) {
        auto r = rec->responsesFor(i);
        ASSERT_EQ(r.size(), 1u) << i;
        EXPECT_EQ(r[0].code, im::kReqOk);
    }
    EXPECT_FALSE(rec->anyOnThread(std::this_thread::get_id()));
    // A cancel from inside such a reply neither waits for itself nor deadlocks.
    std::atomic<bool> cancelled{false};
    struct Canceller : im::ReqClientDelegate {
        im::ReqClient* client = nullptr;
        std::atomic<bool>* done = nullptr;
        void onResponceCodeData(uint32_t id, uint32_t, const std::string&) override {
            client->cancel(static_cast<int32_t>(id));
            *done = true;
        }
    };
    auto canceller = std::make_shared<Canceller>();
    canceller->client = reqClient.get();
    canceller->done = &cancelled;
    reqClient->setDelegate(canceller);
    reqClient->requestWithIdCmdData(99, "test.echo", "{}");
    ASSERT_TRUE(waitFor([&] { return cancelled.load(); }));
}

}  // namespace
}  // namespace vs
