// The IM client wrapper against the local service: the login record, the states and
// their notifications in order and on the right thread, pushes, and app-state reports.
#include <atomic>
#include <thread>

#include "KLIMClientManager.h"
#include "KLLoginHelper.h"
#include "KLUdpConfig.h"
#include "UdpTestSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"

namespace {

using vstest::EventLog;
using vstest::threadTag;

// Appends one entry per callback to the shared log, tagged with the thread it ran on, so tests
// check both order and thread; each callback returns true.
class RecordingIMDelegate : public KLIMClientCallbackDelegate {
public:
    explicit RecordingIMDelegate(EventLog& log) : log_(log) {}
    bool imClientDidOutputLog(const std::string& line) override {
        log_.add("log:" + line + "@" + threadTag());
        return true;
    }
    bool imClientDidOk() override {
        log_.add("ok@" + threadTag());
        return true;
    }
    bool imClientDidTimeout() override {
        log_.add("timeout@" + threadTag());
        return true;
    }
    bool imClientDidLoginOut() override {
        log_.add("loginout@" + threadTag());
        return true;
    }
    bool imClientDidReceiveMessage(const std::string& message, const im::PushAck& ack) override {
        log_.add("message:" + message + "@" + threadTag());
        // The acknowledgement may be empty and is called only when set.
        if (ack) ack();
        return true;
    }

private:
    EventLog& log_;
};

// Each posting of these names becomes a "notif:" entry in the log.
const char* const kNotifications[] = {
    KLUserDidUDPLoginSuccessNotification, KLIMClientNetworkEnableNotification,
    KLUserDidUDPExistSuccessNotification, KLUserDidUDPExistFailNotification,
    KLUserDidExistForReqErrorNotification,
};

class IMClientManagerTest : public vstest::ServiceTest {
protected:
    void SetUp() override {
        vstest::ServiceTest::SetUp();
        // The user is registered before the manager exists, so a login with kUid and kSession can
        // be accepted.
        service->addUser({kUid, kSession, "13800000000", "tester", ""});
        manager = KLIMClientManager::create();
        delegate = std::make_shared<RecordingIMDelegate>(log);
        manager->setCallbackDelegate(delegate);
        // The tokens are kept in the fixture so the observers stay registered for the whole test.
        for (const char* name : kNotifications) {
            tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const fnd::Notification& n) {
                    // The object, when present, is taken to be a std::string and appended after a
                    // colon, e.g. "notif:<name>:<title>@main"; static_pointer_cast does not check
                    // its type.
                    std::string object = n.object ? ":" + *std::static_pointer_cast<std::string>(n.object) : "";
                    log.add(std::string("notif:") + name + object + "@" + threadTag());
                }));
        }
    }
    void TearDown() override {
        // The manager is released first, then the library's uid and cookie are cleared, so the
        // next test starts anonymous.
        manager.reset();
        KLUdpConfig::setupUid(0);
        KLUdpConfig::setupCookie("");
        vstest::ServiceTest::TearDown();
    }

    // The events other than log lines, in order.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        // rfind with position 0 is a prefix test, so every entry except log lines is kept.
        for (auto& e : log.all()) if (e.rfind("log:", 0) != 0) out.push_back(e);
        return out;
    }

    void signIn() {
        manager->loginWithUidSessionId(kUid, kSession);
        // The network-enable notification is the last of the sign-in events, so after this wait
        // the whole sign-in has been reported.
        ASSERT_TRUE(waitFor([&] { return log.count("notif:KLIMClientNetworkEnableNotification@main") == 1; }));
    }

    static constexpr int32_t kUid = 4242;
    static constexpr const char* kSession = "sess-4242";
    EventLog log;
    std::shared_ptr<KLIMClientManager> manager;
    std::shared_ptr<RecordingIMDelegate> delegate;
    std::vector<fnd::ObserverToken> tokens;
};

TEST_F(IMClientManagerTest, SignInSendsRecordCookieAndAgentThenReportsInOrderOnMain) {
    // A push token stored before sign-in must show up in the record's push object.
    fnd::UserDefaults::standard().setString(KLUserDefaultsKeyOfRemoteNotiToken, "0a1b2c");
    signIn();
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "ok@main",
                            "notif:KLUserDidUDPLoginSuccessNotification@main",
                            "notif:KLIMClientNetworkEnableNotification@main",
                        }));
    // The login callback's state-0 log line comes from the library's thread, not from main.
    EXPECT_EQ(log.count("log:😃😃😃😃😃😃😃😃😃😃😃😃登录回调=0@other"), 1u);

    auto logins = service->logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].accepted);
    // The record carries uid, device id, session token, push token with type apns, and project id
    // 44.
    EXPECT_EQ(logins[0].record, fnd::Json({
                                    {"uid", kUid},
                                    {"deviceid", KLIMClientManager::deviceIdentifier()},
                                    {"token", kSession},
                                    {"push", {{"token", "0a1b2c"}, {"type", "apns"}}},
                                    {"projectid", "44"},
                                }));
    // The session travels as a session_id cookie and in the user agent built by the login helper.
    EXPECT_EQ(logins[0].cookie, std::string("session_id=") + kSession);
    EXPECT_EQ(logins[0].userAgent, KLLoginHelper::resetReqUseragentWithUidSession_id(kUid, kSession));
    EXPECT_EQ(im::ConfigApi::uid(), static_cast<uint64_t>(kUid));
}

