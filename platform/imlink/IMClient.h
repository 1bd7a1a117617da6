#pragma once
// The push side of the IM client library: sign-in of the link, connection state reports
// and pushed messages. Shares one WebSocket link with ReqClient.
//
// Every delegate call and log line arrives on the library's own callback thread (never
// the main thread), one at a time and in order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace im {

// Connection states reported through onNetStat.
enum NetStat : uint32_t {
    kNetStatSignedIn = 0,       // login accepted (also after each automatic reconnect)
    kNetStatTimeout = 1,        // the link was lost or did not answer; reported once per outage
    kNetStatOtherLogin = 2,     // the session was taken over / refused; no automatic re-login
    kNetStatSignedOut = 3,      // logout confirmed
    kNetStatVersionTooLow = 6,  // login refused for the client version; no automatic re-login
    kNetStatLogoutFailed = 7,   // logout not confirmed (link down, refused or no answer)
};

// Tells the service that the app has dealt with one push: stored it, found it stored
// already, or discarded it on purpose. Until then the service keeps the push and sends it
// again at the next sign-in of the same account. Any thread; calling it twice, or after
// the link has gone down or moved to a restarted service, is harmless (the push then
// comes again and the app's own duplicate check drops it).
using PushAck = std::function<void()>;

class IMClientDelegate {
public:
    virtual ~IMClientDelegate() = default;
    virtual void onNetStat(uint32_t state) = 0;
    // One pushed JSON text and its acknowledgement. A push comes again after a reconnect
    // while it is not acknowledged; one already acknowledged is not delivered again.
    virtual void onMessage(const std::string& json, const PushAck& ack) = 0;
    // The service says this account signed in on another device; `info` is informational.
    virtual void onOtherLogin(const std::string& info) = 0;
};

class IMClient {
public:
    // Log lines of the library: (level 1 error .. 4 debug, line). Lines never carry a
    // session, cookie, user agent, request data or pushed text.
    using LogSink = std::function<void(uint64_t level, const std::string& line)>;

    IMClient();
    ~IMClient();
    IMClient(const IMClient&) = delete;
    IMClient& operator=(const IMClient&) = delete;

    // The delegate is held weakly; the raw form is for delegates that outlive the client
    // (process-wide singletons) and can be cleared with nullptr.
    void setDelegate(std::weak_ptr<IMClientDelegate> delegate);
    void setDelegate(IMClientDelegate* unownedDelegate);

    static void setLogSink(LogSink sink);

    // Signs the link in with the login record (JSON text with "uid", "token", ...).
    // The record is kept and sent again after every reconnect until logout or a refusal.
    // The outcome arrives as onNetStat (0, or 2 / 6 when refused, 1 on no answer).
    void login(const std::string& loginJson);
    // Outcome: 3 when the service confirms, 7 when it refuses, does not answer or the link is down.
    void logout();

    // Background: keep-alive pings pause. Foreground: a liveness ping at once, and an
    // immediate reconnect (skipping the backoff) when the link is down.
    void enterBackground();
    void enterForeground();
    // The network changed: reconnect now when down, else check liveness now.
    void networkChange();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace im
