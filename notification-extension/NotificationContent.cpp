/*
 * Turns a remote payload into notification content, and converts content and delivered
 * notifications to and from the JSON of the state file. Reading a payload is lenient: missing or
 * mistyped fields leave empty texts or no badge, and the whole object is kept as user information.
 * Reading the state form is strict: any present field of the wrong type rejects the whole value,
 * so only the shapes contentToJson and notificationToJson write come back, with a null badge
 * meaning none.
 */
#include "NotificationContent.h"

namespace notif {

namespace {

// Missing or non-text values read as empty, so a numeric title becomes an empty one.
std::string textAt(const fnd::Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers only; a text or fraction is not a badge.
std::optional<int64_t> integerAt(const fnd::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    // A value such as 9223372036854775808 is held unsigned and exceeds INT64_MAX; it is refused
    // rather than wrapped negative.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return it->get<int64_t>();
}

}  // namespace

NotificationContent contentFromPayload(const fnd::Json& payload) {
    NotificationContent content;
    if (!payload.is_object()) return content;
    // Kept before the aps checks, so a payload without aps still carries its fields as user
    // information.
    content.userInfo = payload;
    auto aps = payload.find("aps");
    if (aps == payload.end() || !aps->is_object()) return content;
    if (auto alert = aps->find("alert"); alert != aps->end()) {
        if (alert->is_string()) {
            content.body = alert->get<std::string>();
        } else if (alert->is_object()) {
            content.title = textAt(*alert, "title");
            content.body = textAt(*alert, "body");
        }
    }
    content.sound = textAt(*aps, "sound");
    content.badge = integerAt(*aps, "badge");
    return content;
}

fnd::Json contentToJson(const NotificationContent& content) {
    fnd::Json j = fnd::Json::object();
    j["title"] = content.title;
    j["body"] = content.body;
    j["sound"] = content.sound;
    j["badge"] = content.badge ? fnd::Json(*content.badge) : fnd::Json(nullptr);
    j["userInfo"] = content.userInfo;
    return j;
}

fnd::Json notificationToJson(const Notification& notification) {
    return fnd::Json{{"identifier", notification.request.identifier},
                     {"date", notification.date},
                     {"content", contentToJson(notification.request.content)}};
}

std::optional<NotificationContent> contentFromJson(const fnd::Json& value) {
    if (!value.is_object()) return std::nullopt;
    for (const char* key : {"title", "body", "sound"}) {
        if (auto it = value.find(key); it != value.end() && !it->is_string()) return std::nullopt;
    }
    NotificationContent content;
    content.title = textAt(value, "title");
    content.body = textAt(value, "body");
    content.sound = textAt(value, "sound");
    // Null reads as no badge, matching how contentToJson writes an absent one.
    if (auto it = value.find("badge"); it != value.end() && !it->is_null()) {
        content.badge = integerAt(value, "badge");
        if (!content.badge) return std::nullopt;
    }
    if (auto it = value.find("userInfo"); it != value.end()) {
        if (!it->is_object()) return std::nullopt;
        content.userInfo = *it;
    }
    return content;
}

std::optional<Notification> notificationFromJson(const fnd::Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = value.find("identifier");
    auto content = value.find("content");
    if (id == value.end() || !id->is_string() || content == value.end()) return std::nullopt;
    auto parsed = contentFromJson(*content);
    if (!parsed) return std::nullopt;
    Notification n;
    n.request.identifier = id->get<std::string>();
    n.request.content = std::move(*parsed);
    // Absent leaves the date at 0; any number, fractional included, is taken.
    if (auto date = value.find("date"); date != value.end()) {
        if (!date->is_number()) return std::nullopt;
        n.date = date->get<double>();
    }
    return n;
}

}  // namespace notif
