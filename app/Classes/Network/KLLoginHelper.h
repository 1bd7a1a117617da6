#pragma once
// The two user agents that identify the app, its edition, the device and the signed-in
// interpreter: the request user agent the IM library sends, and the web user agent the
// app's web pages see.
#include <cstdint>
#include <functional>
#include <string>

using KLUserAgentCompletion = std::function<void(const std::string& userAgent)>;

// User-defaults keys.
inline constexpr const char* kUserDefaultsKeyOfLoginUserAgentCache = "kUserDefaultsKeyOfLoginUserAgentCache";
inline constexpr const char* kKLWebUserAgentDefaultsKey = "UserAgent";

class KLLoginHelper {
public:
    // Pure: stores nothing.
    static std::string resetReqUseragentWithUidSession_id(int32_t uid, const std::string& sessionId);
    // Main thread. The completion gets the web user agent at once (cached) or later on
    // the main thread (read through a hidden web view).
    static void resetUseragentWithUidSession_idComplication(int32_t uid, const std::string& sessionId,
                                                            KLUserAgentCompletion completion);
    static void clearUseragentCache();

    static std::string currentVersion();
    static std::string currentDeviceName();

    // The model name for a hardware identifier ("iPhone10,6" → "iPhone X"); an unknown
    // identifier is returned unchanged.
    static std::string deviceNameForIdentifier(const std::string& identifier);
    // The web suffix appended to the system's web user agent ("/PlinthUAID/...").
    static std::string webUserAgentSuffix(int32_t uid, const std::string& sessionId);
};
