/*
 * Serves as a process-wide notification centre whose answers tests and the host script ahead of
 * time. Authorisation and remote-registration results go to the main queue, carrying the values
 * that held when the request was made. Foreground and tap deliveries go to the delegate, which is
 * held weakly; when it is gone, the callbacks complete at once. resetForTesting restores the
 * defaults.
 */
#include "ui/UserNotificationCenter.h"

#include "foundation/Queue.h"
#include "ui/Application.h"

namespace ui {

namespace {
std::vector<uint8_t> defaultToken() {
    std::vector<uint8_t> t(32);
    // The same 32 bytes come back on every call, so a reset restores exactly the default token.
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(0x5a ^ (i * 37));
    return t;
}
}  // namespace

UserNotificationCenter::UserNotificationCenter() : token_(defaultToken()) {}

UserNotificationCenter& UserNotificationCenter::current() {
    static UserNotificationCenter c;
    return c;
}

void UserNotificationCenter::requestAuthorizationWithOptions(
    unsigned options, std::function<void(bool, const std::string&)> completion) {
    requestedOptions_ = options;
    // The answer is captured now, so a later setAuthorizationAnswer does not change a pending
    // reply; the error text is empty when access is granted.
    bool granted = granted_;
    fnd::mainQueue().async([completion = std::move(completion), granted] {
        if (completion) completion(granted, granted ? std::string() : std::string("denied"));
    });
}

void UserNotificationCenter::registerForRemoteNotifications(std::weak_ptr<RemoteNotificationRegistrationDelegate> to) {
    Application::shared().registerForRemoteNotifications();
    auto token = token_;
    // The token and failure are copied now; a non-empty failure wins over the token.
    auto failure = failure_;
    fnd::mainQueue().async([to, token, failure] {
        auto d = to.lock();
        // If the delegate is gone by the time the queue runs, nothing is delivered.
        if (!d) return;
        if (!failure.empty()) d->didFailToRegisterForRemoteNotificationsWithError(failure);
        else d->didRegisterForRemoteNotificationsWithDeviceToken(&token);
    });
}

void UserNotificationCenter::deliverForeground(const UserNotification& n, std::function<void(unsigned)> presented) {
    auto d = delegate();
    // With no delegate, presented receives 0 options at once.
    if (!d) { if (presented) presented(0); return; }
    d->willPresentNotification(*this, n, [presented](unsigned o) { if (presented) presented(o); });
}

void UserNotificationCenter::deliverTap(const UserNotification& n, std::function<void()> done) {
    auto d = delegate();
    if (!d) { if (done) done(); return; }
    NotificationResponse r;
    r.notification = n;
    d->didReceiveNotificationResponse(*this, r, [done] { if (done) done(); });
}

void UserNotificationCenter::resetForTesting() {
    delegate_.reset();
    granted_ = true;
    requestedOptions_ = 0;
    token_ = defaultToken();
    failure_.clear();
}

}  // namespace ui
