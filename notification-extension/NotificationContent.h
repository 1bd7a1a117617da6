#pragma once
// The extension's own small notification framework: a notification's content, the
// request that carries it, a delivered notification, and their JSON form (the program's
// state file and output).
#include <functional>
#include <optional>
#include <string>

#include "foundation/Json.h"

namespace notif {

struct NotificationContent {
    std::string title;
    std::string body;
    std::string sound;
    std::optional<int64_t> badge;
    fnd::Json userInfo = fnd::Json::object();  // the remote payload as it arrived

    bool operator==(const NotificationContent&) const = default;
};

// The copy an extension may change before handing it back.
struct MutableNotificationContent : NotificationContent {
    explicit MutableNotificationContent(const NotificationContent& content) : NotificationContent(content) {}
};

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
};

// A notification the centre has delivered (shown).
struct Notification {
    NotificationRequest request;
    double date = 0;  // Unix seconds
};

// Called by the extension with the content to show.
using ContentHandler = std::function<void(const NotificationContent& content)>;

// The content the system makes of a remote payload: title and body from "aps"/"alert"
// (a text alert is the body), "sound" and an integer "badge" from "aps"; the whole payload
// is the user information.
NotificationContent contentFromPayload(const fnd::Json& payload);

fnd::Json contentToJson(const NotificationContent& content);
fnd::Json notificationToJson(const Notification& notification);
// nullopt unless the value has the shape notificationToJson writes.
std::optional<NotificationContent> contentFromJson(const fnd::Json& value);
std::optional<Notification> notificationFromJson(const fnd::Json& value);

}  // namespace notif
