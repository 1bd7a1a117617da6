// Request and web user agents, the web agent cache and the device names.
#include "KLLoginHelper.h"
#include "KLUdpConfig.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "net/WebViewUserAgent.h"
#include "support/TestSupport.h"

namespace {

// Fixture: SetUp pins the system user agent that hidden web views report, so every expected web
// agent starts with known text. It also reads the device name and version once, because each
// expected agent embeds them. TearDown restores the system agent so later tests see the real one.
class LoginHelperTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        KLUdpConfig::configAppEnvironmentType(10, 0);
        net::HiddenWebView::setSystemUserAgent("SysUA/1.0 Mobile/15E148");
        device = KLLoginHelper::currentDeviceName();
        version = KLLoginHelper::currentVersion();
    }
    void TearDown() override {
        net::HiddenWebView::resetSystemUserAgent();
        vs::TestCase::TearDown();
    }

    // The tail the helper appends to a web agent. Session and uid are passed as text so empty
    // fields can be expected; for example, suffix("sid", "55") is "/PlinthUAID/translate/44/" +
    // device + "/sid/IOS/" + version + "/0/55".
    std::string suffix(const std::string& session, const std::string& uid) {
        return "/PlinthUAID/translate/44/" + device + "/" + session + "/IOS/" + version + "/0/" + uid;
    }

    // Builds the web agent; reports whether the completion ran inside the call.
    std::string build(int32_t uid, const std::string& session, bool* wasInline = nullptr) {
        // An optional, not a string, so "not called yet" stays apart from a completion that
        // delivered an empty agent.
        std::optional<std::string> result;
        KLLoginHelper::resetUseragentWithUidSession_idComplication(uid, session, [&](const std::string& ua) {
            EXPECT_TRUE(fnd::isMainThread());
            result = ua;
        });
        // Read before waiting: a result already present means the completion ran synchronously
        // inside the call, not later from the run loop.
        if (wasInline) *wasInline = result.has_value();
        // A timeout leaves the optional empty, so value_or returns "" and the caller's comparison
        // fails instead of throwing.
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or("");
    }

    std::string cached() {
        return fnd::UserDefaults::standard().stringForKey(kUserDefaultsKeyOfLoginUserAgentCache).value_or("");
    }

    std::string device, version;
};

TEST_F(LoginHelperTest, RequestAgentFields) {
    // Each tail is the middle of the expected request agent. A uid of 0 renders as an empty field,
    // so the uid text comes from the parallel uids array, matched by index. Unlike the web suffix,
    // the request agent has no leading slash and uses the PlinthReqUAID marker.
    struct Case { int32_t uid; const char* session; const char* tail; } cases[] = {
        {0, "", "//IOS/"},                // no interpreter: empty session and uid
        {123, "abc", "/abc/IOS/"},
        {-7, "s", "/s/IOS/"},
    };
    const char* uids[] = {"", "123", "-7"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(KLLoginHelper::resetReqUseragentWithUidSession_id(cases[i].uid, cases[i].session),
                  "PlinthReqUAID/translate/44/" + device + cases[i].tail + version + "/0/" + uids[i]);
    }
}

TEST_F(LoginHelperTest, DeviceNames) {
    // Known identifiers map to their names, and both simulator architectures map too. An unknown
    // identifier ("iPhone11,2") comes back unchanged, and the empty identifier gives an empty
    // name.
    struct Case { const char* id; const char* name; } cases[] = {
        {"iPhone10,4", "iPhone 8"}, {"iPhone10,6", "iPhone X"}, {"iPad4,5", "iPad Mini"},
        {"iPhone11,2", "iPhone11,2"}, {"i386", "iPhone Simulator"}, {"x86_64", "iPad Simulator"},
        {"iPhone8,4", "iPhone SE"}, {"iPod5,1", "iPod Touch"}, {"iPad2,5", "iPad Mini"}, {"iPad3,6", "iPad 4"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KLLoginHelper::deviceNameForIdentifier(c.id), c.name) << c.id;
    EXPECT_FALSE(KLLoginHelper::currentDeviceName().empty());
}

TEST_F(LoginHelperTest, WebAgentFromHiddenWebViewIsCachedAndRegistered) {
    // Starts true so the test shows that build set it to false.
    bool wasInline = true;
    std::string ua = build(55, "sid", &wasInline);
    // With nothing cached, the agent comes from the hidden web view and the completion arrives
    // later.
    EXPECT_FALSE(wasInline);
    EXPECT_EQ(ua, "SysUA/1.0 Mobile/15E148" + suffix("sid", "55"));
    EXPECT_EQ(cached(), ua);
    EXPECT_EQ(net::HiddenWebView::defaultUserAgent(), ua);  // every web view now sends it
}

TEST_F(LoginHelperTest, CachedAgentAnswersAtOnceWithTheNewSuffix) {
    // The cached agent carries the marker and an old suffix. The helper keeps only the part before
    // the marker ("Base/2") and appends the new suffix without waiting for a web view.
    fnd::UserDefaults::standard().setString(kUserDefaultsKeyOfLoginUserAgentCache,
                                            "Base/2" + suffix("old", "1"));
    bool wasInline = false;
    std::string ua = build(2, "new", &wasInline);
    EXPECT_TRUE(wasInline);
    EXPECT_EQ(ua, "Base/2" + suffix("new", "2"));
    EXPECT_EQ(cached(), ua);
}

TEST_F(LoginHelperTest, CacheWithoutMarkerIsRebuilt) {
    // Cached text without the "/PlinthUAID" marker is not reused. The agent is rebuilt from the
    // web view, asynchronously.
    fnd::UserDefaults::standard().setString(kUserDefaultsKeyOfLoginUserAgentCache, "Stale agent");
    bool wasInline = true;
    EXPECT_EQ(build(3, "s", &wasInline), "SysUA/1.0 Mobile/15E148" + suffix("s", "3"));
    EXPECT_FALSE(wasInline);
}

TEST_F(LoginHelperTest, SystemAgentWithEarlierSuffixIsCutAtMarker) {
    // The system agent already holds one full suffix plus a second marker. The result is cut at
    // the first marker, so "Sys/9" + old suffix + "/PlinthUAID/x" becomes "Sys/9" + the new
    // suffix.
    net::HiddenWebView::setSystemUserAgent("Sys/9" + suffix("old", "8") + "/PlinthUAID/x");
    EXPECT_EQ(build(4, "s"), "Sys/9" + suffix("s", "4"));
}

TEST_F(LoginHelperTest, RebuildAfterSignOutDoesNotGrow) {
    // After the cache is cleared, the second build must cut the suffix out of the registered agent
    // rather than append a second one, so both results match.
    std::string first = build(5, "a");
    KLLoginHelper::clearUseragentCache();
    EXPECT_EQ(cached(), "");
    // The registered agent (with its suffix) is what a new web view now reports.
    std::string second = build(5, "a");
    EXPECT_EQ(second, first);
}

TEST_F(LoginHelperTest, EmptySystemAgentStillCompletes) {
    // An empty system agent still completes and yields the bare suffix. Uid 0 and the empty
    // session give empty fields.
    net::HiddenWebView::setSystemUserAgent("");
    EXPECT_EQ(build(0, ""), suffix("", ""));
}

}  // namespace
