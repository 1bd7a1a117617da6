#pragma once
// The web page. With a browser engine installed (ui/web/WebEngine.h) a web view shows real
// pages: every call goes to its engine and the engine's events come back on the main run
// loop as the delegate calls and observed keys below. Without one it is the recording
// stand-in that unit tests drive: a web view records what it is asked
// to load (the request with its header fields, the user agent it would send, the user
// scripts it would inject and where), asks its navigation and UI delegates as a web view
// does, publishes its progress, title, address and loading state to observers, answers a
// few scripts ("navigator.userAgent", "document.title", "document.cookie") and carries
// page-to-app script messages. A test driver plays the page's side: commits, progress,
// titles, finishes, failures, frames, link taps and script messages. It draws a plain
// page with the address and the title.
//
// A navigation: decidePolicy(action) -> [allowed] didStartProvisional, progress 0.1 ->
// [(driver) server redirect: decidePolicy(the new request, old header fields kept) ->
// allowed: didReceiveServerRedirect; refused: the navigation fails (WebKitErrorDomain
// 102)] -> (driver) commit: didCommit, document-start scripts in the main frame -> (driver) finish:
// document-end scripts, progress 1, didFinish; or a failure at any point (provisional
// before the commit). A new navigation fails the one in flight with the cancelled code
// (net::ErrorCode::Cancelled in net::kErrorDomain).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "net/HttpClient.h"
#include "ui/Unmodelled.h"
#include "ui/ScrollView.h"
#include "ui/View.h"
#include "ui/web/WebEngine.h"

namespace gfx {
class Image;
}

namespace ui {

class WebView;

// The web engine's own error domain (frame load interrupted and the like).
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";

struct WebError {
    std::string domain;
    int code = 0;
    std::string message;
};

struct FrameInfo {
    bool isMainFrame = true;
    std::string url;
};

enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct NavigationAction {
    net::HttpRequest request;
    // None: the link asks for a new window.
    std::optional<FrameInfo> targetFrame;
    FrameInfo sourceFrame;
    NavigationType navigationType = NavigationType::Other;
};

enum class NavigationActionPolicy { Cancel, Allow };

struct WindowFeatures {};

enum class UserScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

struct UserScript {
    std::string source;
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::AtDocumentStart;
    bool forMainFrameOnly = true;
    bool operator==(const UserScript&) const = default;
};

struct ScriptMessage {
    std::string name;
    fnd::Json body;
    FrameInfo frame;
};

// The user scripts and the script message handlers of the web views made with it.
class UserContentController {
public:
    using MessageHandler = std::function<void(const ScriptMessage& message)>;
    void addUserScript(UserScript script) { scripts_.push_back(std::move(script)); }
    void removeAllUserScripts() { scripts_.clear(); }
    const std::vector<UserScript>& userScripts() const { return scripts_; }
    // One handler per name (the page calls window.webkit.messageHandlers.<name>.postMessage).
    void addScriptMessageHandler(const std::string& name, MessageHandler handler);
    void removeScriptMessageHandler(const std::string& name) { handlers_.erase(name); }
    bool hasScriptMessageHandler(const std::string& name) const { return handlers_.count(name) != 0; }
    std::vector<std::string> scriptMessageHandlerNames() const;
    // Hands a page's message to its handler; false when none is registered.
    bool deliver(const ScriptMessage& message);

private:
    std::vector<UserScript> scripts_;
    std::map<std::string, MessageHandler> handlers_;
};

struct WebViewConfiguration {
    std::shared_ptr<UserContentController> userContentController = std::make_shared<UserContentController>();
    bool allowsInlineMediaPlayback = false;
};

class WebNavigationDelegate {
public:
    virtual ~WebNavigationDelegate() = default;
    // Default: allow. The handler may be called later; only its first call counts.
    virtual void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                 std::function<void(NavigationActionPolicy)> decisionHandler) {
        (void)webView; (void)action; decisionHandler(NavigationActionPolicy::Allow);
    }
    virtual void didStartProvisionalNavigation(WebView& webView, uint64_t navigation) { (void)webView; (void)navigation; }
    virtual void didReceiveServerRedirectForProvisionalNavigation(WebView& webView, uint64_t navigation) {
        (void)webView; (void)navigation;
    }
    virtual void didCommitNavigation(WebView& webView, uint64_t navigation) { (void)webView; (void)navigation; }
    virtual void didFinishNavigation(WebView& webView, uint64_t navigation) { (void)webView; (void)navigation; }
    virtual void didFailProvisionalNavigation(WebView& webView, uint64_t navigation, const WebError& error) {
        (void)webView; (void)navigation; (void)error;
    }
    virtual void didFailNavigation(WebView& webView, uint64_t navigation, const WebError& error) {
        (void)webView; (void)navigation; (void)error;
    }
};

