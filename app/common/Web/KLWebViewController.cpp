/*
 * A screen that shows one address in a web view and decides, for each navigation, whether the
 * signed-in session goes with it. viewDidLoad builds the views, observers and script bridge, reads
 * the account's session and asks for a session user agent; loading starts only in userAgentReady,
 * once that agent exists. Each main-frame or new-window load passes through applySessionFor, which
 * sets or clears the cookie script and picks the agent. A failed load shows a placeholder whose
 * tap repeats request_.
 */
#include "KLWebViewController.h"

#include <algorithm>
#include <cctype>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLInterfaceConfig.h"
#include "KLLoginHelper.h"
#include "KLPageRegistry.h"
#include "KLServiceHost.h"
#include "UIColor+Theme.h"
#include "UIView+KLPlaceholderView.h"
#include "foundation/Logger.h"
#include "kits/KLLocalizedHelper.h"
#include "foundation/Queue.h"
#include "foundation/Scrub.h"
#include "foundation/RunLoop.h"
#include "net/Url.h"
#include "ui/Application.h"
#include "ui/BarItems.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"

namespace {

// Lowers each byte for the comparisons with "tel" and "cookie" below, so "TEL:" and a "COOKIE"
// field count too.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A script line that gives document.cookie the single name=value pair of the session.
std::string cookieScript(const std::string& sessionId) {
    return "document.cookie='" + std::string(kKLWebSessionCookieName) + "=" + sessionId + "';";
}

bool isTelUrl(const std::string& url) { return lower(net::parseUrl(url).scheme) == "tel"; }

bool isCookieHeader(const std::pair<std::string, std::string>& field) { return lower(field.first) == "cookie"; }

// The request without the session's cookie header (any other header stays).
net::HttpRequest withoutSessionCookie(net::HttpRequest request) {
    // Erase-remove drops every Cookie field whatever its case; the other fields keep their order.
    auto& h = request.headers;
    h.erase(std::remove_if(h.begin(), h.end(), isCookieHeader), h.end());
    return request;
}

bool carriesCookieHeader(const net::HttpRequest& request) {
    return std::any_of(request.headers.begin(), request.headers.end(), isCookieHeader);
}

// Logs see addresses only through fnd::scrubbedExcerpt, with 120 as its limit.
std::string excerpt(const std::string& url) { return fnd::scrubbedExcerpt(url, 120); }

}  // namespace

// Drops every lang parameter, bare or with a value, and every empty part, then appends the new
// lang before the fragment; addresses off the web host, or an empty language, come back unchanged.
// Worked example: "…/p?a=1&lang=en&&b#top" with "fr" has the query parts a=1, lang=en, empty and
// b; it keeps "a=1&b&" and gives "…/p?a=1&b&lang=fr#top". An address without a query gets
// "?lang=fr".
std::string KLWebViewController::addressInLanguage(const std::string& url, const std::string& lang) {
    if (lang.empty() || !KLServiceHost::isServiceWebHost(url)) return url;
    const size_t hash = url.find('#');
    const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
    std::string head = url.substr(0, hash);
    const size_t mark = head.find('?');
    const std::string query = mark == std::string::npos ? "" : head.substr(mark + 1);
    // With no "?", mark is npos and the whole head stays.
    head.resize(std::min(mark, head.size()));
    std::string kept;
    size_t at = 0;
    while (at <= query.size() && !query.empty()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(at, end - at);
        if (!part.empty() && part != "lang" && part.rfind("lang=", 0) != 0) kept += part + "&";
        at = end + 1;
    }
    return head + "?" + kept + "lang=" + lang + fragment;
}

// Detaches every observer, delegate and the bridge's script handler that this controller set, so
// no web view callback reaches it once it is gone.
KLWebViewController::~KLWebViewController() {
    if (webView_) {
        for (uint64_t id : observers_) webView_->removeObserver(id);
        webView_->setUIDelegate(nullptr);
        webView_->setNavigationDelegate(nullptr);
        webView_->scrollView()->setDelegate(nullptr);
        webView_->configuration().userContentController->removeScriptMessageHandler(
            ui::WebScriptBridge::kMessageHandlerName);
    }
}