TEST_F(IMClientManagerTest, LoginTextLeavesOutMissingValues) {
    // An empty session leaves out the token key, and the push object keeps only its type.
    auto record = fnd::parseJson(KLIMClientManager::loginText(0, ""));
    EXPECT_EQ(record, fnd::Json({
                          {"uid", 0},
                          {"deviceid", KLIMClientManager::deviceIdentifier()},
                          {"push", {{"type", "apns"}}},
                          {"projectid", "44"},
                      }));
    // A newline shows the text is pretty-printed.
    EXPECT_NE(KLIMClientManager::loginText(1, "s").find('\n'), std::string::npos);  // pretty-printed
}

TEST_F(IMClientManagerTest, SignOutReportsThenClearsLibrarySettingsAndAgents) {
    signIn();
    // The cached agent is set after sign-in, so the test can see logout remove it.
    fnd::UserDefaults::standard().setString(kUserDefaultsKeyOfLoginUserAgentCache, "X/PlinthUAID/y");
    manager->logout();
    EXPECT_EQ(im::ConfigApi::uid(), 0u);
    EXPECT_EQ(im::ConfigApi::cookie(), "");
    // Anonymous again: the signed-out session must not travel with later requests.
    EXPECT_EQ(im::ConfigApi::userAgent(), KLLoginHelper::resetReqUseragentWithUidSession_id(0, ""));
    EXPECT_FALSE(fnd::UserDefaults::standard().stringForKey(kUserDefaultsKeyOfLoginUserAgentCache).has_value());

    // The delegate hears loginout first, then the success notification closes the sequence.
    ASSERT_TRUE(waitFor([&] { return log.count("notif:KLUserDidUDPExistSuccessNotification@main") == 1; }));
    auto e = events();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[e.size() - 2], "loginout@main");
    EXPECT_EQ(e.back(), "notif:KLUserDidUDPExistSuccessNotification@main");
}

TEST_F(IMClientManagerTest, FailedSignOutPostsFailure) {
    signIn();
    // A refused logout posts the failure notification and never tells the delegate loginout.
    service->setLogoutFails(true);
    manager->logout();
    ASSERT_TRUE(waitFor([&] { return log.count("notif:KLUserDidUDPExistFailNotification@main") == 1; }));
    EXPECT_EQ(log.count("loginout@main"), 0u);
}

TEST_F(IMClientManagerTest, LostLinkTimesOutOnLibraryThread) {
    signIn();
    // A dropped link reports timeout from the library's thread and never on main.
    service->dropConnections();
    ASSERT_TRUE(waitFor([&] { return log.count("timeout@other") >= 1; }));
    EXPECT_EQ(log.count("timeout@main"), 0u);
}

TEST_F(IMClientManagerTest, KickedAndOtherLoginPostWithoutObject) {
    signIn();
    // Another login and a kick with reason 2 each post the same notification with no object, so
    // the count goes 1 then 2.
    service->sendOtherLogin(kUid);
    ASSERT_TRUE(waitFor([&] { return log.count("notif:KLUserDidExistForReqErrorNotification@main") == 1; }));
    service->kick(kUid, 2);
    ASSERT_TRUE(waitFor([&] { return log.count("notif:KLUserDidExistForReqErrorNotification@main") == 2; }));
}

TEST_F(IMClientManagerTest, VersionTooLowCarriesAlertTitle) {
    // A refusal with code 6 posts the notification with the alert title as its object, and ok is
    // never reported.
    service->refuseLogins(6);
    manager->loginWithUidSessionId(kUid, kSession);
    ASSERT_TRUE(waitFor([&] {
        return log.count("notif:KLUserDidExistForReqErrorNotification:版本过低，请升级后登陆@main") == 1;
    }));
    EXPECT_EQ(log.count("ok@main"), 0u);
}

TEST_F(IMClientManagerTest, PushedMessageStaysOnLibraryThread) {
    signIn();
    service->pushToUid(kUid, R"({"code":5,"content":"hi"})");
    // A push reaches the delegate on the library's thread, with its JSON unchanged.
    ASSERT_TRUE(waitFor([&] { return log.count(R"(message:{"code":5,"content":"hi"}@other)") == 1; }));
}

