/*
 * Answers "navigator.userAgent" for a hidden web view without running any script. The answer comes
 * from the instance's custom agent, else a non-empty "UserAgent" user default, else a process-wide
 * system agent behind its own mutex that starts from a built-in text. Results are always delivered
 * by posting to the main run loop.
 */
#include "net/WebViewUserAgent.h"

#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"

namespace net {

namespace {

const char* const kBuiltInSystemUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 "
    "(KHTML, like Gecko) Mobile/15E148";

std::mutex& systemMutex() {
    static std::mutex m;
    return m;
}

std::string& systemSlot() {
    static std::string ua = kBuiltInSystemUserAgent;
    return ua;
}

}  // namespace

std::shared_ptr<HiddenWebView> HiddenWebView::create() {
    return std::shared_ptr<HiddenWebView>(new HiddenWebView());
}

void HiddenWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    std::optional<std::string> result;
    // Only this exact text has a value. An empty resolved agent, for example after
    // setSystemUserAgent(""), also gives nullopt.
    if (script == "navigator.userAgent") {
        std::string custom = customUserAgent();
        std::string ua = custom.empty() ? defaultUserAgent() : custom;
        if (!ua.empty()) result = ua;
    }
    if (!completion) return;
    // Script results always come back later, never inside the call.
    fnd::RunLoop::main().post([completion = std::move(completion), result] { completion(result); });
}

void HiddenWebView::setCustomUserAgent(const std::string& userAgent) {
    std::lock_guard<std::mutex> lock(mutex_);
    customUserAgent_ = userAgent;
}

std::string HiddenWebView::customUserAgent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return customUserAgent_;
}

std::string HiddenWebView::defaultUserAgent() {
    if (auto registered = fnd::UserDefaults::standard().stringForKey("UserAgent")) {
        // An empty registered default falls through to the system agent.
        if (!registered->empty()) return *registered;
    }
    return systemUserAgent();
}

std::string HiddenWebView::systemUserAgent() {
    std::lock_guard<std::mutex> lock(systemMutex());
    return systemSlot();
}

void HiddenWebView::setSystemUserAgent(const std::string& userAgent) {
    std::lock_guard<std::mutex> lock(systemMutex());
    systemSlot() = userAgent;
}

void HiddenWebView::resetSystemUserAgent() { setSystemUserAgent(kBuiltInSystemUserAgent); }

}  // namespace net
