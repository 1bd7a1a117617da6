#pragma once
// Process-wide settings of the IM client library. The app hands over its edition's
// project, the environment, the request user agent, and at IM sign-in the uid and the
// session cookie; the library sends them with its traffic (on connect, and again before
// the next frame whenever one of them changed).
//
// Every call is thread-safe and returns at once, except that reading the service's address
// waits while it is announced as coming (setServiceUrlPending).
#include <cstdint>
#include <string>

namespace im {

class ConfigApi {
public:
    // Project name of the edition ("KL_RUX"); set once at start-up.
    static void setProject(const std::string& project);
    // "release" or "test"; set once at start-up.
    static void setEnv(const std::string& env);
    // The request user agent (anonymous at start-up, the interpreter's at sign-in).
    static void setUserAgent(const std::string& userAgent);
    // The signed-in uid; 0 at sign-out.
    static void setUid(uint64_t uid);
    // "session_id=..." at sign-in; empty at sign-out.
    static void setCookie(const std::string& cookie);

    static std::string project();
    static std::string env();
    static std::string userAgent();
    static uint64_t uid();
    static std::string cookie();

    // Where the service lives: "ws://host:port/im" (or "wss://..." with verified TLS).
    // Default: the environment variable VESPARIN_SERVICE_URL, else "ws://127.0.0.1:8686/im".
    // A change takes effect on the next connection; a live link moves to the new place the
    // next time it is used (request, login, keep-alive).
    static void setServiceUrl(const std::string& url);
    // The address is coming: a service that starts beside the app. Until the next
    // setServiceUrl, serviceUrl(), serviceUrlIs() and fileHostBase() wait for it, so the
    // link connects once the service listens, never to the default address.
    static void setServiceUrlPending();
    static std::string serviceUrl();
    // serviceUrl() == url, without copying the address (asked for every request).
    static bool serviceUrlIs(const std::string& url);
    // The file host derived from the service URL: "http://host:port" ("https" for wss).
    static std::string fileHostBase();

    // Time-outs and intervals, in seconds. Tests use short ones.
    struct Tuning {
        double requestTimeout = 15.0;        // no reply by then: transport code 1
        double connectTimeout = 10.0;        // TCP + WebSocket handshake
        double loginTimeout = 15.0;          // no answer to login/logout by then
        double pingInterval = 20.0;          // keep-alive while in the foreground
        double pongTimeout = 10.0;           // silence after a ping: the link is dead
        double reconnectInitialDelay = 0.5;  // first retry; doubles up to the cap, with jitter
        double reconnectMaxDelay = 30.0;
        double uploadStallTimeout = 30.0;    // no byte moved for this long: upload code 3
        double uploadConnectTimeout = 10.0;  // no connection to the file host: upload code 1
        uint64_t uploadMaxBytes = 200ull * 1024 * 1024;  // larger (or empty) files: code 4
    };
    static void setTuning(const Tuning& tuning);
    static Tuning tuning();
    // The request time-out of the tuning alone (read for every request, without a lock).
    static double requestTimeout();

    // Bumped on every change of project/env/user agent/uid/cookie (the link resends them).
    static uint64_t generation();
};

}  // namespace im
