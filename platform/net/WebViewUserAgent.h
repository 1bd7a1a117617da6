#pragma once
// A hidden, off-screen web view that can answer "navigator.userAgent", as the platform's
// web view would. Its answer is, in order: its own custom user agent, the app-wide
// "UserAgent" default when one is registered or set, else the system's web user agent.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace net {

class HiddenWebView {
public:
    // Result of a script: the value as text, or nullopt when the script gave nothing.
    using ScriptCompletion = std::function<void(const std::optional<std::string>& result)>;

    // A web view with a zero frame and the default configuration.
    static std::shared_ptr<HiddenWebView> create();

    // Evaluates `script`; the completion runs later on the main thread. Only
    // "navigator.userAgent" has a value here; every other script gives nothing.
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion);

    void setCustomUserAgent(const std::string& userAgent);
    std::string customUserAgent() const;

    // The user agent a new web view presents now (custom agent aside).
    static std::string defaultUserAgent();

    // The system's own web user agent; tests may replace it (an empty text makes
    // "navigator.userAgent" give nothing).
    static std::string systemUserAgent();
    static void setSystemUserAgent(const std::string& userAgent);
    static void resetSystemUserAgent();

private:
    HiddenWebView() = default;
    mutable std::mutex mutex_;
    std::string customUserAgent_;
};

}  // namespace net
