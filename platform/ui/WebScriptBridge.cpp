/*
 * Carries named calls both ways between the app and a page script over one script message handler.
 * A page message enters through receive, which checks the main frame and the trusted-page test,
 * looks up the handler and gives it a respond callback; that callback evaluates a reply script
 * only while the page shown still passes the test. App calls go out through callHandler, which
 * records each one and keeps its response callback under a generated id until answerAppCall takes
 * it. The static simulatePageCall plays the page's side, keeping its own callbacks and counter
 * attached to the web view, where the respond callback also looks for them.
 */
#include "ui/WebScriptBridge.h"

#include "foundation/Logger.h"

namespace ui {

namespace {

using PageCallbacks = std::map<std::string, std::function<void(const fnd::Json&)>>;
// Keys for the test driver's callback map and id counter, attached to the web view rather than to
// a bridge.
constexpr const char* kPageCallbacksKey = "ui.WebScriptBridge.pageCallbacks";
constexpr const char* kPageCounterKey = "ui.WebScriptBridge.pageCounter";

// True when the address starts with the scheme and a colon, e.g. "vsbridge:ready"; a bare
// "vsbridge" with no colon does not match.
bool isBridgeUrl(const std::string& url) {
    std::string prefix = std::string(WebScriptBridge::kScheme) + ":";
    return url.size() >= prefix.size() && url.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::shared_ptr<WebScriptBridge> WebScriptBridge::bridgeForWebView(const std::shared_ptr<WebView>& webView) {
    // Built with new because the constructor is private and make_shared cannot reach it. A null
    // web view gets a bridge that is wired to nothing.
    std::shared_ptr<WebScriptBridge> bridge(new WebScriptBridge());
    if (!webView) return bridge;
    bridge->webView_ = webView;
    webView->setNavigationDelegate(bridge);
    // The handler captures the bridge weakly, so it does not keep the bridge alive; once the
    // bridge is gone, messages are dropped.
    std::weak_ptr<WebScriptBridge> weak = bridge;
    webView->configuration().userContentController->addScriptMessageHandler(
        kMessageHandlerName, [weak](const ScriptMessage& m) {
            if (auto b = weak.lock()) b->receive(m);
        });
    return bridge;
}

WebScriptBridge::~WebScriptBridge() {
    // The handler is removed by name only.
    if (auto wv = webView_.lock()) wv->configuration().userContentController->removeScriptMessageHandler(kMessageHandlerName);
}

// Registering again under the same name replaces the earlier handler.
void WebScriptBridge::registerHandler(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

void WebScriptBridge::callHandler(const std::string& name, const fnd::Json& data, ResponseCallback response) {
    AppCall call{name, data, ""};
    if (response) {
        // Ids count up per bridge from app_cb_1. A call with no response gets no id, and the page
        // is sent no callbackId.
        call.callbackId = "app_cb_" + std::to_string(nextCallback_++);
        pendingResponses_[call.callbackId] = std::move(response);
    }
    // The call is recorded even when the web view is gone and nothing reaches the page.
    appCalls_.push_back(call);
    if (auto wv = webView_.lock()) {
        fnd::Json message{{"handlerName", name}, {"data", data}};
        if (!call.callbackId.empty()) message["callbackId"] = call.callbackId;
        // The message reaches the page as JSON text inside a call to the page's bridge object.
        wv->evaluateJavaScript("vsBridge._handleMessageFromApp(" + message.dump() + ");");
    }
}

void WebScriptBridge::answerAppCall(const std::string& callbackId, const fnd::Json& data) {
    auto it = pendingResponses_.find(callbackId);
    // An unknown or already answered id is ignored, so each response callback runs at most once.
    if (it == pendingResponses_.end()) return;
    // The callback is taken out of the map before it runs, so it can call answerAppCall or make
    // new calls without touching its own entry.
    auto cb = std::move(it->second);
    pendingResponses_.erase(it);
    if (cb) cb(data);
}

void WebScriptBridge::receive(const ScriptMessage& message) {
    if (!message.frame.isMainFrame || !trusted(message.frame.url)) {
        // Only the first dropped message of each bridge is logged, so a page that sends many logs
        // once.
        if (!droppedLogged_) {
            droppedLogged_ = true;
            // The address only: a page's query may carry what is not ours to log.
            const std::string& url = message.frame.url;
            KLLogWarn("web bridge: a message from %s %s dropped (not the served page)",
                      message.frame.isMainFrame ? "the page" : "a frame of",
                      url.substr(0, url.find_first_of("?#")).c_str());
        }
        return;
    }
    const fnd::Json& body = message.body;
    // A body that is not an object with a string handlerName is dropped without a log, unlike the
    // untrusted case.
    if (!body.is_object() || !body.contains("handlerName") || !body["handlerName"].is_string()) return;
    std::string name = body["handlerName"].get<std::string>();
    // Missing data becomes JSON null. A callbackId that is missing or not a string leaves the id
    // empty, and the respond callback then sends nothing.
    fnd::Json data = body.contains("data") ? body["data"] : fnd::Json(nullptr);
    std::string callbackId = body.contains("callbackId") && body["callbackId"].is_string()
                                 ? body["callbackId"].get<std::string>()
                                 : std::string();
    auto it = handlers_.find(name);
    if (it == handlers_.end() || !it->second) return;
    std::weak_ptr<WebView> weakView = webView_;
    // The callback holds the web view weakly and a copy of the trusted-page test as it is now, so
    // a later setTrustedPageTest does not change it. It may run after receive has returned.
    ResponseCallback respond = [weakView, callbackId, test = trustedPage_](const fnd::Json& answer) {
        auto wv = weakView.lock();
        if (!wv || callbackId.empty()) return;
        // The page may have gone elsewhere while the handler ran: a foreign page hears nothing.
        if (!test || !test(wv->url())) return;
        fnd::Json reply{{"responseId", callbackId}, {"responseData", answer}};
        wv->evaluateJavaScript("vsBridge._handleMessageFromApp(" + reply.dump() + ");");
        // For the test driver: simulatePageCall left its onResponse under the same id, so the
        // answer is handed to it once and the entry erased.
        auto* callbacks = wv->attached<PageCallbacks>(kPageCallbacksKey);
        if (!callbacks) return;
        auto cb = callbacks->find(callbackId);
        if (cb == callbacks->end()) return;
        auto fn = std::move(cb->second);
        callbacks->erase(cb);
        if (fn) fn(answer);
    };
    // The handler is copied before it runs, so it stays alive even if it removes or replaces
    // itself in handlers_.
    auto handler = it->second;
    handler(data, std::move(respond));
}

bool WebScriptBridge::simulatePageCall(WebView& webView, const std::string& handlerName, const fnd::Json& data,
                                       std::function<void(const fnd::Json&)> onResponse) {
    fnd::Json body{{"handlerName", handlerName}, {"data", data}};
    if (onResponse) {
        // The counter belongs to the web view, so ids stay distinct across bridges on the same
        // view; the first call gets page_cb_1.
        uint64_t* counter = webView.attached<uint64_t>(kPageCounterKey);
        if (!counter) {
            webView.setAttached<uint64_t>(kPageCounterKey, 0);
            counter = webView.attached<uint64_t>(kPageCounterKey);
        }
        std::string id = "page_cb_" + std::to_string(++*counter);
        if (!webView.attached<PageCallbacks>(kPageCallbacksKey)) webView.setAttached(kPageCallbacksKey, PageCallbacks{});
        (*webView.attached<PageCallbacks>(kPageCallbacksKey))[id] = std::move(onResponse);
        body["callbackId"] = id;
    }
    // Delivered as if from the main frame at the view's current address. False when no handler of
    // that name is registered, e.g. after the bridge was destroyed.
    return webView.simulateScriptMessage(kMessageHandlerName, body);
}

void WebScriptBridge::decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                      std::function<void(NavigationActionPolicy)> decisionHandler) {
    // The bridge's own addresses are cancelled here and never reach the outer delegate.
    if (isBridgeUrl(action.request.url)) {
        decisionHandler(NavigationActionPolicy::Cancel);
        return;
    }
    // When no delegate was set, or it is gone, every other navigation is allowed.
    if (auto d = delegate_.lock()) d->decidePolicyForNavigationAction(webView, action, std::move(decisionHandler));
    else decisionHandler(NavigationActionPolicy::Allow);
}

// The remaining events pass through unchanged while a delegate lives, and are dropped otherwise.
void WebScriptBridge::didStartProvisionalNavigation(WebView& w, uint64_t n) {
    if (auto d = delegate_.lock()) d->didStartProvisionalNavigation(w, n);
}
void WebScriptBridge::didCommitNavigation(WebView& w, uint64_t n) {
    if (auto d = delegate_.lock()) d->didCommitNavigation(w, n);
}
void WebScriptBridge::didFinishNavigation(WebView& w, uint64_t n) {
    if (auto d = delegate_.lock()) d->didFinishNavigation(w, n);
}
void WebScriptBridge::didFailProvisionalNavigation(WebView& w, uint64_t n, const WebError& e) {
    if (auto d = delegate_.lock()) d->didFailProvisionalNavigation(w, n, e);
}
void WebScriptBridge::didFailNavigation(WebView& w, uint64_t n, const WebError& e) {
    if (auto d = delegate_.lock()) d->didFailNavigation(w, n, e);
}

}  // namespace ui
