/*
 * Builds the user agents the app sends. The request agent is a fixed prefix, the project tag and
 * the common fields; the web agent is the browser's own agent with a marker and the same fields
 * appended. The web agent is rebuilt from the cached agent when that carries the marker, otherwise
 * from a hidden web view's navigator.userAgent. It is then registered as a default, cached and
 * handed to the completion, while the version text and the device name come from the bundle and
 * the kernel.
 */
#include "KLLoginHelper.h"

#include <sys/utsname.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "KLUdpConfig.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "net/WebViewUserAgent.h"

namespace {

// Everything from this marker on is the app's own suffix; cutting at it brings a cached or web
// view agent back to the browser's part.
const char* const kWebUserAgentMarker = "/PlinthUAID";

// Uid 0 means nobody is signed in: the field stays empty.
std::string uidField(int32_t uid) { return uid == 0 ? std::string() : std::to_string(uid); }

// The fields after the tag: id, device, session, "IOS", version, 0, uid.
std::string commonFields(int32_t uid, const std::string& sessionId) {
    // Example: uid 0 and session "s" give "<id>/<device>/s/IOS/<version>/0/", with an empty last
    // field.
    std::string s;
    s += KLUdpConfig::currentAppProjectId();
    s += "/" + KLLoginHelper::currentDeviceName();
    s += "/" + sessionId;
    s += "/IOS/" + KLLoginHelper::currentVersion();
    s += "/0/" + uidField(uid);
    return s;
}

// Keeps the cut text free of earlier suffixes so the agent never grows on rebuilds.
std::string cutBeforeMarker(const std::string& ua) {
    auto pos = ua.find(kWebUserAgentMarker);
    return pos == std::string::npos ? ua : ua.substr(0, pos);
}

void registerWebUserAgent(const std::string& ua) {
    fnd::UserDefaults::standard().registerDefaults(fnd::Json{{kKLWebUserAgentDefaultsKey, ua}});
}

// The hidden web view of the last rebuild; kept until the next one replaces it.
std::mutex gWebViewMutex;
std::shared_ptr<net::HiddenWebView> gHiddenWebView;

std::mutex gVersionMutex;
std::string gVersion;

}  // namespace

std::string KLLoginHelper::resetReqUseragentWithUidSession_id(int32_t uid, const std::string& sessionId) {
    return "PlinthReqUAID/" + KLUdpConfig::currentAppProjectTag() + "/" + commonFields(uid, sessionId);
}

std::string KLLoginHelper::webUserAgentSuffix(int32_t uid, const std::string& sessionId) {
    return std::string(kWebUserAgentMarker) + "/" + KLUdpConfig::currentAppProjectTag() + "/" +
           commonFields(uid, sessionId);
}

void KLLoginHelper::resetUseragentWithUidSession_idComplication(int32_t uid, const std::string& sessionId,
                                                               KLUserAgentCompletion completion) {
    auto& defaults = fnd::UserDefaults::standard();
    const std::string suffix = webUserAgentSuffix(uid, sessionId);

    // A cached agent is reused only if it holds the marker; then no web view is needed and the
    // completion runs before this call returns.
    std::string cached = defaults.stringForKey(kUserDefaultsKeyOfLoginUserAgentCache).value_or("");
    if (!cached.empty() && cached.find(kWebUserAgentMarker) != std::string::npos) {
        std::string base = cutBeforeMarker(cached);
        // The browser part is registered first and the full agent after it, under the same key.
        registerWebUserAgent(base);
        std::string ua = base + suffix;
        registerWebUserAgent(ua);
        defaults.setString(kUserDefaultsKeyOfLoginUserAgentCache, ua);
        defaults.synchronize();
        if (completion) completion(ua);
        return;
    }

    // The global keeps this web view alive until the next rebuild replaces it; the callback holds
    // it as well.
    auto webView = net::HiddenWebView::create();
    {
        std::lock_guard<std::mutex> lock(gWebViewMutex);
        gHiddenWebView = webView;
    }
    webView->evaluateJavaScript("navigator.userAgent",
                                [webView, suffix, completion](const std::optional<std::string>& result) {
        // A missing result gives an empty base, so the agent is then the suffix alone.
        std::string base = result.value_or("");
        // The web view may already report an agent with an earlier suffix; cutting at the marker
        // keeps the suffix from repeating.
        if (base.find(kWebUserAgentMarker) != std::string::npos) {
            base = cutBeforeMarker(base);
            registerWebUserAgent(base);
        }
        std::string ua = base + suffix;
        registerWebUserAgent(ua);
        auto& d = fnd::UserDefaults::standard();
        d.setString(kUserDefaultsKeyOfLoginUserAgentCache, ua);
        d.synchronize();
        webView->setCustomUserAgent(ua);
        if (completion) completion(ua);
    });
}

