// The web page stand-in: what it records of a load, the delegates' calls, observed values,
// user scripts in frames, the user agent, and the script bridge.
#include <gtest/gtest.h>

#include "Ui2Test.h"
#include "foundation/UserDefaults.h"
#include "net/WebViewUserAgent.h"
#include "graphics/TextLayout.h"
#include "ui/Snapshot.h"
#include "ui/WebScriptBridge.h"
#include "ui/WebView.h"

using ui2test::Ui2Test;

namespace {

// Implements both delegates and logs each call as text. `policy` answers decisions on the spot,
// defaulting to Allow. `deferred`, when set, takes the decision callback so the test can answer
// later. createWebView logs the request and returns `popup`, which stays empty unless a test fills
// it.
class Navigator : public ui::WebNavigationDelegate, public ui::WebUIDelegate {
public:
    std::vector<std::string> log;
    std::vector<ui::NavigationAction> actions;
    std::vector<ui::WebError> errors;
    std::function<ui::NavigationActionPolicy(const ui::NavigationAction&)> policy;
    std::function<void(std::function<void(ui::NavigationActionPolicy)>)> deferred;
    std::shared_ptr<ui::WebView> popup;

    void decidePolicyForNavigationAction(ui::WebView&, const ui::NavigationAction& a,
                                         std::function<void(ui::NavigationActionPolicy)> decide) override {
        actions.push_back(a);
        // The suffix names the target frame, or " none" when there is none, as for a new-window
        // link.
        log.push_back("decide " + a.request.url + (a.targetFrame ? (a.targetFrame->isMainFrame ? " main" : " sub") : " none"));
        if (deferred) {
            deferred(std::move(decide));
            return;
        }
        decide(policy ? policy(a) : ui::NavigationActionPolicy::Allow);
    }
    void didStartProvisionalNavigation(ui::WebView&, uint64_t n) override { log.push_back("start " + std::to_string(n)); }
    void didCommitNavigation(ui::WebView&, uint64_t n) override { log.push_back("commit " + std::to_string(n)); }
    void didFinishNavigation(ui::WebView&, uint64_t n) override { log.push_back("finish " + std::to_string(n)); }
    void didFailProvisionalNavigation(ui::WebView&, uint64_t n, const ui::WebError& e) override {
        log.push_back("failProvisional " + std::to_string(n));
        errors.push_back(e);
    }
    void didFailNavigation(ui::WebView&, uint64_t n, const ui::WebError& e) override {
        log.push_back("fail " + std::to_string(n));
        errors.push_back(e);
    }
    std::shared_ptr<ui::WebView> createWebView(ui::WebView&, const ui::WebViewConfiguration&, const ui::NavigationAction& a,
                                               const ui::WindowFeatures&) override {
        log.push_back("create " + a.request.url);
        return popup;
    }
};

using Log = std::vector<std::string>;

// Builds a request with only its URL filled in.
net::HttpRequest requestFor(const std::string& url) {
    net::HttpRequest r;
    r.url = url;
    return r;
}

}  // namespace

class WebViewTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        // Set before the view is created, so navigator.userAgent falls back to this value;
        // TearDown resets it.
        net::HiddenWebView::setSystemUserAgent("SystemAgent/1.0");
        ui::WebViewConfiguration config;
        config.allowsInlineMediaPlayback = true;
        // A document-start script for every frame, since its last argument is false. The end
        // script in the next line is marked main-frame-only.
        config.userContentController->addUserScript({"document.cookie='kl_plinth_login_sid=s123';",
                                                     ui::UserScriptInjectionTime::AtDocumentStart, false});
        config.userContentController->addUserScript({"console.log('end')", ui::UserScriptInjectionTime::AtDocumentEnd, true});
        web = std::make_shared<ui::WebView>(gfx::Rect{0, 88, 375, 724}, config);
        nav = std::make_shared<Navigator>();
        web->setNavigationDelegate(nav);
        web->setUIDelegate(nav);
        show(web);
    }
    void TearDown() override {
        net::HiddenWebView::resetSystemUserAgent();
        Ui2Test::TearDown();
    }
    std::shared_ptr<ui::WebView> web;
    std::shared_ptr<Navigator> nav;
};

