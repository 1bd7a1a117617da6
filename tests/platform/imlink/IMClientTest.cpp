/*
 * Tests IMClient's sign-in life cycle against the local service of the ImLinkTest fixture: logins
 * and refusals, kicks, logout outcomes, reconnects after dropped or silent links, pushes and their
 * acknowledgements across reconnects and service restarts, presence reports, log lines and changes
 * of the service address. Tests drive the link through imClient and reqClient. They then wait on
 * the states, responses and pushes gathered by the fixture's recorder and compare them with what
 * the service saw. Most checks count reports rather than just wait for one, so an extra or
 * repeated state fails a test.
 */
#include <thread>

#include "ImLinkFixture.h"

namespace vs {
namespace {

TEST_F(ImLinkTest, LoginReportsSignedInOnTheLibraryThreadAfterSendingSettings) {
    svc::User u = signIn();
    EXPECT_EQ(rec->stateList(), std::vector<uint32_t>{im::kNetStatSignedIn});
    // No callback ran on the test thread.
    EXPECT_FALSE(rec->anyOnThread(std::this_thread::get_id()));

    auto logins = service.logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].accepted);
    EXPECT_EQ(logins[0].uid, u.uid);
    // The service keeps the fields of the login record, and the test expects projectid "44" among
    // them.
    EXPECT_EQ(logins[0].record["projectid"], "44");
    // uid, cookie and user agent set before login reach the service ahead of the login.
    EXPECT_EQ(logins[0].cookie, "session_id=" + u.session);
    EXPECT_NE(logins[0].userAgent.find(std::to_string(u.uid)), std::string::npos);
    EXPECT_TRUE(service.isSignedIn(u.uid));
}

struct RefusalCase {
    const char* name;
    uint32_t refuseWith;  // 0: the service checks the session
    // When true, the login carries "not-the-session" in place of the user's session.
    bool wrongSession;
    uint32_t expected;
};

class LoginRefusalTest : public ImLinkTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusalTest, ReportsTheRefusalAndDoesNotSignInAgainAfterAReconnect) {
    const RefusalCase& c = GetParam();
    // The refusal code the service answers with; 0 lets it check the session instead.
    service.refuseLogins(c.refuseWith);
    svc::User u = service.users().front();
    imClient->login(loginJson(u, c.wrongSession ? "not-the-session" : u.session));
    // Exactly one report of the expected state.
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(c.expected) == 1; }));

    // A refused session is not retried on the next connection.
    service.refuseLogins(0);
    service.dropConnections();
    // Request 1 needs a link, so its answer shows the link came back after the drop.
    reqClient->requestWithIdCmdData(1, "test.probe", "");  // brings the link back
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(1).empty(); }));
    EXPECT_EQ(service.logins().size(), 1u);
    // No second login and no further state after the reconnect.
    EXPECT_EQ(rec->stateList(), std::vector<uint32_t>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(States, LoginRefusalTest,
                         ::testing::Values(RefusalCase{"VersionTooLow", 6, false, im::kNetStatVersionTooLow},
                                           RefusalCase{"TakenOver", 2, false, im::kNetStatOtherLogin},
                                           RefusalCase{"WrongSession", 0, true, im::kNetStatOtherLogin}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImLinkTest, KickReportsStateTwo) {
    svc::User u = signIn();
    service.kick(u.uid);
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatOtherLogin) == 1; }));
    EXPECT_FALSE(service.isSignedIn(u.uid));

    service.sendOtherLogin(u.uid);  // not signed in any more: nothing arrives
    signIn();
    // This second push reaches rec->otherLogins, and a count of exactly 1 shows the first one
    // never arrived.
    service.sendOtherLogin(u.uid);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lk(rec->m);
        return rec->otherLogins.size() == 1;
    }));
}

TEST_F(ImLinkTest, LogoutOutcomes) {
    svc::User u = signIn();
    // A failed logout leaves the session signed in with the service.
    service.setLogoutFails(true);
    imClient->logout();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatLogoutFailed) == 1; }));
    EXPECT_TRUE(service.isSignedIn(u.uid));

    service.setLogoutFails(false);
    imClient->logout();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedOut) == 1; }));
    EXPECT_FALSE(service.isSignedIn(u.uid));

    // Signed out: a lost link is no outage and brings no re-login.
    service.dropConnections();
    // Waiting until the service holds no connection makes the probe travel on a fresh link.
    ASSERT_TRUE(waitFor([&] { return service.connectionCount() == 0; }));
    reqClient->requestWithIdCmdData(5, "test.probe", "");
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(5).empty(); }));
    // The drop brought no Timeout state and no second login.
    EXPECT_EQ(rec->stateCount(im::kNetStatTimeout), 0u);
    EXPECT_EQ(service.logins().size(), 1u);
}

