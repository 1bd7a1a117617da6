/*
 * Records app registrations and payment requests under one mutex, and forwards responses to a
 * weakly held delegate on the main run loop. sendRequest is refused until registerApp has recorded
 * at least one registration.
 */
#include "kits/ChatPayKit.h"

#include "foundation/RunLoop.h"

namespace kits {

ChatPayKit& ChatPayKit::shared() {
    // Never freed, so the kit outlives static destruction.
    static auto* kit = new ChatPayKit;
    return *kit;
}

bool ChatPayKit::registerApp(const std::string& appId, const std::string& universalLink) {
    if (appId.empty()) return false;
    std::lock_guard<std::mutex> lk(m_);
    // A repeated registration is appended, not replaced.
    registrations_.push_back({appId, universalLink});
    return true;
}

bool ChatPayKit::sendRequest(const ChatPayRequest& request) {
    std::lock_guard<std::mutex> lk(m_);
    if (registrations_.empty()) return false;
    requests_.push_back(request);
    return true;
}

void ChatPayKit::setResponseDelegate(std::weak_ptr<ChatResponseDelegate> delegate) {
    std::lock_guard<std::mutex> lk(m_);
    delegate_ = std::move(delegate);
}

std::vector<ChatPayKit::Registration> ChatPayKit::registrations() const {
    std::lock_guard<std::mutex> lk(m_);
    return registrations_;
}

std::vector<ChatPayRequest> ChatPayKit::sentRequests() const {
    std::lock_guard<std::mutex> lk(m_);
    return requests_;
}

// The delegate is copied under the lock and the task holds only that weak copy. If the delegate is
// gone when the task runs, the response is dropped, and changing the delegate afterwards does not
// redirect it.
void ChatPayKit::deliverResponse(const ChatResponse& response) {
    std::weak_ptr<ChatResponseDelegate> target;
    {
        std::lock_guard<std::mutex> lk(m_);
        target = delegate_;
    }
    fnd::RunLoop::main().dispatch([target, response] {
        if (auto delegate = target.lock()) delegate->onResponse(response);
    });
}

// Responses already dispatched keep their own weak delegate and can still arrive.
void ChatPayKit::resetForTesting() {
    std::lock_guard<std::mutex> lk(m_);
    registrations_.clear();
    requests_.clear();
    delegate_.reset();
}

}  // namespace kits