TEST_F(WebViewTest, RecordsTheLoadAndPlaysANavigation) {
    std::vector<std::string> seen;
    web->addObserver(ui::WebView::kEstimatedProgressKey, [&](ui::WebView& w, const std::string& k) {
        // Progress is cut to three characters, so 0.5 reads "0.5".
        seen.push_back(k + "=" + std::to_string(w.estimatedProgress()).substr(0, 3));
    });
    web->addObserver(ui::WebView::kTitleKey, [&](ui::WebView& w, const std::string& k) { seen.push_back(k + "=" + w.title()); });
    web->setCustomUserAgent("Vesparin/2.0 uid/7");

    auto request = requestFor("https://h5.example.com/agreement");
    request.setHeader("Cookie", "kl_plinth_login_sid=s123");
    // The first load gets id 1. It asks the policy for the main frame and starts at once, before
    // returning.
    uint64_t id = web->load(request);
    EXPECT_EQ(id, 1u);
    ASSERT_EQ(web->loadRecords().size(), 1u);
    EXPECT_EQ(web->loadRecords()[0].request.header("cookie"), "kl_plinth_login_sid=s123");
    EXPECT_EQ(web->loadRecords()[0].userAgent, "Vesparin/2.0 uid/7");
    EXPECT_EQ(nav->log, (Log{"decide https://h5.example.com/agreement main", "start 1"}));
    EXPECT_TRUE(web->isLoading());
    EXPECT_EQ(web->url(), "https://h5.example.com/agreement");

    web->simulateProgress(0.5);
    web->simulateCommit();
    web->simulateTitle("用户协议");
    web->simulateFinish();
    EXPECT_EQ(nav->log, (Log{"decide https://h5.example.com/agreement main", "start 1", "commit 1", "finish 1"}));
    // The load itself reports 0.1. Then come the simulated 0.5 and title, and finishing reports
    // 1.0.
    EXPECT_EQ(seen, (Log{"estimatedProgress=0.1", "estimatedProgress=0.5", "title=用户协议", "estimatedProgress=1.0"}));
    EXPECT_FALSE(web->isLoading());

    // Document-start scripts run in the main frame at the commit, and in every frame that
    // is not main-frame-only; the end script only in the main frame.
    web->simulateSubframeLoad("https://ads.example.com/frame");
    // The subframe gets only the start script because the end script is main-frame-only: three
    // injections in all. The cookie the start script sets is then seen by both the main document
    // and the frame.
    ASSERT_EQ(web->injectedScripts().size(), 3u);
    EXPECT_EQ(web->injectedScripts()[0].time, ui::UserScriptInjectionTime::AtDocumentStart);
    EXPECT_TRUE(web->injectedScripts()[0].mainFrame);
    EXPECT_EQ(web->injectedScripts()[1].time, ui::UserScriptInjectionTime::AtDocumentEnd);
    EXPECT_FALSE(web->injectedScripts()[2].mainFrame);
    EXPECT_EQ(web->documentCookie(), "kl_plinth_login_sid=s123");
    EXPECT_EQ(web->documentCookie("https://ads.example.com/frame"), "kl_plinth_login_sid=s123");
}

TEST_F(WebViewTest, PolicyDecidesWithTheTargetFrame) {
    // "tel" links are refused, new-window links are loaded in the same view, as the web
    // page controller decides.
    nav->policy = [this](const ui::NavigationAction& a) {
        // "tel:" links are cancelled. A request with no target frame is loaded into this view
        // while the original action is still allowed.
        if (a.request.url.rfind("tel:", 0) == 0) return ui::NavigationActionPolicy::Cancel;
        if (!a.targetFrame) web->load(a.request);
        return ui::NavigationActionPolicy::Allow;
    };
    web->load(requestFor("https://h5.example.com/help"));
    web->simulateFinish();
    nav->log.clear();
    web->simulateLinkActivated("tel:4001234567");
    // A cancelled link starts nothing and leaves the URL unchanged.
    EXPECT_EQ(nav->log, (Log{"decide tel:4001234567 main"}));
    EXPECT_EQ(web->url(), "https://h5.example.com/help");
    EXPECT_EQ(nav->actions.back().navigationType, ui::NavigationType::LinkActivated);

    nav->log.clear();
    web->simulateLinkActivated("https://h5.example.com/rank", ui::WebView::LinkTarget::NewWindow);
    // The new-window action is decided with no frame. The policy's own load then decides for the
    // main frame and starts navigation 2. Allowing the original action asks createWebView, which
    // returns no popup.
    EXPECT_EQ(nav->log, (Log{"decide https://h5.example.com/rank none", "decide https://h5.example.com/rank main",
                             "start 2", "create https://h5.example.com/rank"}));
    EXPECT_EQ(web->url(), "https://h5.example.com/rank");

    // A decision that comes later still counts, once.
    std::function<void(ui::NavigationActionPolicy)> pending;
    nav->deferred = [&](std::function<void(ui::NavigationActionPolicy)> d) { pending = std::move(d); };
    // While the decision is pending, load returns 0 and the URL stays put. Answering twice starts
    // the load only once, so three navigations have started: help, rank and bill.
    EXPECT_EQ(web->load(requestFor("https://h5.example.com/bill")), 0u);
    EXPECT_EQ(web->url(), "https://h5.example.com/rank");
    pending(ui::NavigationActionPolicy::Allow);
    pending(ui::NavigationActionPolicy::Allow);
    EXPECT_EQ(web->url(), "https://h5.example.com/bill");
    EXPECT_EQ(web->startedNavigations().size(), 3u);
}

