#pragma once
// The web view script bridge: named handlers that page scripts call with data and a
// response callback, and calls from the app to the page's handlers. The bridge becomes the
// web view's navigation delegate: it keeps its own addresses (the "vsbridge" scheme) to
// itself and passes every other navigation event to the delegate given to it. Messages
// travel over the web view's script message handler named kMessageHandlerName, as
// {"handlerName", "data", "callbackId"}; answers go back to the page by script.
//
// Only the page the bridge serves may speak through it: a message is taken only from the
// main frame, and only while that frame's address passes the trusted-page test; an answer
// is sent only while the page shown still passes it. Anything else runs no handler, gets no
// answer and is logged once per bridge. With no test set, no page is trusted.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "ui/WebView.h"

namespace ui {

class WebScriptBridge : public WebNavigationDelegate, public std::enable_shared_from_this<WebScriptBridge> {
public:
    using ResponseCallback = std::function<void(const fnd::Json& data)>;
    using Handler = std::function<void(const fnd::Json& data, ResponseCallback respond)>;

    static constexpr const char* kMessageHandlerName = "vsBridge";
    static constexpr const char* kScheme = "vsbridge";

    // A bridge for `webView`, installed as its navigation delegate (the web view holds it
    // weakly: keep the bridge).
    static std::shared_ptr<WebScriptBridge> bridgeForWebView(const std::shared_ptr<WebView>& webView);
    ~WebScriptBridge() override;

    // Receives the navigation events that are not the bridge's own (held weakly).
    void setWebViewDelegate(const std::shared_ptr<WebNavigationDelegate>& delegate) { delegate_ = delegate; }
    // Which pages the bridge serves, asked with the main frame's address.
    void setTrustedPageTest(std::function<bool(const std::string& url)> test) { trustedPage_ = std::move(test); }
    void registerHandler(const std::string& name, Handler handler);
    void removeHandler(const std::string& name) { handlers_.erase(name); }
    // Calls a page handler; `response` gets the page's answer (see answerAppCall).
    void callHandler(const std::string& name, const fnd::Json& data = nullptr, ResponseCallback response = nullptr);

    struct AppCall {
        std::string handlerName;
        fnd::Json data;
        std::string callbackId;  // empty when no answer is wanted
    };
    // Calls the app made to the page, in order.
    const std::vector<AppCall>& appCalls() const { return appCalls_; }

    // --- Test driver: the page's side.
    // A page script calls an app handler; `onResponse` gets the app's answer. False when
    // the bridge is gone or has no such handler.
    static bool simulatePageCall(WebView& webView, const std::string& handlerName, const fnd::Json& data,
                                 std::function<void(const fnd::Json&)> onResponse = nullptr);
    // The page answers an app call.
    void answerAppCall(const std::string& callbackId, const fnd::Json& data);

    // Navigation delegate: the bridge's own addresses stop here, the rest goes on.
    void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                         std::function<void(NavigationActionPolicy)> decisionHandler) override;
    void didStartProvisionalNavigation(WebView& webView, uint64_t navigation) override;
    void didCommitNavigation(WebView& webView, uint64_t navigation) override;
    void didFinishNavigation(WebView& webView, uint64_t navigation) override;
    void didFailProvisionalNavigation(WebView& webView, uint64_t navigation, const WebError& error) override;
    void didFailNavigation(WebView& webView, uint64_t navigation, const WebError& error) override;

private:
    WebScriptBridge() = default;
    void receive(const ScriptMessage& message);

    bool trusted(const std::string& url) const { return trustedPage_ && trustedPage_(url); }

    std::weak_ptr<WebView> webView_;
    std::function<bool(const std::string& url)> trustedPage_;
    bool droppedLogged_ = false;
    std::weak_ptr<WebNavigationDelegate> delegate_;
    std::map<std::string, Handler> handlers_;
    std::vector<AppCall> appCalls_;
    std::map<std::string, ResponseCallback> pendingResponses_;
    uint64_t nextCallback_ = 1;
};

}  // namespace ui
