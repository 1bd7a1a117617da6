#pragma once
// The notification service extension: before a remote notification is shown it removes
// the notifications already on screen that carry the same server message id
// ("server"/"msgid"), so each server message shows once. The content is never changed.
//
// Order of calls: didReceive stores the handler and a copy of the content; without "aps",
// without a "server" object or without a server message id of 1 or more the content goes
// back at once. Otherwise the delivered notifications are scanned on the centre's callback
// queue (removals made there), and 0.1 s later the content goes back on the main queue.
// Expiry hands back the stored content if that has not happened yet: the handler is called
// exactly once per request, by whichever comes first.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "NotificationContent.h"
#include "ServiceExtension.h"
#include "UserNotificationCenter.h"

class NotificationService : public notif::ServiceExtension {
public:
    // Seconds between the scan and the hand-back.
    static constexpr double kHandBackDelay = 0.1;

    // `center`: the centre to scan; the current one when null.
    explicit NotificationService(std::shared_ptr<notif::UserNotificationCenter> center = nullptr);

    void didReceiveNotificationRequestWithContentHandler(const notif::NotificationRequest& request,
                                                         notif::ContentHandler contentHandler) override;
    void serviceExtensionTimeWillExpire() override;

    notif::ContentHandler contentHandler() const;
    std::shared_ptr<notif::MutableNotificationContent> bestAttemptContent() const;

    // The server message id of a payload: "server" must be an object and its "msgid" an
    // integer or a text made only of digits (with an optional leading '-') within the
    // 64-bit range. Anything else has none.
    static std::optional<int64_t> serverMessageId(const fnd::Json& userInfo);

private:
    struct Pending {
        notif::ContentHandler handler;
        std::shared_ptr<notif::MutableNotificationContent> content;
        std::atomic<bool> handedBack{false};
    };
    static void handBack(const std::shared_ptr<Pending>& pending);

    std::shared_ptr<notif::UserNotificationCenter> center_;
    std::shared_ptr<Pending> pending_;
};
