// The web page controller with the web stand-in's driver: the agent before the request,
// the session only on the service's own host, call links, new windows, progress, failures
// with retry, the script bridge and back.
#include <gtest/gtest.h>

#include <functional>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLInterfaceConfig.h"
#include "KLLoginHelper.h"
#include "KLNavigationController.h"
#include "KLPlaceholderView.h"
#include "KLServiceHost.h"
#include "KLWebViewController.h"
#include "kits/KLLocalizedHelper.h"
#include "UIView+KLPlaceholderView.h"
#include "platform/ui/UiTest.h"
#include "ui/Application.h"
#include "ui/TouchDriver.h"

using uitest::UiTest;

namespace {

// The session id appears in the Cookie header as kl_plinth_login_sid=<id> and inside the user
// agent suffix.
constexpr const char* kSession = "s3ss10n";
// An https page on the service host. Its loads go out with ?lang=zh appended, as
// kServicePageInChinese shows.
constexpr const char* kServicePage = "https://m.vesparin.com/agreement.html";
// As it is asked for: a service page names the interface language (Chinese here).
constexpr const char* kServicePageInChinese = "https://m.vesparin.com/agreement.html?lang=zh";

// Each test starts with a reset interface config, account 10001 signed in, and a navigation
// controller rooted at home shown in a window. TearDown clears the account and config again, since
// both are shared.
class WebPage : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        KLInterfaceConfig::shared().reset();
        signIn(true);
        home = std::make_shared<ui::ViewController>();
        nav = std::make_shared<KLNavigationController>(home);
        showWindow(nav);
    }
    void TearDown() override {
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        KLInterfaceConfig::shared().reset();
        UiTest::TearDown();
    }
    // Signing in installs the same uid and session that agentHasSession looks for; signing out
    // clears the account instead.
    static void signIn(bool on) {
        if (!on) return KLAccountManager::sharedAccountManager().clearAccountInfo();
        auto account = std::make_shared<KLAccount>();
        account->setUid(10001);
        account->setSessionId(std::string(kSession));
        KLAccountManager::sharedAccountManager().setAccount(account);
    }
    // A pushed page for `url`, loaded once its agent is ready.
    std::shared_ptr<KLWebViewController> open(const std::string& url) {
        // The push is not animated, and drain lets the user agent lookup finish so the first load
        // has gone out when this returns.
        auto page = std::make_shared<KLWebViewController>();
        page->setUrl(url);
        nav->pushViewController(page, false);
        drain();
        return page;
    }
    // Null when the view has no placeholder container or its placeholder is not a
    // KLPlaceholderView.
    static std::shared_ptr<KLPlaceholderView> placeholder(ui::View& host) {
        auto c = yf_placeholderContainer(host);
        return c ? std::dynamic_pointer_cast<KLPlaceholderView>(c->placeHolderView()) : nullptr;
    }
    // The suffix is built from the same uid and session as signIn, so a match means the agent
    // carries this session.
    static bool agentHasSession(const std::string& agent) {
        return agent.find(KLLoginHelper::webUserAgentSuffix(10001, kSession)) != std::string::npos;
    }
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<KLNavigationController> nav;
};

TEST_F(WebPage, LoadsOnlyOnceTheAgentIsReadyAndSendsTheSessionToTheServiceHost) {
    auto page = std::make_shared<KLWebViewController>();
    page->setUrl(std::string(kServicePage));
    nav->pushViewController(page, false);
    // The web view exists right after the push, before any load is made.
    auto web = page->webView();
    // The agent is read from a hidden web view first: nothing has gone out yet.
    EXPECT_TRUE(web->loadRecords().empty());
    drain();
    // After drain exactly one load went out, carrying the language query, the session cookie and
    // the session agent.
    ASSERT_EQ(web->loadRecords().size(), 1u);
    const auto& first = web->loadRecords()[0];
    EXPECT_EQ(first.request.url, kServicePageInChinese);
    EXPECT_EQ(first.request.header("Cookie"), std::string("kl_plinth_login_sid=") + kSession);
    EXPECT_TRUE(agentHasSession(first.userAgent));
    // The progress bar shows 0.1 as soon as the load starts.
    EXPECT_DOUBLE_EQ(page->topProgressView()->progress(), 0.1);
    web->simulateCommit();
    // The cookie is also set on the document once the main frame commits.
    EXPECT_EQ(web->documentCookie(), std::string("kl_plinth_login_sid=") + kSession);
    // Frames inside the page do not get the script.
    web->simulateSubframeLoad("https://ads.example.net/frame.html");
    // Every injected script must belong to the main frame, so the subframe load above must not add
    // one.
    for (const auto& inj : web->injectedScripts()) EXPECT_TRUE(inj.mainFrame) << inj.frameUrl;
}