TEST_F(WebViewTest, FailuresCarryTheirDomainAndCode) {
    web->load(requestFor("https://h5.example.com/a"));
    web->load(requestFor("https://h5.example.com/b"));
    ASSERT_EQ(nav->errors.size(), 1u) << "a new load cancels the one in flight";
    EXPECT_EQ(nav->errors[0].domain, net::kErrorDomain);
    EXPECT_EQ(nav->errors[0].code, net::ErrorCode::Cancelled);
    // After "decide a", "start 1" and "decide b", the first navigation is cancelled before the
    // second starts.
    EXPECT_EQ(nav->log[3], "failProvisional 1");

    // Before any commit, a simulated failure is provisional and carries the given domain and code.
    web->simulateFail(ui::kWebKitErrorDomain, 101, "cannot show");
    EXPECT_EQ(nav->errors[1].domain, ui::kWebKitErrorDomain);
    EXPECT_EQ(nav->errors[1].code, 101);
    EXPECT_EQ(nav->log.back(), "failProvisional 2");

    web->load(requestFor("https://h5.example.com/c"));
    web->simulateCommit();
    web->simulateFail(net::kErrorDomain, net::ErrorCode::NetworkConnectionLost);
    // Once committed, the failure is reported as "fail" and loading stops.
    EXPECT_EQ(nav->log.back(), "fail 3") << "after the commit the failure is no longer provisional";
    EXPECT_FALSE(web->isLoading());
    nav->log.clear();
    // Reload sends the last URL again.
    web->reload();
    EXPECT_EQ(web->loadRecords().back().request.url, "https://h5.example.com/c");
}

TEST_F(WebViewTest, NavigatorUserAgentAndScripts) {
    std::vector<std::optional<std::string>> results;
    auto keep = [&](const std::optional<std::string>& r, const std::optional<ui::WebError>&) { results.push_back(r); };
    web->evaluateJavaScript("navigator.userAgent", keep);
    // Script results come from the run loop, so nothing arrives until drain().
    EXPECT_TRUE(results.empty()) << "results come later";
    drain();
    fnd::UserDefaults::standard().setString("UserAgent", "AppDefault/3");
    web->evaluateJavaScript("navigator.userAgent", keep);
    web->setCustomUserAgent("Custom/4");
    web->evaluateJavaScript("navigator.userAgent;", keep);
    web->evaluateJavaScript("window.foo()", keep);
    drain();
    ASSERT_EQ(results.size(), 4u);
    // The system agent applies first. The "UserAgent" default overrides it, and a custom agent
    // overrides both. A trailing semicolon is still recognised, and an unrecognised script yields
    // no value.
    EXPECT_EQ(results[0], "SystemAgent/1.0");
    EXPECT_EQ(results[1], "AppDefault/3");
    EXPECT_EQ(results[2], "Custom/4");
    EXPECT_EQ(results[3], std::nullopt);
    EXPECT_EQ(web->evaluatedScripts().size(), 4u);
}