// Built once, with an empty frame (viewDidLayoutSubviews sizes it) and its own user content
// controller, whose scripts applySessionFor later replaces.
std::shared_ptr<ui::WebView> KLWebViewController::webView() {
    if (webView_) return webView_;
    ui::WebViewConfiguration configuration;
    configuration.allowsInlineMediaPlayback = true;
    configuration.userContentController = std::make_shared<ui::UserContentController>();
    webView_ = std::make_shared<ui::WebView>(gfx::Rect{}, configuration);
    auto self = sharedAs<KLWebViewController>();
    webView_->scrollView()->setDelegate(self);
    webView_->setNavigationDelegate(self);
    webView_->setUIDelegate(self);
    webView_->setAllowsBackForwardNavigationGestures(true);
    return webView_;
}

std::shared_ptr<ui::ProgressView> KLWebViewController::topProgressView() {
    if (topProgressView_) return topProgressView_;
    topProgressView_ = std::make_shared<ui::ProgressView>();
    topProgressView_->setProgressTintColor(UIColor::mainColor());
    // A clear track leaves only the filled part visible, as a line under the bar.
    topProgressView_->setTrackTintColor(gfx::Color::clear());
    return topProgressView_;
}

void KLWebViewController::viewDidLoad() {
    auto self = sharedAs<KLWebViewController>();
    // Every callback below holds the controller weakly, so the button, the observers and the
    // bridge never keep it alive.
    std::weak_ptr<KLWebViewController> weak = self;

    auto back = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 0, 40, 44});
    back->setImage(gfx::Image::named("icon_nav_back_normal"), ui::ControlStateNormal);
    back->setImage(gfx::Image::named("icon_nav_back_high"), ui::ControlStateHighlighted);
    back->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->navGoBack(); }, ui::TouchUpInside);
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));

    auto web = webView();
    auto bar = topProgressView();
    view()->setBackgroundColor(gfx::Color::white());
    view()->addSubview(web);
    // The progress line is added after the web view, so it lies above it.
    view()->addSubview(bar);
    // Frames follow the navigation bar: see viewDidLayoutSubviews.

    observers_.push_back(web->addObserver(ui::WebView::kEstimatedProgressKey, [weak](ui::WebView& w, const std::string&) {
        if (auto s = weak.lock()) s->progressChanged(w.estimatedProgress());
    }));
    observers_.push_back(web->addObserver(ui::WebView::kTitleKey, [weak](ui::WebView& w, const std::string&) {
        if (auto s = weak.lock()) s->navigationItem()->setTitle(w.title());
    }));

    jsBridge_ = ui::WebScriptBridge::bridgeForWebView(web);
    jsBridge_->setWebViewDelegate(self);
    // Only the web host counts as trusted for the bridge; the file host that isTrustedPageUrl also
    // accepts does not.
    jsBridge_->setTrustedPageTest([](const std::string& url) { return KLServiceHost::isServiceWebHost(url); });
    // The page's back request pops this screen, then answers the page with the data it sent.
    jsBridge_->registerHandler(kKLWebNavBackHandlerName,
                               [weak](const fnd::Json& data, ui::WebScriptBridge::ResponseCallback respond) {
        auto s = weak.lock();
        if (!s) return;
        if (auto nav = s->navigationController()) nav->popViewController(true);
        if (respond) respond(data);
    });

    auto account = KLAccountManager::currentAccount();
    int32_t uid = 0;
    // Only an account with a uid above 0 lends its session; a missing session id reads as empty.
    if (account && account->uid() > 0) {
        uid = account->uid();
        sessionId_ = account->sessionId().value_or("");
    }
    // An empty session is no session: nothing is sent rather than an empty cookie.
    if (sessionId_.empty()) uid = 0;
    uid_ = uid;
    // Loading waits for this answer, which may arrive after the screen is gone.
    KLLoginHelper::resetUseragentWithUidSession_idComplication(uid, sessionId_, [weak](const std::string& agent) {
        // The page may have been closed before the agent was ready.
        if (auto s = weak.lock()) s->userAgentReady(agent);
    });
}

void KLWebViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (!webView_ || !topProgressView_) return;
    // The page starts below the navigation bar (and the status bar), as every page's content
    // does; the progress line runs along the bar's lower edge.
    const gfx::Rect b = view()->bounds();
    // Worked example: bounds of 375 by 800 and a top of 88 give the web view y 88 and height 712,
    // and the line a height of 1 at y 88; the clamp keeps the height from going below 0.
    double top = contentTopBelowNavigationBar();
    top = std::clamp(top, 0.0, b.height());
    webView_->setFrame({0, top, b.width(), b.height() - top});
    topProgressView_->setFrame({0, top, b.width(), 1});
}

void KLWebViewController::userAgentReady(const std::string& sessionAgent) {
    sessionAgent_ = sessionAgent;
    // The plain agent is the session agent with its session suffix replaced by the suffix for no
    // user: B + suffix(uid_, sessionId_) becomes B + suffix(0, ""). An agent without that ending
    // keeps all of it before the new suffix.
    const std::string suffix = KLLoginHelper::webUserAgentSuffix(uid_, sessionId_);
    std::string base = sessionAgent;
    if (base.size() >= suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
        base.resize(base.size() - suffix.size());
    plainAgent_ = base + KLLoginHelper::webUserAgentSuffix(0, "");

    net::HttpRequest req;
    // The service writes its pages in the language the address names: the one in use now.
    req.url = addressInLanguage(url_.value_or(""), KLLocalizedHelper::shared().currentLanguage());
    // Runs before the load so the script and agent are in place for the first request; with no
    // url_ the address is empty. The cookie header goes only with a session and only to the web
    // host.
    applySessionFor(req.url);
    if (!sessionId_.empty() && KLServiceHost::isServiceWebHost(req.url))
        req.setHeader("Cookie", std::string(kKLWebSessionCookieName) + "=" + sessionId_);
    // Kept for the placeholder's retry.
    request_ = req;
    webView_->load(req);
    topProgressView_->setProgress(0.1, true);
}

void KLWebViewController::applySessionFor(const std::string& url) {
    if (!webView_) return;
    const bool session = !sessionId_.empty() && KLServiceHost::isServiceWebHost(url);
    pageCarriesSession_ = session;
    auto& content = *webView_->configuration().userContentController;
    // Every script is removed each time, so a cookie script set for a service page does not stay
    // for a foreign one.
    content.removeAllUserScripts();
    if (session) {
        content.addUserScript({cookieScript(sessionId_), ui::UserScriptInjectionTime::AtDocumentStart, true});
    }
    // While sessionAgent_ is empty, the agent is left as it is.
    if (!sessionAgent_.empty()) webView_->setCustomUserAgent(session ? sessionAgent_ : plainAgent_);
}

void KLWebViewController::progressChanged(double progress) {
    // Reports up to 0.1 are ignored so the 0.1 shown when the load starts is not set back.
    if (progress <= 0.1) return;
    if (progress < 1.0) {
        topProgressView_->setProgress(progress, true);
        return;
    }
    std::weak_ptr<KLWebViewController> weak = sharedAs<KLWebViewController>();
    // At 1.0 the line is never filled; it drops to 0 after 0.1 s, if the screen still exists.
    fnd::after(0.1, [weak] {
        if (auto s = weak.lock()) s->topProgressView_->setProgress(0, false);
    });
}

void KLWebViewController::decidePolicyForNavigationAction(ui::WebView& webView, const ui::NavigationAction& action,
                                                          std::function<void(ui::NavigationActionPolicy)> decisionHandler) {
    const std::string& url = action.request.url;
    if (isTelUrl(url)) {
        // Everything after "tel:" as it stands, trimmed.
        std::string number = url.substr(url.find(':') + 1);
        while (!number.empty() && std::isspace(static_cast<unsigned char>(number.front()))) number.erase(0, 1);
        while (!number.empty() && std::isspace(static_cast<unsigned char>(number.back()))) number.pop_back();
        std::string prompt = "telprompt://" + number;
        fnd::RunLoop::main().dispatch([prompt] { ui::Application::shared().openURL(prompt, fnd::Json::object()); });
        decisionHandler(ui::NavigationActionPolicy::Cancel);
        return;
    }
    const bool serviceHost = KLServiceHost::isServiceWebHost(url);
    if (!action.targetFrame) {
        // A link asking for a new window: createWebView loads it here, and its session is
        // decided when it does.
        decisionHandler(ui::NavigationActionPolicy::Allow);
        return;
    }
    if (!action.targetFrame->isMainFrame) {
        // A frame goes out with the page's agent: a foreign frame in a page that carries
        // the session would carry it too.
        if (pageCarriesSession_ && !serviceHost) {
            KLLogWarn("网页_拒绝外部框架 %s", excerpt(url).c_str());
            decisionHandler(ui::NavigationActionPolicy::Cancel);
            return;
        }
        decisionHandler(ui::NavigationActionPolicy::Allow);
        return;
    }
    if (!serviceHost && carriesCookieHeader(action.request)) {
        // A redirect from the service's page keeps the first request's header fields: the
        // page is loaded again without them, and the request that has them goes nowhere.
        KLLogWarn("网页_会话不随跳转外发 %s", excerpt(url).c_str());
        webView.load(withoutSessionCookie(action.request));
        decisionHandler(ui::NavigationActionPolicy::Cancel);
        return;
    }
    // Only what will show in the main frame is worth retrying; an iframe's request would
    // replace the page with the frame's content.
    request_ = action.request;
    // The session follows each main-frame address: on for the web host, off anywhere else.
    applySessionFor(url);
    decisionHandler(ui::NavigationActionPolicy::Allow);
}

std::shared_ptr<ui::WebView> KLWebViewController::createWebView(ui::WebView& webView,
                                                                const ui::WebViewConfiguration& configuration,
                                                                const ui::NavigationAction& action,
                                                                const ui::WindowFeatures& features) {
    (void)configuration; (void)features;
    // Main-frame targets return at once without loading; every other case loads the request into
    // this same web view and returns null, so no second view ever opens.
    if (action.targetFrame && action.targetFrame->isMainFrame) return nullptr;
    // The agent and script are chosen for the new page before its request goes out.
    net::HttpRequest request = action.request;
    // Off the web host, the Cookie fields are dropped first.
    if (!KLServiceHost::isServiceWebHost(request.url)) request = withoutSessionCookie(request);
    applySessionFor(request.url);
    webView.load(request);
    return nullptr;
}

void KLWebViewController::didFailProvisionalNavigation(ui::WebView& webView, uint64_t navigation,
                                                       const ui::WebError& error) {
    (void)webView; (void)navigation;
    showFailPlaceholderWithError(error);
}

void KLWebViewController::didFailNavigation(ui::WebView& webView, uint64_t navigation, const ui::WebError& error) {
    (void)webView; (void)navigation;
    showFailPlaceholderWithError(error);
}

void KLWebViewController::showFailPlaceholderWithError(const ui::WebError& error) {
    // Errors with code -999, and WebKit-domain errors with code 101, leave the page as it is with
    // no placeholder.
    if (error.code == -999) return;
    if (error.domain == ui::kWebKitErrorDomain && error.code == 101) return;
    topProgressView()->setProgress(0, false);
    // The placeholder is see-through: what the failed page left behind stays hidden under it.
    webView()->setHidden(true);
    std::weak_ptr<KLWebViewController> weak = sharedAs<KLWebViewController>();
    yf_showPlaceholderViewWithTypeTapHandle(view(), KLPlaceholderTypeNoNetwork, [weak] {
        auto s = weak.lock();
        if (!s) return;
        yf_removePlaceholderView(s->view());
        s->webView_->setHidden(false);
        // The retry reloads request_: the last main-frame request the policy allowed, or else the
        // first load's request.
        if (s->request_ && s->webView_) s->webView_->load(*s->request_);
        s->topProgressView_->setProgress(0.1, true);
    });
}

void KLWebViewController::navGoBack() {
    auto nav = navigationController();
    // A presented screen that is the only page of its stack closes the whole presentation;
    // otherwise it pops, and without a navigation controller nothing happens.
    if (presentingViewController() && nav && nav->viewControllers().size() == 1) {
        presentingViewController()->dismiss(true);
        return;
    }
    if (nav) nav->popViewController(true);
}

void KLWebViewController::registerPage() {
    // Registers this class with KLPageRegistry::registerPlain under the name
    // "KLWebViewController".
    KLPageRegistry::registerPlain<KLWebViewController>("KLWebViewController");
}