TEST_F(WebPage, OtherHostsAndSignedOutPagesGetNoSession) {
    struct Case {
        const char* name;
        std::string url;
        bool signedIn;
        bool session;
    };
    // Only https on the exact service host carries the session: letter case and an explicit port
    // 443 still match. Look-alike hosts, user info, backslashes, an embedded NUL, plain http,
    // another port and a signed-out state all get none. The NUL row passes length 34 so the string
    // keeps the NUL and the text after it.
    const Case cases[] = {
        {"service host", kServicePage, true, true},
        {"service host, upper case", "HTTPS://M.VESPARIN.COM/a", true, true},
        {"another host", "https://example.com/page", true, false},
        {"default port written out", "https://m.vesparin.com:443/a", true, true},
        {"look-alike host", "https://m.vesparin.com.evil.net/a", true, false},
        {"trailing dot", "https://m.vesparin.com./a", true, false},
        {"user info before the host", "https://m.vesparin.com@evil.net/a", true, false},
        {"our host as user info", "https://evil.net\\@m.vesparin.com/a", true, false},
        {"a backslash that browsers read as a slash", "https://evil.net\\.m.vesparin.com/a", true, false},
        {"NUL in the host", std::string("https://m.vesparin.com\0.evil.net/a", 34), true, false},
        {"plain http on the service host", "http://m.vesparin.com/a", true, false},
        {"other port", "https://m.vesparin.com:8443/a", true, false},
        {"signed out", kServicePage, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.signedIn);
        auto page = open(c.url);
        auto web = page->webView();
        ASSERT_EQ(web->loadRecords().size(), 1u);
        const auto& load = web->loadRecords()[0];
        // A Cookie header is present exactly when the row expects the session.
        EXPECT_EQ(load.request.header("Cookie").has_value(), c.session);
        EXPECT_EQ(agentHasSession(load.userAgent), c.session);
        web->simulateCommit();
        EXPECT_EQ(web->documentCookie().empty(), !c.session) << web->documentCookie();
        // No part of the cookie may read (null).
        EXPECT_EQ(web->documentCookie().find("(null)"), std::string::npos);
        // Popping and draining give the next row a fresh page.
        nav->popViewController(false);
        drain();
    }
}

// Plain http counts only when both the loopback host and the port match the configured host.
// Another port or another address does not count, and neither does a real host over http.
TEST_F(WebPage, TheLocalServiceHostCountsOverPlainHttp) {
    KLInterfaceConfig::shared().setHostUrl("http://127.0.0.1:8765");
    EXPECT_TRUE(KLServiceHost::isServiceWebHost("http://127.0.0.1:8765/agreement.html"));
    EXPECT_FALSE(KLServiceHost::isServiceWebHost("http://127.0.0.1:9999/agreement.html"));
    EXPECT_FALSE(KLServiceHost::isServiceWebHost("http://10.0.0.1:8765/agreement.html"));
    // Plain http counts only for the loopback stand-in, never for a real host.
    KLInterfaceConfig::shared().setHostUrl("http://m.vesparin.com");
    EXPECT_FALSE(KLServiceHost::isServiceWebHost("http://m.vesparin.com/agreement.html"));
}

