/*
 * Keeps the delivered notifications and a log of removal requests in a State that the centre
 * shares, through shared_ptr, with the callbacks it posts to its serial queue, so a callback still
 * finds the list after the centre object is gone. Every read and change takes State's mutex.
 * getDeliveredNotifications copies the list under the lock and hands the copy to the completion
 * outside it. A process-wide current centre is created on first use under a separate mutex.
 */
#include "UserNotificationCenter.h"

#include <algorithm>

namespace notif {

namespace {
// Allocated once and never deleted, so it is never destroyed at exit.
std::mutex& currentMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<UserNotificationCenter>& currentCenter() {
    static auto* c = new std::shared_ptr<UserNotificationCenter>;
    return *c;
}
}  // namespace

UserNotificationCenter::UserNotificationCenter() : UserNotificationCenter(std::vector<Notification>{}) {}

UserNotificationCenter::UserNotificationCenter(std::vector<Notification> delivered)
    : state_(std::make_shared<State>()),
      queue_(std::make_shared<fnd::SerialQueue>("com.kelvor.notification.center.callback")) {
    // Keeps the newest kMaxDelivered entries: from 130 given, the first 30 are erased and indexes
    // 30 to 129 stay.
    if (delivered.size() > kMaxDelivered)
        delivered.erase(delivered.begin(), delivered.end() - static_cast<std::ptrdiff_t>(kMaxDelivered));
    state_->delivered = std::move(delivered);
}

std::shared_ptr<UserNotificationCenter> UserNotificationCenter::current() {
    std::lock_guard<std::mutex> lk(currentMutex());
    auto& c = currentCenter();
    // Created on first use; every later caller gets the same centre until setCurrent replaces it,
    // and setCurrent(nullptr) makes the next call create a fresh one.
    if (!c) c = std::make_shared<UserNotificationCenter>();
    return c;
}

void UserNotificationCenter::setCurrent(std::shared_ptr<UserNotificationCenter> center) {
    std::lock_guard<std::mutex> lk(currentMutex());
    currentCenter() = std::move(center);
}

void UserNotificationCenter::getDeliveredNotifications(std::function<void(std::vector<Notification>)> completion) {
    // With an empty completion nothing is queued.
    if (!completion) return;
    // Captures state_ rather than this, so the task does not depend on the centre object.
    queue_->async([state = state_, completion = std::move(completion)] {
        std::vector<Notification> snapshot;
        {
            std::lock_guard<std::mutex> lk(state->m);
            snapshot = state->delivered;
        }
        // Called after the lock is released, so the completion may call
        // removeDeliveredNotificationsWithIdentifiers on the same centre without blocking on the
        // non-recursive mutex.
        completion(std::move(snapshot));
    });
}

void UserNotificationCenter::removeDeliveredNotificationsWithIdentifiers(
    const std::vector<std::string>& identifiers, const std::function<bool(const Notification&)>& only) {
    // Checked before locking and stored in the Removal, which is logged even when nothing matches.
    const bool onQueue = queue_->isCurrent();
    std::lock_guard<std::mutex> lk(state_->m);
    state_->removals.push_back({identifiers, onQueue});
    auto& delivered = state_->delivered;
    delivered.erase(std::remove_if(delivered.begin(), delivered.end(),
                                    [&](const Notification& n) {
                                        // A notification goes only when its identifier is listed
                                        // and, if `only` is set, `only` accepts it; an empty list
                                        // removes nothing.
                                        return std::find(identifiers.begin(), identifiers.end(),
                                                         n.request.identifier) != identifiers.end() &&
                                               (!only || only(n));
                                    }),
                    delivered.end());
}

void UserNotificationCenter::deliver(Notification notification) {
    std::lock_guard<std::mutex> lk(state_->m);
    auto& delivered = state_->delivered;
    // At 100 entries this erases the oldest one, leaving 99, so the push brings it back to exactly
    // 100.
    if (delivered.size() >= kMaxDelivered)
        delivered.erase(delivered.begin(), delivered.end() - static_cast<std::ptrdiff_t>(kMaxDelivered - 1));
    delivered.push_back(std::move(notification));
}

std::vector<Notification> UserNotificationCenter::deliveredNotifications() const {
    std::lock_guard<std::mutex> lk(state_->m);
    return state_->delivered;
}

std::vector<UserNotificationCenter::Removal> UserNotificationCenter::removals() const {
    std::lock_guard<std::mutex> lk(state_->m);
    return state_->removals;
}

}  // namespace notif
