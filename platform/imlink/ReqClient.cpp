/*
 * Keeps, for each caller id, the token of the one request still awaited, and passes requests and
 * cancels to the shared Link under tokens unique across the process. The Link asks stillWanted
 * before sending and calls deliverResponse with the reply. A reply whose token no longer matches
 * its id's entry is dropped, so a replaced or cancelled request gets no callback. The mutex guards
 * the map, the spare node, the delegates and the id being delivered; cancel uses the condition
 * variable to wait out a running callback for its id.
 */
#include "imlink/ReqClient.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "imlink/Link.h"

namespace im {

namespace {
// Starts at 1 so that 0 never names a request: requestWithIdCmdData and cancel use 0 to mean "no
// token".
std::atomic<uint64_t> gNextToken{1};
}

struct ReqClient::Impl : detail::ReqSink, std::enable_shared_from_this<ReqClient::Impl> {
    std::shared_ptr<detail::Link> link = detail::Link::acquire();
    std::mutex m;
    std::condition_variable cv;
    std::unordered_map<int32_t, uint64_t> live;  // caller id -> token of its pending request
    // A node of `live` from an answered request, for the next one (under m).
    std::unordered_map<int32_t, uint64_t>::node_type spare;
    std::optional<int32_t> delivering;           // caller id whose callback runs now
    std::weak_ptr<ReqClientDelegate> weakDelegate;
    ReqClientDelegate* rawDelegate = nullptr;
    std::atomic<bool> onNetworkThread{false};

    bool stillWanted(int32_t callerId, uint64_t token) override {
        std::lock_guard<std::mutex> lk(m);
        auto it = live.find(callerId);
        return it != live.end() && it->second == token;
    }
    bool deliversOnNetworkThread() const override { return onNetworkThread.load(std::memory_order_relaxed); }

    void deliverResponse(int32_t callerId, uint64_t token, uint32_t code, const std::string& data) override {
        std::shared_ptr<ReqClientDelegate> strong;
        ReqClientDelegate* d;
        {
            std::lock_guard<std::mutex> lk(m);
            auto it = live.find(callerId);
            if (it == live.end() || it->second != token) return;  // cancelled or replaced
            auto node = live.extract(it);
            // Keeps at most one extracted node, so the next new id reuses its memory instead of
            // allocating; any other node is freed when `node` goes out of scope.
            if (spare.empty()) spare = std::move(node);
            // This is set before the lock is released, so a cancel on another thread sees the
            // running callback and waits for it.
            delivering = callerId;
            strong = weakDelegate.lock();
            // If the weak delegate has expired, this falls back to rawDelegate, which
            // setDelegate(weak) cleared to null, so no callback runs.
            d = strong ? strong.get() : rawDelegate;
        }
        // Called outside the lock, so the delegate may call request or cancel on this client
        // without deadlocking.
        if (d) d->onResponceCodeData(static_cast<uint32_t>(callerId), code, data);
        {
            std::lock_guard<std::mutex> lk(m);
            delivering.reset();
        }
        cv.notify_all();
    }
};

ReqClient::ReqClient() : impl_(std::make_shared<Impl>()) {}

ReqClient::~ReqClient() {
    std::unordered_map<int32_t, uint64_t> live;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        live.swap(impl_->live);
    }
    // The Link's cancels run after the lock is dropped; a reply that still arrives finds `live`
    // empty and is dropped.
    for (auto& [id, token] : live) impl_->link->cancel(token);
}

void ReqClient::setDelegate(std::weak_ptr<ReqClientDelegate> delegate) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->weakDelegate = std::move(delegate);
    impl_->rawDelegate = nullptr;
}

void ReqClient::setDelegate(ReqClientDelegate* unownedDelegate) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->weakDelegate.reset();
    impl_->rawDelegate = unownedDelegate;
}

void ReqClient::setDeliversOnNetworkThread(bool onNetworkThread) { impl_->onNetworkThread.store(onNetworkThread); }

void ReqClient::requestWithIdCmdData(int32_t reqId, const std::string& cmd, const std::string& data) {
    uint64_t token = gNextToken.fetch_add(1);
    uint64_t replaced = 0;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        auto it = impl_->live.find(reqId);
        if (it != impl_->live.end()) {
            replaced = it->second;
            // For example, if id 7 is pending with token 5 and the new request takes token 9, the
            // entry becomes 9 and token 5 is cancelled. A late reply for 5 then fails the token
            // check in deliverResponse.
            it->second = token;
        } else if (!impl_->spare.empty()) {
            impl_->spare.key() = reqId;
            impl_->spare.mapped() = token;
            impl_->live.insert(std::move(impl_->spare));
        } else {
            impl_->live.emplace(reqId, token);
        }
    }
    if (replaced) impl_->link->cancel(replaced);
    // The Link keeps only a weak reference to impl_, so a reply arriving after the Impl has gone
    // is not delivered.
    impl_->link->request(impl_, reqId, token, cmd, data);
}

void ReqClient::cancel(int32_t reqId) {
    uint64_t token = 0;
    {
        std::unique_lock<std::mutex> lk(impl_->m);
        auto it = impl_->live.find(reqId);
        if (it != impl_->live.end()) {
            token = it->second;
            impl_->live.erase(it);
        }
        // A callback for this id that already started finishes before cancel returns,
        // so nothing about the id runs afterwards (unless we are that callback, on either
        // of the library's threads).
        if (!impl_->link->onCallbackThread() && !impl_->link->onNetworkThread()) {
            impl_->cv.wait(lk, [&] { return !impl_->delivering || *impl_->delivering != reqId; });
        }
    }
    // A token of 0 means the id had nothing pending, so the Link is not asked to cancel anything.
    if (token) impl_->link->cancel(token);
}

void ReqClient::keepAlive() { impl_->link->keepAlive(); }

}  // namespace im