// Every way a page can lead elsewhere passes the same host decision before the session's
// agent, cookie header or script goes with a request.
TEST_F(WebPage, NewWindowsRedirectsAndFramesCarryTheSessionOnlyToTheServiceHost) {
    // act drives the navigation. lastSentUrl and mainFrame describe the final request, and session
    // says whether that request carries the session agent.
    struct Case {
        const char* name;
        std::function<void(ui::WebView&)> act;
        std::string lastSentUrl;
        bool mainFrame;
        bool session;
    };
    const std::string foreign = "https://example.com/landing";
    const std::string ours = "https://m.vesparin.com/next";
    // Covers new windows, server redirects and frames, each toward a foreign host and toward the
    // service host.
    const Case cases[] = {
        {"new window to a foreign host",
         [&](ui::WebView& w) { w.simulateLinkActivated(foreign, ui::WebView::LinkTarget::NewWindow); }, foreign, true,
         false},
        {"new window on the service host",
         [&](ui::WebView& w) { w.simulateLinkActivated(ours, ui::WebView::LinkTarget::NewWindow); }, ours, true, true},
        {"redirect of the first load to a foreign host", [&](ui::WebView& w) { w.simulateServerRedirect(foreign); },
         foreign, true, false},
        {"redirect within the service host", [&](ui::WebView& w) { w.simulateServerRedirect(ours); }, ours, true, true},
        {"foreign page redirected back to the service host",
         [&](ui::WebView& w) {
             // The first load finishes, a link leaves for the foreign host, and a redirect brings
             // the page back. The final request must regain the session.
             w.simulateFinish();
             w.simulateLinkActivated(foreign);
             w.simulateServerRedirect(ours);
         },
         ours, true, true},
        {"frame on the service host",
         [&](ui::WebView& w) { w.simulateLinkActivated(ours, ui::WebView::LinkTarget::Subframe); }, ours, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = open(kServicePage);
        auto web = page->webView();
        c.act(*web);
        // Every action must have sent at least one request, or back() below would read an empty
        // list.
        ASSERT_FALSE(web->sentRequests().empty());
        const auto& last = web->sentRequests().back();
        EXPECT_EQ(last.request.url, c.lastSentUrl);
        EXPECT_EQ(last.mainFrame, c.mainFrame);
        // Nothing that went to a foreign host carried any part of the session.
        for (const auto& sent : web->sentRequests()) {
            // rfind at position 0 is a prefix test, so only URLs beginning exactly with the
            // service's https origin are skipped.
            const bool ourHost = sent.request.url.rfind("https://m.vesparin.com/", 0) == 0;
            if (ourHost) continue;
            EXPECT_FALSE(agentHasSession(sent.userAgent)) << sent.request.url;
            EXPECT_FALSE(sent.request.header("Cookie").has_value()) << sent.request.url;
        }
        EXPECT_EQ(agentHasSession(last.userAgent), c.session);
        // Only a main-frame commit sets the document cookie; a frame request has no document of
        // its own here.
        if (c.mainFrame) {
            web->simulateCommit();
            EXPECT_EQ(web->documentCookie().empty(), !c.session);
            // The retry reloads the page without anything the foreign host must not get.
            if (!c.session) EXPECT_FALSE(page->request()->header("Cookie").has_value());
        }
        nav->popViewController(false);
        drain();
    }
}

// On a page that carries the session, a foreign frame is not the last request sent. A page without
// the session does load it, and without the session agent.
TEST_F(WebPage, APageWithTheSessionLoadsNoForeignFrame) {
    auto page = open(kServicePage);
    auto web = page->webView();
    web->simulateCommit();
    web->simulateLinkActivated("https://ads.example.net/frame.html", ui::WebView::LinkTarget::Subframe);
    EXPECT_FALSE(web->sentRequests().back().request.url == "https://ads.example.net/frame.html");
    // A page without the session loads foreign frames as any browser would.
    auto plain = open("https://example.com/page");
    auto plainWeb = plain->webView();
    plainWeb->simulateCommit();
    plainWeb->simulateLinkActivated("https://ads.example.net/frame.html", ui::WebView::LinkTarget::Subframe);
    EXPECT_EQ(plainWeb->sentRequests().back().request.url, "https://ads.example.net/frame.html");
    EXPECT_FALSE(agentHasSession(plainWeb->sentRequests().back().userAgent));
}

// A foreign link drops the session from the agent, and the committed page gets an empty cookie.
// Coming back to the service page restores the agent's session.
TEST_F(WebPage, LeavingTheServiceHostDropsTheSessionForThatPage) {
    auto page = open(kServicePage);
    auto web = page->webView();
    web->simulateFinish();
    web->simulateLinkActivated("https://example.com/next");
    EXPECT_FALSE(agentHasSession(web->userAgent()));
    web->simulateCommit();
    EXPECT_EQ(web->documentCookie(), "");
    web->simulateLinkActivated(kServicePage);
    EXPECT_TRUE(agentHasSession(web->userAgent()));
}

// A tel: link opens the telprompt form through the application, starts no navigation, and leaves
// both the page URL and the request kept for the retry unchanged.
TEST_F(WebPage, CallLinksOpenTheCallPromptAndStayOnThePage) {
    auto page = open(kServicePage);
    auto web = page->webView();
    web->simulateFinish();
    // The count before the tap lets the equality below show that the tel: link started no
    // navigation.
    const size_t started = web->startedNavigations().size();
    web->simulateLinkActivated("tel:10086");
    drain();
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{"telprompt://10086"});
    EXPECT_EQ(web->startedNavigations().size(), started);
    EXPECT_EQ(web->url(), kServicePageInChinese);
    // The retry would never dial.
    EXPECT_EQ(page->request()->url, kServicePageInChinese);
}