TEST_F(WebViewTest, BridgeRoutesPageCallsAndKeepsItsOwnAddresses) {
    // The bridge forwards navigation events to `nav`. Pages count as trusted when their URL is
    // empty, as before any load, or exactly ".../x".
    auto bridge = ui::WebScriptBridge::bridgeForWebView(web);
    bridge->setWebViewDelegate(nav);
    bridge->setTrustedPageTest([](const std::string& url) { return url.empty() || url == "https://h5.example.com/x"; });
    fnd::Json received;
    bridge->registerHandler("klWebJSMethodOfNavBack", [&](const fnd::Json& data, ui::WebScriptBridge::ResponseCallback respond) {
        received = data;
        respond(data);
    });
    fnd::Json answer;
    EXPECT_TRUE(ui::WebScriptBridge::simulatePageCall(*web, "klWebJSMethodOfNavBack", {{"from", "page"}},
                                                     [&](const fnd::Json& a) { answer = a; }));
    EXPECT_EQ(received, (fnd::Json{{"from", "page"}}));
    EXPECT_EQ(answer, received) << "the page gets its own data back";
    EXPECT_FALSE(web->evaluatedScripts().empty());

    // Navigation events pass through, the bridge's own address does not.
    web->load(requestFor("https://h5.example.com/x"));
    web->simulateLinkActivated("vsbridge://__bridge_loaded__");
    // The bridge swallows the link to its own scheme, so `nav` sees only the load's decide and
    // start.
    EXPECT_EQ(nav->log, (Log{"decide https://h5.example.com/x main", "start 1"}));

    // Calls from the app to the page, with the page's answer.
    fnd::Json pageAnswer;
    bridge->callHandler("refresh", {{"n", 1}}, [&](const fnd::Json& a) { pageAnswer = a; });
    ASSERT_EQ(bridge->appCalls().size(), 1u);
    // App-to-page calls are recorded with a callback id. Answering with that id delivers "done" to
    // the app's callback.
    bridge->answerAppCall(bridge->appCalls()[0].callbackId, "done");
    EXPECT_EQ(pageAnswer, "done");

    bridge.reset();
    // With the bridge released, page calls are no longer handled.
    EXPECT_FALSE(ui::WebScriptBridge::simulatePageCall(*web, "klWebJSMethodOfNavBack", nullptr)) << "gone with the bridge";
}

TEST_F(WebViewTest, ServerRedirectsAskThePolicyAndKeepTheHeaderFields) {
    web->setCustomUserAgent("Agent/1");
    auto request = requestFor("https://a.example.com/start");
    request.setHeader("Cookie", "k=v");
    web->load(request);
    web->simulateServerRedirect("https://b.example.com/next");
    ASSERT_EQ(nav->actions.size(), 2u);
    EXPECT_EQ(nav->actions[1].request.url, "https://b.example.com/next");
    // A redirect asks the policy again for the new URL while keeping the original Cookie header.
    // The request then sent carries the custom agent.
    EXPECT_EQ(nav->actions[1].request.header("Cookie"), "k=v");
    EXPECT_EQ(web->url(), "https://b.example.com/next");
    ASSERT_EQ(web->sentRequests().size(), 2u);
    EXPECT_EQ(web->sentRequests()[1].request.url, "https://b.example.com/next");
    EXPECT_EQ(web->sentRequests()[1].userAgent, "Agent/1");

    // A refused redirect ends the navigation; nothing more goes out.
    nav->policy = [](const ui::NavigationAction&) { return ui::NavigationActionPolicy::Cancel; };
    web->simulateServerRedirect("https://c.example.com/");
    // When the policy cancels the redirect, no request goes out, one error with code 102 in that
    // domain is reported, and loading stops.
    EXPECT_EQ(web->sentRequests().size(), 2u);
    ASSERT_EQ(nav->errors.size(), 1u);
    EXPECT_EQ(nav->errors[0].domain, ui::kWebKitErrorDomain);
    EXPECT_EQ(nav->errors[0].code, 102);
    EXPECT_FALSE(web->isLoading());
}

// A pushed address or a page title can be hundreds of thousands of characters: the page's
// drawing lays out only what its lines can show.
TEST_F(WebViewTest, DrawingAHugeAddressAndTitleLaysOutABoundedPrefix) {
    // A 200000-character address and title. Taking a snapshot must produce an image while laying
    // out no more than 8192 units.
    web->load(requestFor("https://h5.example.com/" + std::string(200000, 'p')));
    web->simulateTitle(std::string(200000, 't'));
    uint64_t& units = gfx::TextLayout::unitsLaidOut();
    const uint64_t before = units;
    ASSERT_NE(gfx::snapshotImage(*web), nullptr);
    EXPECT_LE(units - before, 8192u);
}