// Without the cache, the next rebuild asks a new hidden web view.
void KLLoginHelper::clearUseragentCache() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.remove(kUserDefaultsKeyOfLoginUserAgentCache);
    defaults.synchronize();
}

std::string KLLoginHelper::currentVersion() {
    std::lock_guard<std::mutex> lock(gVersionMutex);
    // Cached after the first non-empty read; an empty version is read again on each call.
    if (gVersion.empty()) gVersion = fnd::Bundle::main().shortVersion();
    return gVersion;
}

std::string KLLoginHelper::deviceNameForIdentifier(const std::string& identifier) {
    static const std::unordered_map<std::string, std::string> names = {
        {"i386", "iPhone Simulator"},
        {"x86_64", "iPad Simulator"},
        {"iPhone1,1", "iPhone"}, {"iPhone1,2", "iPhone"}, {"iPhone2,1", "iPhone"},
        {"iPhone3,1", "iPhone 4"}, {"iPhone3,2", "iPhone 4"}, {"iPhone3,3", "iPhone 4"},
        {"iPhone4,1", "iPhone 4s"},
        {"iPhone5,1", "iPhone 5"}, {"iPhone5,2", "iPhone 5"},
        {"iPhone5,3", "iPhone 5c"}, {"iPhone5,4", "iPhone 5c"},
        {"iPhone6,1", "iPhone 5s"}, {"iPhone6,2", "iPhone 5s"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"iPhone7,2", "iPhone 6"},
        {"iPhone8,1", "iPhone 6s"},
        {"iPhone8,2", "iPhone 6s Plus"},
        {"iPhone9,1", "iPhone 7"},
        {"iPhone9,2", "iPhone 7 Plus"},
        {"iPhone10,1", "iPhone 8"}, {"iPhone10,4", "iPhone 8"},
        {"iPhone10,2", "iPhone 8 Plus"}, {"iPhone10,5", "iPhone 8 Plus"},
        {"iPhone10,3", "iPhone X"}, {"iPhone10,6", "iPhone X"},
        {"iPhone8,4", "iPhone SE"},
        {"iPod1,1", "iPod Touch"}, {"iPod2,1", "iPod Touch"}, {"iPod3,1", "iPod Touch"},
        {"iPod4,1", "iPod Touch"}, {"iPod5,1", "iPod Touch"},
        {"iPad1,1", "iPad"},
        {"iPad2,1", "iPad 2"}, {"iPad2,2", "iPad 2"}, {"iPad2,3", "iPad 2"}, {"iPad2,4", "iPad 2"},
        {"iPad2,5", "iPad Mini"}, {"iPad2,6", "iPad Mini"}, {"iPad2,7", "iPad Mini"},
        {"iPad3,1", "iPad 3"}, {"iPad3,2", "iPad 3"}, {"iPad3,3", "iPad 3"},
        {"iPad3,4", "iPad 4"}, {"iPad3,5", "iPad 4"}, {"iPad3,6", "iPad 4"},
        {"iPad4,1", "iPad Air"}, {"iPad4,2", "iPad Air"}, {"iPad4,3", "iPad Air"},
        {"iPad4,4", "iPad Mini"}, {"iPad4,5", "iPad Mini"}, {"iPad4,6", "iPad Mini"},
    };
    // Identifiers not in the table are returned unchanged.
    auto it = names.find(identifier);
    return it == names.end() ? identifier : it->second;
}

std::string KLLoginHelper::currentDeviceName() {
    // The hardware model identifier; on this host the kernel's machine name.
    struct utsname info {};
    // A failed uname gives an empty identifier, which is returned as it is.
    std::string machine = uname(&info) == 0 ? std::string(info.machine) : std::string();
    return deviceNameForIdentifier(machine);
}