// A new-window link starts exactly one more navigation, in this same web view.
TEST_F(WebPage, NewWindowLinksLoadOnceInTheSameView) {
    auto page = open(kServicePage);
    auto web = page->webView();
    web->simulateFinish();
    web->simulateLinkActivated("https://m.vesparin.com/popup", ui::WebView::LinkTarget::NewWindow);
    ASSERT_EQ(web->startedNavigations().size(), 2u);
    EXPECT_EQ(web->startedNavigations()[1].url, "https://m.vesparin.com/popup");
    EXPECT_EQ(web->url(), "https://m.vesparin.com/popup");
}

// Layout is forced first so the frames are final. The bar's bottom is measured in the page view's
// coordinates; the web view runs from there to the page bottom, and the progress line starts there
// too.
TEST_F(WebPage, ThePageAndItsProgressLineStartBelowTheNavigationBar) {
    auto page = open(kServicePage);
    page->view()->window()->layoutIfNeeded();
    auto bar = nav->navigationBar();
    const double barBottom = bar->convertRectTo(bar->bounds(), page->view().get()).maxY();
    // More than 44 because the status bar sits above the navigation bar.
    ASSERT_GT(barBottom, 44.0);  // status bar and navigation bar
    auto web = page->webView();
    EXPECT_DOUBLE_EQ(web->frame().minY(), barBottom);
    EXPECT_DOUBLE_EQ(web->frame().maxY(), page->view()->bounds().maxY());
    EXPECT_DOUBLE_EQ(page->topProgressView()->frame().minY(), barBottom);
}

// The bar is 1 high. Estimates below 0.1 show as 0.1, higher ones pass through, and after 1.0 the
// bar holds 0.9 at 0.08 s and is back to 0 by 0.11 s.
TEST_F(WebPage, ProgressBarFollowsTheEstimateAndEmptiesAfterTheLoad) {
    auto page = open(kServicePage);
    auto web = page->webView();
    auto bar = page->topProgressView();
    EXPECT_DOUBLE_EQ(bar->frame().height(), 1);
    struct Step {
        double estimate, bar;
    };
    for (auto s : {Step{0.05, 0.1}, Step{0.1, 0.1}, Step{0.5, 0.5}, Step{0.9, 0.9}}) {
        web->simulateProgress(s.estimate);
        EXPECT_DOUBLE_EQ(bar->progress(), s.bar) << s.estimate;
    }
    // At 1.0 the bar does not empty at once: it still reads 0.9 after 0.08 s and reads 0 only
    // after 0.11 s.
    web->simulateProgress(1.0);
    advance(0.08);
    EXPECT_DOUBLE_EQ(bar->progress(), 0.9);
    advance(0.03);
    EXPECT_DOUBLE_EQ(bar->progress(), 0);
}

