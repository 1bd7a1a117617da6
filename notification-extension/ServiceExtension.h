#pragma once
// The base of a notification service extension: the system hands it each incoming
// request with a content handler, and tells it when its time is up. The base hands the
// content back unchanged.
#include "NotificationContent.h"

namespace notif {

class ServiceExtension {
public:
    virtual ~ServiceExtension() = default;
    // Called on the main queue. The handler must be called once with the content to show.
    virtual void didReceiveNotificationRequestWithContentHandler(const NotificationRequest& request,
                                                                 ContentHandler contentHandler) {
        if (contentHandler) contentHandler(request.content);
    }
    // Called on the main queue when the system stops waiting for the handler.
    virtual void serviceExtensionTimeWillExpire() {}
};

}  // namespace notif
