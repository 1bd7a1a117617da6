#pragma once
// The notification centre as the extension sees it: the notifications on screen, read
// through a callback on the centre's own serial queue, and removed by identifier.
// Thread-safe. The program keeps one in a state file; tests keep one in memory.
//
// Like a phone's, the centre keeps a bounded number of notifications (kMaxDelivered): a
// delivery past it drops the oldest, and a centre made from a longer list keeps its newest.
// So a scan of what is on screen costs the same however long the device has been receiving.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NotificationContent.h"
#include "foundation/Queue.h"

namespace notif {

class UserNotificationCenter {
public:
    struct Removal {
        std::vector<std::string> identifiers;
        bool onCallbackQueue = false;  // made from the centre's own queue
    };

    static constexpr size_t kMaxDelivered = 100;

    UserNotificationCenter();
    explicit UserNotificationCenter(std::vector<Notification> delivered);

    // The centre extensions use unless given one.
    static std::shared_ptr<UserNotificationCenter> current();
    static void setCurrent(std::shared_ptr<UserNotificationCenter> center);

    // The delivered notifications, oldest first, to `completion` on the centre's queue.
    void getDeliveredNotifications(std::function<void(std::vector<Notification>)> completion);
    // Removes the delivered notifications with one of `identifiers`; with `only`, just
    // those of them it accepts (identifiers need not be unique on screen, as when the same
    // request identifier came with two messages).
    void removeDeliveredNotificationsWithIdentifiers(const std::vector<std::string>& identifiers,
                                                     const std::function<bool(const Notification&)>& only = nullptr);

    // ---- the system's side ----
    // Shows a notification (appended as the newest; the oldest goes past kMaxDelivered).
    void deliver(Notification notification);
    std::vector<Notification> deliveredNotifications() const;
    std::vector<Removal> removals() const;
    fnd::SerialQueue& callbackQueue() { return *queue_; }

private:
    // Shared with queued callbacks, which may outlive the centre object.
    struct State {
        std::mutex m;
        std::vector<Notification> delivered;
        std::vector<Removal> removals;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<fnd::SerialQueue> queue_;
};

}  // namespace notif
