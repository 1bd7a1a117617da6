#pragma once
// The user-notification centre: authorisation (answered on the main queue; tests and the
// host set the answer), its delegate (foreground presentation and taps), and remote
// registration, whose device token the stand-in delivers to the registration delegate on
// the main queue (a fixed token of 32 bytes unless one is set).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Json.h"

namespace ui {

enum NotificationOptions : unsigned {
    NotificationOptionBadge = 1u << 0,
    NotificationOptionSound = 1u << 1,
    NotificationOptionAlert = 1u << 2,
    NotificationOptionCarPlay = 1u << 3,
};

struct UserNotification {
    std::string identifier;
    fnd::Json userInfo = fnd::Json::object();
};

struct NotificationResponse {
    UserNotification notification;
    std::string actionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";
};

class UserNotificationCenter;

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void willPresentNotification(UserNotificationCenter&, const UserNotification&,
                                         std::function<void(unsigned options)> completion) {
        completion(0);
    }
    virtual void didReceiveNotificationResponse(UserNotificationCenter&, const NotificationResponse&,
                                                std::function<void()> completion) {
        completion();
    }
};

// What the application's delegate hears about remote registration.
class RemoteNotificationRegistrationDelegate {
public:
    virtual ~RemoteNotificationRegistrationDelegate() = default;
    // `token` is the device token; null when the system handed over something that is not data.
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>* token) = 0;
    virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) = 0;
};

class UserNotificationCenter {
public:
    static UserNotificationCenter& current();

    // The completion runs on the main queue with the scripted answer.
    void requestAuthorizationWithOptions(unsigned options, std::function<void(bool granted, const std::string& error)> completion);
    unsigned requestedOptions() const { return requestedOptions_; }
    void setAuthorizationAnswer(bool granted) { granted_ = granted; }

    std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> d) { delegate_ = std::move(d); }

    // Registers the application; the token (or the failure) follows on the main queue.
    void registerForRemoteNotifications(std::weak_ptr<RemoteNotificationRegistrationDelegate> to);
    void setDeviceToken(std::vector<uint8_t> token) { token_ = std::move(token); }
    void setRegistrationFailure(std::string error) { failure_ = std::move(error); }

    // The system side: a notification arriving in the foreground; returns nothing, the
    // chosen options reach `presented`.
    void deliverForeground(const UserNotification& n, std::function<void(unsigned)> presented = nullptr);
    // The user taps a notification.
    void deliverTap(const UserNotification& n, std::function<void()> done = nullptr);

    void resetForTesting();

private:
    UserNotificationCenter();
    std::weak_ptr<UserNotificationCenterDelegate> delegate_;
    bool granted_ = true;
    unsigned requestedOptions_ = 0;
    std::vector<uint8_t> token_;
    std::string failure_;
};

}  // namespace ui