class WebUIDelegate {
public:
    virtual ~WebUIDelegate() = default;
    // A page asks for a new window; the answer is the new web view (which loads the request),
    // or null for none.
    virtual std::shared_ptr<WebView> createWebView(WebView& webView, const WebViewConfiguration& configuration,
                                                   const NavigationAction& action, const WindowFeatures& features) {
        (void)webView; (void)configuration; (void)action; (void)features; return nullptr;
    }
};

class WebView : public View {
public:
    using ScriptCompletion = std::function<void(const std::optional<std::string>& result, const std::optional<WebError>& error)>;
    using Observer = std::function<void(WebView& webView, const std::string& keyPath)>;

    // Observable key paths.
    static constexpr const char* kEstimatedProgressKey = "estimatedProgress";
    static constexpr const char* kTitleKey = "title";
    static constexpr const char* kURLKey = "URL";
    static constexpr const char* kLoadingKey = "loading";

    explicit WebView(gfx::Rect frame = {}, WebViewConfiguration configuration = {});
    ~WebView() override;

    const WebViewConfiguration& configuration() const { return configuration_; }
    // Held weakly.
    std::shared_ptr<WebNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(const std::shared_ptr<WebNavigationDelegate>& d) { navigationDelegate_ = d; }
    std::shared_ptr<WebUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(const std::shared_ptr<WebUIDelegate>& d) { uiDelegate_ = d; }
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

    const std::string& customUserAgent() const { return customUserAgent_; }
    void setCustomUserAgent(const std::string& ua) { customUserAgent_ = ua; }
    // What the page sees as navigator.userAgent: the custom one, else the app's default.
    std::string userAgent() const;
    bool allowsBackForwardNavigationGestures() const { return backForwardGestures_; }
    // Kept only: no swipe goes back or forward (said once in the log).
    void setAllowsBackForwardNavigationGestures(bool on) {
        backForwardGestures_ = on;
        if (on) noteNotModelled("web view back-forward swipe gestures (no swipe goes back or forward)");
    }

