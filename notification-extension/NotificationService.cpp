/*
 * Handles a notification request: it keeps the handler and a copy of the content in a shared
 * Pending record, reads the payload's server message id, asks the centre for the delivered
 * notifications and removes those with the same id, then hands the unchanged content back after a
 * short delay. The Pending record's flag lets either the delayed hand-back or expiry call the
 * handler, but only the first of them.
 */
#include "NotificationService.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Queue.h"

// A null center falls back to the current one.
NotificationService::NotificationService(std::shared_ptr<notif::UserNotificationCenter> center)
    : center_(center ? std::move(center) : notif::UserNotificationCenter::current()) {}

std::optional<int64_t> NotificationService::serverMessageId(const fnd::Json& userInfo) {
    if (!userInfo.is_object()) return std::nullopt;
    auto server = userInfo.find("server");
    if (server == userInfo.end() || !server->is_object()) return std::nullopt;
    auto msgid = server->find("msgid");
    if (msgid == server->end()) return std::nullopt;
    if (msgid->is_number_integer()) {
        // Values of 2^63 and above are stored unsigned and would wrap negative as int64, so they
        // have no id.
        if (msgid->is_number_unsigned() && msgid->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            return std::nullopt;
        return msgid->get<int64_t>();
    }
    if (msgid->is_string()) {
        // The whole text must be the number: the tolerant reader's "12abc" → 12 would
        // remove notifications of another message.
        const auto& text = msgid->get_ref<const std::string&>();
        int64_t value = 0;
        // from_chars takes a leading '-' but not '+' or spaces: "-5" gives -5, which didReceive
        // then turns away, while "+5" and " 5" give none.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void NotificationService::handBack(const std::shared_ptr<Pending>& pending) {
    // exchange returns the earlier flag, so only the first of the delayed hand-back and expiry
    // gets past.
    if (pending->handedBack.exchange(true)) return;
    if (pending->handler) pending->handler(*pending->content);
}

void NotificationService::didReceiveNotificationRequestWithContentHandler(const notif::NotificationRequest& request,
                                                                          notif::ContentHandler contentHandler) {
    // Stored on entry, so that expiry during the scan still shows the notification.
    auto pending = std::make_shared<Pending>();
    pending->handler = std::move(contentHandler);
    pending->content = std::make_shared<notif::MutableNotificationContent>(request.content);
    pending_ = pending;

    const fnd::Json& userInfo = request.content.userInfo;
    const bool hasAps = userInfo.is_object() && userInfo.contains("aps");
    const auto msgid = hasAps ? serverMessageId(userInfo) : std::nullopt;
    // An id below 1 counts as none, so nothing is scanned.
    if (!msgid || *msgid < 1) {
        handBack(pending);
        return;
    }
    auto center = center_;
    // The callback holds its own references to the centre and the Pending record, so both outlive
    // a later request replacing pending_.
    center->getDeliveredNotifications([center, id = *msgid, pending](std::vector<notif::Notification> delivered) {
        for (const auto& n : delivered) {
            // Another message's notification may carry the same identifier: it stays.
            if (serverMessageId(n.request.content.userInfo) == id)
                center->removeDeliveredNotificationsWithIdentifiers(
                    {n.request.identifier},
                    [id](const notif::Notification& m) { return serverMessageId(m.request.content.userInfo) == id; });
        }
        fnd::after(kHandBackDelay, fnd::mainQueue(), [pending] { handBack(pending); });
    });
}

void NotificationService::serviceExtensionTimeWillExpire() {
    if (pending_) handBack(pending_);
}

notif::ContentHandler NotificationService::contentHandler() const {
    return pending_ ? pending_->handler : nullptr;
}

std::shared_ptr<notif::MutableNotificationContent> NotificationService::bestAttemptContent() const {
    return pending_ ? pending_->content : nullptr;
}