// The delegate owns the window. At quit the app detaches it and then lets go of it: a call
// that the link's thread is making to it (a lost link, a push, a log line) ends before the
// detach returns, so the app's own reference is the last and the window goes down on the
// app's thread, never on the link's.
TEST_F(IMClientManagerTest, DetachingWaitsForTheLinksCallsSoTheAppLetsGoLast) {
    // Each overridden callback blocks inside during, and the destructor records which thread freed
    // the object.
    struct Owner : KLIMClientCallbackDelegate {
        std::function<void()> during;
        std::thread::id* releasedOn = nullptr;
        // The comma operator runs during and then returns true.
        bool imClientDidTimeout() override { return during(), true; }
        bool imClientDidReceiveMessage(const std::string&, const im::PushAck&) override { return during(), true; }
        bool imClientDidOutputLog(const std::string&) override { return during(), true; }
        ~Owner() override { *releasedOn = std::this_thread::get_id(); }
    };
    // Three ways the link's thread enters the delegate: net state 1, a push, and net state 4.
    const std::pair<const char*, std::function<void(KLIMClientManager&)>> tells[] = {
        {"a lost link", [](KLIMClientManager& m) { m.onNetStat(1); }},
        {"a push", [](KLIMClientManager& m) { m.onMessage(R"({"code":5})", nullptr); }},
        {"a log line", [](KLIMClientManager& m) { m.onNetStat(4); }},
    };
    for (const auto& [name, tell] : tells) {
        SCOPED_TRACE(name);
        // Fresh flags for each case; the lambdas capture them by reference.
        std::thread::id releasedOn;
        std::atomic<bool> inCall{false}, letGo{false};
        auto owner = std::make_shared<Owner>();
        owner->releasedOn = &releasedOn;
        // The call holds on until the app has begun to detach.
        owner->during = [&] {
            inCall = true;
            while (!letGo) std::this_thread::yield();
        };
        manager->setCallbackDelegate(owner);
        // The link thread plays the library's call and spins until it has entered during.
        std::thread link([&] { tell(*manager); });
        while (!inCall) std::this_thread::yield();
        // Lets the call end once the delegate is detached, never before.
        std::thread opener([&] {
            while (manager->callbackDelegate()) std::this_thread::yield();
            letGo = true;
        });
        manager->detachDelegate();
        // If the link thread still held a reference, the destructor would run there and releasedOn
        // would name that thread.
        owner.reset();  // the app's reference: the last one
        EXPECT_EQ(releasedOn, std::this_thread::get_id());
        opener.join();
        link.join();
        // The delegate stays detached after both threads have ended.
        EXPECT_FALSE(manager->callbackDelegate());
    }
}

TEST_F(IMClientManagerTest, OtherStatesOnlyLog) {
    std::thread t([&] {
        // These states are not among those the earlier tests map to events.
        for (uint32_t s : {4u, 5u, 8u, 100u}) manager->onNetStat(s);
    });
    t.join();
    // Draining the main loop makes any event posted there visible before the check.
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(events().empty());
    for (const char* s : {"4", "5", "8", "100"}) {
        EXPECT_EQ(log.count(std::string("log:😃😃😃😃😃😃😃😃😃😃😃😃登录回调=") + s + "@other"), 1u);
    }
}

TEST_F(IMClientManagerTest, BackgroundAndTerminateBothPause) {
    signIn();
    // Counted first, because the link may have reported its start before the postings.
    const size_t before = service->presenceReports().size();  // the link may report its start
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Terminate is reported like background, giving background, foreground, background.
    center.post(ui::kApplicationDidEnterBackgroundNotification);
    center.post(ui::kApplicationWillEnterForegroundNotification);
    center.post(ui::kApplicationWillTerminateNotification);
    ASSERT_TRUE(waitFor([&] { return service->presenceReports().size() >= before + 3; }));
    auto reports = service->presenceReports();
    EXPECT_EQ(std::vector<std::string>(reports.begin() + before, reports.end()),
              (std::vector<std::string>{"background", "foreground", "background"}));
}

TEST_F(IMClientManagerTest, DelegateWithoutImplementationsIsSkipped) {
    // The base delegate adds nothing to the log, so sign-in still completes and only the two
    // notifications remain.
    auto bare = std::make_shared<KLIMClientCallbackDelegate>();
    manager->setCallbackDelegate(bare);
    signIn();
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "notif:KLUserDidUDPLoginSuccessNotification@main",
                            "notif:KLIMClientNetworkEnableNotification@main",
                        }));
}

}  // namespace