TEST_F(ImLinkTest, LogoutWithoutAnAnswerOrALinkFails) {
    // Never connected: nothing to sign out of.
    imClient->logout();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatLogoutFailed) == 1; }));

    // Connected, but the link dies before the answer.
    signIn();
    service.dropConnections();
    imClient->logout();
    // Two counts the failure from the never-connected logout as well.
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatLogoutFailed) == 2; }));
    EXPECT_EQ(rec->stateCount(im::kNetStatSignedOut), 0u);
}

TEST_F(ImLinkTest, DroppedLinkReportsOneTimeoutThenSignsInAgain) {
    svc::User u = signIn();
    // The service holds back replies to test.slow, so request 7 stays outstanding.
    service.withholdInterface("test.slow", true);
    reqClient->requestWithIdCmdData(7, "test.slow", "{}");
    // The request has reached the service before the drop, so it is truly in flight when the link
    // falls.
    ASSERT_TRUE(waitFor([&] { return service.requestCount("test.slow") == 1; }));

    service.dropConnections();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 2; }));
    EXPECT_EQ(rec->stateList(),
              (std::vector<uint32_t>{im::kNetStatSignedIn, im::kNetStatTimeout, im::kNetStatSignedIn}));
    EXPECT_EQ(service.logins().size(), 2u);
    EXPECT_TRUE(service.isSignedIn(u.uid));

    // The request that was out when the link fell gets one failure, not a time-out later.
    auto r = rec->responsesFor(7);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, im::kReqLinkLost);
}

TEST_F(ImLinkTest, ServiceAwayForSeveralRetriesIsOneOutage) {
    std::mutex m;
    int failedAttempts = 0;
    // Each log line containing "cannot reach" is counted as a failed connection attempt.
    im::IMClient::setLogSink([&](uint64_t, const std::string& line) {
        std::lock_guard<std::mutex> lk(m);
        if (line.find("cannot reach") != std::string::npos) ++failedAttempts;
    });
    signIn();
    im::ConfigApi::setServiceUrl("ws://127.0.0.1:1/im");  // nothing listens there
    service.dropConnections();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lk(m);
        return failedAttempts >= 3;
    }));
    im::ConfigApi::setServiceUrl(service.imUrl());
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 2; }));
    // Several failed attempts still give a single Timeout.
    EXPECT_EQ(rec->stateCount(im::kNetStatTimeout), 1u);
}

TEST_F(ImLinkTest, SilentLinkIsDetectedByKeepAlive) {
    signIn();
    // With pings unanswered, the keepAlive ping goes without a reply and the link reports Timeout.
    service.setAnswerPings(false);
    reqClient->keepAlive();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatTimeout) == 1; }));
    service.setAnswerPings(true);
    // Once pings are answered again, the link signs in a second time on its own.
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 2; }));
}

TEST_F(ImLinkTest, PushResentAfterReconnectReachesTheAppOnce) {
    svc::User u = signIn();
    service.setIgnoreAcks(true);  // the acknowledgement is "lost": the service keeps the push
    // The returned id lets pushSendCount show how often the service sent this push.
    uint64_t first = service.pushToUid(u.uid, R"({"code":5,"guid":"a"})");
    ASSERT_TRUE(waitFor([&] { return rec->messageList().size() == 1; }));
    ASSERT_EQ(service.pendingPushCount(u.uid), 1u);

    service.dropConnections();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 2; }));
    // The service sends the repeat right after sign-in, so it comes before any later push.
    service.pushToUid(u.uid, R"({"code":5,"guid":"b"})");
    ASSERT_TRUE(waitFor([&] { return rec->messageList().size() >= 2; }));
    EXPECT_EQ(service.pushSendCount(first), 2u);
    EXPECT_EQ(rec->messageList(), (std::vector<std::string>{R"({"code":5,"guid":"a"})", R"({"code":5,"guid":"b"})"}));

    service.setIgnoreAcks(false);
    service.dropConnections();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 3; }));
    // With acks honoured again, the third sign-in's acknowledgement clears the push.
    ASSERT_TRUE(waitFor([&] { return service.pendingPushCount(u.uid) == 0; }));  // acknowledged at last
    // Still two: the third sign-in delivered nothing more to the app.
    EXPECT_EQ(rec->messageList().size(), 2u);
}

TEST_F(ImLinkTest, PushQueuedWhileSignedOutArrivesAtSignIn) {
    svc::User u = service.users().front();
    service.pushToUid(u.uid, "early");
    signIn();
    ASSERT_TRUE(waitFor([&] { return rec->messageList().size() == 1; }));
    EXPECT_EQ(rec->messageList()[0], "early");
}