// Code -999 in the net domain and 101 in the WebKit domain show no placeholder. Code -1009 shows
// the no-network placeholder, zeroes the progress and hides the web view; tapping retry removes it
// and reloads.
TEST_F(WebPage, FailuresShowTheNoNetworkPlaceholderAndRetryTheLastMainFramePage) {
    auto page = open(kServicePage);
    auto web = page->webView();
    // Cancelled loads and the engine's interrupted-frame error show nothing.
    web->simulateFail(net::kErrorDomain, -999);
    web->simulateLinkActivated(kServicePage);
    web->simulateFail(ui::kWebKitErrorDomain, 101);
    EXPECT_EQ(placeholder(*page->view()), nullptr);

    // The last main-frame page is second.html. The frame and the tel: link that follow must not
    // become the retry target.
    web->simulateLinkActivated("https://m.vesparin.com/second.html");
    web->simulateLinkActivated("https://m.vesparin.com/frame.html", ui::WebView::LinkTarget::Subframe);
    web->simulateLinkActivated("tel:123");
    web->simulateFail(net::kErrorDomain, -1009, "offline");
    auto shown = placeholder(*page->view());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->type(), KLPlaceholderTypeNoNetwork);
    EXPECT_DOUBLE_EQ(page->topProgressView()->progress(), 0);
    EXPECT_TRUE(web->isHidden());  // the failed page's remains stay out of sight

    // The count before the tap lets the check below require exactly one new load.
    const size_t loads = web->loadRecords().size();
    ui::drive::tap(*shown->expandBtn());
    EXPECT_EQ(placeholder(*page->view()), nullptr);
    EXPECT_FALSE(web->isHidden());
    ASSERT_EQ(web->loadRecords().size(), loads + 1);
    EXPECT_EQ(web->loadRecords().back().request.url, "https://m.vesparin.com/second.html");
    EXPECT_EQ(web->url(), "https://m.vesparin.com/second.html");
    EXPECT_DOUBLE_EQ(page->topProgressView()->progress(), 0.1);
}

// A page call to the back handler pops to home, and the callback receives the same JSON the page
// sent.
TEST_F(WebPage, TheBridgePopsThePageAndAnswersWithTheSameData) {
    auto page = open(kServicePage);
    fnd::Json answer;
    ASSERT_TRUE(ui::WebScriptBridge::simulatePageCall(*page->webView(), kKLWebNavBackHandlerName,
                                                      fnd::Json{{"from", "page"}}, [&](const fnd::Json& d) { answer = d; }));
    // Finishing the transitions completes the pop before the top view controller is checked.
    ui::ViewController::finishRunningTransitions();
    drain();
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_EQ(answer, (fnd::Json{{"from", "page"}}));
}

// A foreign page reached from a session page (a link, a redirect), or a frame inside the
// service's own page, posts to the bridge: no handler runs and no answer is evaluated.
TEST_F(WebPage, TheBridgeIgnoresEveryPageButTheServicesMainFrame) {
    // Each row either navigates the main frame away from the service host or keeps it and posts as
    // a frame. Then a back-handler message is delivered straight to the content controller, and
    // the page must stay on top with no script evaluated.
    const std::string foreign = "https://evil.example.net/x.html";
    struct Row {
        const char* name;
        std::function<void(ui::WebView&)> go;
        bool mainFrame;
        std::string frameUrl;
    } rows[] = {
        {"a link to a foreign host", [&](ui::WebView& w) { w.simulateLinkActivated(foreign); }, true, foreign},
        {"a redirect to a foreign host", [&](ui::WebView& w) { w.simulateServerRedirect(foreign); }, true, foreign},
        {"a look-alike host", [&](ui::WebView& w) { w.simulateLinkActivated("https://m.vesparin.com.evil.net/"); }, true,
         "https://m.vesparin.com.evil.net/"},
        {"a frame of the service page", [](ui::WebView&) {}, false, foreign},
        {"a service-host frame inside the page", [](ui::WebView&) {}, false, kServicePage},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto page = open(kServicePage);
        auto web = page->webView();
        r.go(*web);
        const size_t scriptsBefore = web->evaluatedScripts().size();
        // The message body carries the handler name, its data and a callback id, as a page call
        // would.
        fnd::Json body{{"handlerName", kKLWebNavBackHandlerName}, {"data", {{"from", "page"}}}, {"callbackId", "cb1"}};
        // The frame info gives the sender's main-frame flag and URL, which decide whether the
        // bridge answers.
        web->configuration().userContentController->deliver(
            ui::ScriptMessage{ui::WebScriptBridge::kMessageHandlerName, body, ui::FrameInfo{r.mainFrame, r.frameUrl}});
        ui::ViewController::finishRunningTransitions();
        drain();
        EXPECT_EQ(nav->topViewController(), page) << "the handler ran";
        EXPECT_EQ(web->evaluatedScripts().size(), scriptsBefore) << "an answer went to the page";
        // Returning to the root gives each row a fresh page.
        nav->popToRootViewController(false);
        drain();
    }
}