    // Asks the navigation delegate, then starts the navigation. The id names it in the
    // delegate's calls (0 when it was not started at once: refused or decided later).
    uint64_t load(const net::HttpRequest& request);
    // With an engine: the page from text, relative addresses against `baseUrl`.
    void loadHTMLString(const std::string& html, const std::string& baseUrl);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }

    // True when a browser engine shows this view's pages.
    bool hasEngine() const { return engine_ != nullptr; }
    // Asks the engine for a fresh picture of the page; `done` runs on the main queue once
    // the view draws it (at once, with false, without an engine).
    void updateSnapshot(std::function<void(bool ok)> done = nullptr);
    // Runs the main loop until every live web view with an engine has no load in flight
    // (or `timeout` seconds pass), then gives each a fresh snapshot: for pictures of the
    // screen taken at once after.
    static void settleAll(double timeout);
    // The latest picture of the page the view draws (engine only).
    const std::shared_ptr<const gfx::Image>& pageImage() const { return pageImage_; }
    // Input for the page (engine only): points in the view; in typed text "\n" is the
    // return key and "\b" the backspace key.
    void scrollPage(gfx::Point at, double dx, double dy);
    void typeText(const std::string& text);

    const std::string& url() const { return url_; }
    const std::string& title() const { return title_; }
    double estimatedProgress() const { return progress_; }
    bool isLoading() const { return loading_; }

    // Key-value observation of the keys above; the id removes it.
    uint64_t addObserver(const std::string& keyPath, Observer observer);
    void removeObserver(uint64_t id);

    // Runs later on the main queue with the value as text, or no value.
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr);
    // The same with the script's value as JSON (no value: undefined or an error).
    using JsonCompletion = std::function<void(const std::optional<fnd::Json>& result, const std::optional<WebError>& error)>;
    void evaluateJavaScriptJson(const std::string& script, JsonCompletion completion);

    // --- What was asked of it.
    struct LoadRecord {
        net::HttpRequest request;  // as given
        // The agent the request goes out with: the view's agent once the navigation starts
        // (after the policy decision), or when it was asked while it never started.
        std::string userAgent;
    };
    const std::vector<LoadRecord>& loadRecords() const { return loads_; }
    // Every request that left for a document, in order: started main-frame navigations,
    // followed redirects and frame loads, each with the agent it carried.
    struct SentRequest {
        net::HttpRequest request;
        std::string userAgent;
        bool mainFrame = true;
    };
    const std::vector<SentRequest>& sentRequests() const { return sent_; }
    // Navigations started (after the policy decision), in order.
    const std::vector<net::HttpRequest>& startedNavigations() const { return started_; }
    struct Injection {
        std::string frameUrl;
        bool mainFrame = true;
        UserScriptInjectionTime time = UserScriptInjectionTime::AtDocumentStart;
        std::string source;
    };
    const std::vector<Injection>& injectedScripts() const { return injections_; }
    const std::vector<std::string>& evaluatedScripts() const { return evaluated_; }
    // document.cookie as scripts in that frame set it (the main frame when empty).
    std::string documentCookie(const std::string& frameUrl = "") const;
    uint64_t currentNavigation() const { return current_ ? current_->id : 0; }

    // --- Test driver: the page's side.
    void simulateCommit();
    void simulateProgress(double progress);
    void simulateTitle(const std::string& title);
    void simulateFinish();
    void simulateFail(const std::string& domain, int code, const std::string& message = "");
    void simulateSubframeLoad(const std::string& url);
    // The server answers the navigation in flight (not yet committed) with a redirect to
    // `url`; the new request keeps the old one's header fields, as the loader does.
    void simulateServerRedirect(const std::string& url);
    enum class LinkTarget { MainFrame, Subframe, NewWindow };
    // A link in the page is activated; NewWindow asks without a target frame.
    void simulateLinkActivated(const std::string& url, LinkTarget target = LinkTarget::MainFrame);
    // A page script posts a message; false when no handler has that name.
    bool simulateScriptMessage(const std::string& name, const fnd::Json& body);

    void layoutSubviews() override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    class EngineEvents;
    friend class EngineEvents;
    void syncEngine();
    void engineDecide(uint64_t decision, const NavigationAction& action);

    struct Current {
        uint64_t id = 0;
        net::HttpRequest request;
        bool committed = false;
    };
    void decide(const NavigationAction& action, std::function<void()> allowed);
    uint64_t beginNavigation(const net::HttpRequest& request);
    void inject(const std::string& frameUrl, bool mainFrame, UserScriptInjectionTime time);
    void runScriptInFrame(const std::string& frameUrl, const std::string& source);
    void notify(const char* keyPath);
    void setProgress(double p);
    void setLoading(bool l);

    WebViewConfiguration configuration_;
    std::weak_ptr<WebNavigationDelegate> navigationDelegate_;
    std::weak_ptr<WebUIDelegate> uiDelegate_;
    std::shared_ptr<ScrollView> scrollView_;
    std::string customUserAgent_;
    bool backForwardGestures_ = false;
    std::string url_, title_;
    double progress_ = 0;
    bool loading_ = false;
    std::optional<Current> current_;
    std::optional<net::HttpRequest> lastRequest_;
    uint64_t nextNavigation_ = 1;
    std::vector<LoadRecord> loads_;
    std::vector<net::HttpRequest> started_;
    std::vector<SentRequest> sent_;
    std::vector<Injection> injections_;
    std::vector<std::string> evaluated_;
    std::map<std::string, std::map<std::string, std::string>> cookies_;  // frame -> name -> value
    std::vector<std::pair<uint64_t, std::pair<std::string, Observer>>> observers_;
    uint64_t nextObserver_ = 1;
    bool canGoBack_ = false, canGoForward_ = false;
    // The engine side: what it was last told, so it is told only of changes.
    std::shared_ptr<WebEngine> engine_;
    std::shared_ptr<EngineEvents> engineEvents_;
    std::vector<UserScript> sentScripts_;
    std::vector<std::string> sentHandlers_;
    std::string sentAgent_;
    gfx::Size sentSize_;
    std::shared_ptr<const gfx::Image> pageImage_;
    bool registered_ = false;
    // A load was asked of the engine and has neither finished, failed nor been refused.
    bool awaitingEngine_ = false;
    gfx::Point touchStart_, touchLast_;
    bool touchMoved_ = false;
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace ui