// The service forgets a push only once the app says it has dealt with it; until then the
// push comes again at the next sign-in of the same account, and never to another.
TEST_F(ImLinkTest, PushStaysWithTheServiceUntilTheAppAcknowledgesIt) {
    svc::User a = signIn();
    // The recorder keeps acks in heldAcks rather than acknowledging, so the push stays pending.
    rec->holdAcks = true;
    service.pushToUid(a.uid, "first");
    ASSERT_TRUE(waitFor([&] { return rec->messageList().size() == 1; }));
    EXPECT_EQ(service.pendingPushCount(a.uid), 1u);

    auto signInAs = [&](const svc::User& u) {
        imClient->logout();
        ASSERT_TRUE(waitFor([&] { return rec->stateList().back() == im::kNetStatSignedOut; }));
        im::ConfigApi::setUid(u.uid);
        im::ConfigApi::setCookie("session_id=" + u.session);
        imClient->login(loginJson(u, u.session));
        ASSERT_TRUE(waitFor([&] { return rec->stateList().back() == im::kNetStatSignedIn; }));
        // A reply comes after anything the sign-in sent on the same link.
        static int32_t probe = 0;
        const int32_t id = ++probe;
        reqClient->requestWithIdCmdData(id, "test.probe", "");
        ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(id).empty(); }));
    };
    signInAs(service.users()[1]);
    EXPECT_EQ(rec->messageList().size(), 1u);  // not for another interpreter

    signInAs(a);
    // After signing out and back in as a, the unacknowledged push comes a second time.
    ASSERT_EQ(rec->messageList(), (std::vector<std::string>{"first", "first"}));
    std::vector<im::PushAck> held;
    {
        std::lock_guard<std::mutex> lk(rec->m);
        held.swap(rec->heldAcks);
    }
    // One held ack per delivery; calling both clears the pending push.
    ASSERT_EQ(held.size(), 2u);
    for (auto& ack : held) ack();
    ASSERT_TRUE(waitFor([&] { return service.pendingPushCount(a.uid) == 0; }));
}

// A push the app has not acknowledged outlives the service process: the next run on the
// same data folder offers it once at the next sign-in, and what was acknowledged never
// comes again.
TEST_F(ImLinkTest, UnacknowledgedPushesOutliveAServiceRestartAndComeOnceEach) {
    svc::LocalService::Options o;
    // All three service instances share this data folder.
    o.dataDir = tempDir("vs-push-kept");
    auto signInTo = [&](svc::LocalService& s) {
        svc::User u = s.users().front();
        im::ConfigApi::setServiceUrl(s.imUrl());
        im::ConfigApi::setUid(u.uid);
        im::ConfigApi::setCookie("session_id=" + u.session);
        // Comparing with the count taken before works for every call, however many sign-ins came
        // earlier.
        const size_t before = rec->stateCount(im::kNetStatSignedIn);
        imClient->login(loginJson(u, u.session));
        EXPECT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) > before; }));
        return u;
    };
    auto probe = [&] {
        // A reply comes after anything the sign-in sent on the same link.
        static int32_t id = 100;
        reqClient->requestWithIdCmdData(++id, "test.probe", "");
        EXPECT_TRUE(waitFor([&] { return !rec->responsesFor(id).empty(); }));
    };
    uint64_t uid = 0;
    {
        svc::LocalService first(o);
        ASSERT_TRUE(first.start());
        uid = first.users().front().uid;
        // All three pushes are queued before the sign-in and arrive with it.
        first.pushToUid(uid, "acked");
        first.pushToUid(uid, "kept-1");
        first.pushToUid(uid, "kept-2");
        rec->holdAcks = true;
        signInTo(first);
        ASSERT_TRUE(waitFor([&] { return rec->messageList().size() == 3; }));
        std::vector<im::PushAck> held;
        {
            std::lock_guard<std::mutex> lk(rec->m);
            held.swap(rec->heldAcks);
        }
        ASSERT_EQ(held.size(), 3u);
        held[0]();  // only the first is dealt with before the service goes away
        // Two remain pending after the first ack.
        ASSERT_TRUE(waitFor([&] { return first.pendingPushCount(uid) == 2; }));
        imClient->logout();
        ASSERT_TRUE(waitFor([&] { return rec->stateList().back() == im::kNetStatSignedOut; }));
        first.stop();
    }
    // From here the recorder acknowledges at once.
    rec->holdAcks = false;
    {
        svc::LocalService second(o);
        ASSERT_TRUE(second.start());
        // The two unacknowledged pushes were read back from the data folder.
        EXPECT_EQ(second.pendingPushCount(uid), 2u);
        signInTo(second);
        probe();
        EXPECT_EQ(rec->messageList(),
                  (std::vector<std::string>{"acked", "kept-1", "kept-2", "kept-1", "kept-2"}));
        ASSERT_TRUE(waitFor([&] { return second.pendingPushCount(uid) == 0; }));
        imClient->logout();
        ASSERT_TRUE(waitFor([&] { return rec->stateList().back() == im::kNetStatSignedOut; }));
        // An in-process restart on the data folder brings back nothing acknowledged.
        second.restart();
        EXPECT_EQ(second.pendingPushCount(uid), 0u);
        second.stop();
    }
    svc::LocalService third(o);
    ASSERT_TRUE(third.start());
    EXPECT_EQ(third.pendingPushCount(uid), 0u);
    signInTo(third);
    probe();
    EXPECT_EQ(rec->messageList().size(), 5u);
    // Points the link back at the fixture's own service.
    im::ConfigApi::setServiceUrl(service.imUrl());
}