// Back pops a page that was pushed. A page that is the root of a presented navigation controller
// is dismissed instead.
TEST_F(WebPage, BackPopsAPushedPageAndDismissesOneShownAlone) {
    auto pushed = open(kServicePage);
    pushed->navGoBack();
    ui::ViewController::finishRunningTransitions();
    EXPECT_EQ(nav->topViewController(), home);

    auto alone = std::make_shared<KLWebViewController>();
    alone->setUrl(std::string(kServicePage));
    auto modal = std::make_shared<KLNavigationController>(alone);
    nav->present(modal, false);
    drain();
    ASSERT_EQ(nav->presentedViewController(), modal);
    alone->navGoBack();
    ui::ViewController::finishRunningTransitions();
    drain();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

// The page is released before drain delivers its user agent.
TEST_F(WebPage, APageClosedBeforeItsAgentArrivesTearsDownQuietly) {
    std::weak_ptr<ui::WebView> webView;
    {
        auto page = std::make_shared<KLWebViewController>();
        page->setUrl(std::string(kServicePage));
        page->loadViewIfNeeded();
        webView = page->webView();
    }
    drain();  // the agent answer comes for a page that is gone
    auto web = webView.lock();
    // Another owner may still hold the web view. If so, it must have made no load and have both
    // delegates cleared.
    if (web) {
        EXPECT_TRUE(web->loadRecords().empty());
        EXPECT_EQ(web->navigationDelegate(), nullptr);
        EXPECT_EQ(web->uiDelegate(), nullptr);
    }
}

}  // namespace

namespace {

// A page of the service asks for the interface language in use when it opens, also after
// a switch; other hosts' addresses are never changed.
TEST_F(WebPage, TheServicesPagesAskForTheLanguageInUse) {
    // On the service host the language goes into the query before any fragment, and an old lang is
    // removed and appended again at the end. Other hosts are returned unchanged.
    struct Case {
        const char* name;
        std::string url, lang, expected;
    };
    const std::string host = "https://m.vesparin.com";
    const Case cases[] = {
        {"fragment route", host + "/mobile/H5/index.html#/pages/other/privacy", "th",
         host + "/mobile/H5/index.html?lang=th#/pages/other/privacy"},
        {"query kept, old lang replaced", host + "/a.html?x=1&lang=zh&y=2", "en", host + "/a.html?x=1&y=2&lang=en"},
        {"another host", "https://example.com/a.html", "th", "https://example.com/a.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KLWebViewController::addressInLanguage(c.url, c.lang), c.expected);
    }

    // The destructor restores Chinese even when an ASSERT below returns early, so later tests keep
    // the default language.
    struct Restore {
        ~Restore() { KLLocalizedHelper::shared().setCurrentLanguage("zh"); }
    } restore;
    // After a switch to Thai, the privacy page asks for th ahead of its fragment route.
    KLLocalizedHelper::shared().setCurrentLanguage("th");
    auto page = open(KLInterfaceConfig::shared().privacyUrl());
    ASSERT_EQ(page->webView()->loadRecords().size(), 1u);
    EXPECT_NE(page->webView()->loadRecords()[0].request.url.find("?lang=th#/pages/other/privacy"), std::string::npos)
        << page->webView()->loadRecords()[0].request.url;
}

}  // namespace