TEST_F(ImLinkTest, BackgroundAndForegroundAreReportedAndForegroundRevivesTheLink) {
    signIn();
    imClient->enterBackground();
    ASSERT_TRUE(waitFor([&] {
        auto p = service.presenceReports();
        return !p.empty() && p.back() == "background";
    }));
    imClient->enterForeground();
    ASSERT_TRUE(waitFor([&] {
        auto p = service.presenceReports();
        // The list is not empty here, since "background" was already seen.
        return p.back() == "foreground";
    }));

    // With a long backoff ahead, coming to the foreground reconnects at once.
    auto t = im::ConfigApi::tuning();
    // Both delays are 60, so no automatic reconnect comes within the wait below.
    t.reconnectInitialDelay = 60;
    t.reconnectMaxDelay = 60;
    im::ConfigApi::setTuning(t);
    service.dropConnections();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatTimeout) == 1; }));
    // Coming to the foreground reconnects without waiting out the backoff.
    imClient->enterForeground();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 2; }));
}

TEST_F(ImLinkTest, LogLinesCarryNoSecrets) {
    std::mutex m;
    std::vector<std::string> lines;
    im::IMClient::setLogSink([&](uint64_t, const std::string& line) {
        std::lock_guard<std::mutex> lk(m);
        lines.push_back(line);
    });
    svc::User u = signIn();
    // The echo returns the request's params, so the request texts also pass through the reply.
    service.registerHandler("test.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
    reqClient->requestWithIdCmdData(9, "test.echo", R"({"mobile":"13912345678","code":"482913"})");
    service.pushToUid(u.uid, R"({"text":"private words"})");
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(9).empty() && rec->messageList().size() == 1; }));
    service.dropConnections();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 2; }));
    imClient->logout();
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedOut) == 1; }));

    std::lock_guard<std::mutex> lk(m);
    ASSERT_FALSE(lines.empty());
    // Every log line of the run is checked for the session, the request's texts, the push text and
    // one more string.
    for (const std::string& line : lines) {
        for (const std::string& secret : {u.session, std::string("13912345678"), std::string("482913"),
                                         std::string("private words"), std::string("iPhone X")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

// A service that starts beside the app: a sign-in asked for while its address is still
// coming waits for that address, and never goes to the one set before.
TEST_F(ImLinkTest, ASignInWaitsForAServiceAddressThatIsComing) {
    // Marks the address as coming before the login is asked for.
    im::ConfigApi::setServiceUrlPending();
    const svc::User u = service.users().front();
    im::ConfigApi::setUid(u.uid);
    im::ConfigApi::setCookie("session_id=" + u.session);
    imClient->login(loginJson(u, u.session));
    svc::LocalService later;
    later.addUser(u);
    const bool started = later.start();
    im::ConfigApi::setServiceUrl(started ? later.imUrl() : service.imUrl());  // never left waiting
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == 1; }));
    EXPECT_TRUE(later.isSignedIn(u.uid));
    // The address set before was never used for a login.
    EXPECT_TRUE(service.logins().empty());
    // Releases the clients while later still exists.
    imClient.reset();
    reqClient.reset();
}

TEST_F(ImLinkTest, ANewServiceAddressIsUsedByTheLiveLink) {
    signIn();
    svc::LocalService other;
    ASSERT_TRUE(other.start());
    auto u = service.users().front();
    other.addUser(u);
    // Changes the address while the link to the fixture's service is live.
    im::ConfigApi::setServiceUrl(other.imUrl());
    reqClient->requestWithIdCmdData(3, "test.where", "");
    ASSERT_TRUE(waitFor([&] { return !rec->responsesFor(3).empty(); }));
    EXPECT_EQ(other.requestCount("test.where"), 1u);
    EXPECT_EQ(service.requestCount("test.where"), 0u);
    // The link also signs in on the new service without another login call.
    ASSERT_TRUE(waitFor([&] { return other.isSignedIn(u.uid); }));
    imClient.reset();
    reqClient.reset();
}

}  // namespace
}  // namespace vs
