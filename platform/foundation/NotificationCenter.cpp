/*
 * Keeps a mutex-guarded map of observers keyed by increasing ids and delivers each posted
 * notification synchronously to every observer whose name and object filter match. addObserver
 * stores an Observer and returns a move-only ObserverToken holding the id and a pointer to the
 * centre; destroying, reassigning or calling remove() on the token calls removeObserver. post
 * snapshots the matching observers under the lock, then calls their handlers outside it in id
 * order. postOnMain forwards to post inline on the main thread, or through the main run loop
 * otherwise.
 */
#include "foundation/NotificationCenter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/RunLoop.h"

namespace fnd {

namespace {
// Owned jointly by the map and by any post that has already picked it as a target, so a delivery
// in progress keeps it alive after removal. An empty name matches every notification name.
struct Observer {
    std::string name;
    NotificationCenter::Handler handler;
    bool filtered = false;          // an object filter was given
    std::weak_ptr<void> object;     // the filter; not kept alive by the centre
    const void* objectAddress = nullptr;
    // Cleared on removal so that a post which snapshotted this observer earlier skips it; it is
    // atomic because removal and delivery can run on different threads.
    std::atomic<bool> active{true};
};
}  // namespace

struct NotificationCenter::Impl {
    std::mutex m;
    uint64_t nextId = 0;
    std::map<uint64_t, std::shared_ptr<Observer>> observers;  // ordered by registration
};

NotificationCenter::NotificationCenter() : impl_(std::make_shared<Impl>()) {}

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: tokens held by other singletons may remove themselves at exit.
    static NotificationCenter* c = new NotificationCenter;
    return *c;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, Handler handler,
                                              std::shared_ptr<void> object) {
    auto obs = std::make_shared<Observer>();
    obs->name = name;
    obs->handler = std::move(handler);
    if (object) {
        obs->filtered = true;
        obs->object = object;
        obs->objectAddress = object.get();
    }
    ObserverToken token;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        // The id is pre-incremented, so the first observer gets 1 and 0 never names an observer;
        // ObserverToken relies on 0 meaning "no observer".
        token.id_ = ++impl_->nextId;
        impl_->observers.emplace(token.id_, std::move(obs));
    }
    // The token keeps a raw pointer, so the centre must outlive every token it handed out; the
    // default centre is never destroyed.
    token.center_ = this;
    return token;
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<void> object, Json userInfo) {
    Notification n{name, std::move(object), std::move(userInfo)};
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        for (auto& [id, obs] : impl_->observers) {
            if (!obs->name.empty() && obs->name != name) continue;
            if (obs->filtered) {
                auto alive = obs->object.lock();
                // A filtered observer whose object has died matches nothing, and matching is by
                // pointer identity, so a post with a null object never reaches a filtered
                // observer.
                if (!alive || alive.get() != n.object.get()) continue;
            }
            targets.push_back(obs);
        }
    }
    // Delivered outside the lock: handlers may add or remove observers (themselves too);
    // one removed before its turn is skipped.
    for (auto& obs : targets) {
        if (!obs->active.load()) continue;
        if (obs->handler) obs->handler(n);
    }
}

void NotificationCenter::postOnMain(const std::string& name, std::shared_ptr<void> object, Json userInfo) {
    if (isMainThread()) {
        post(name, std::move(object), std::move(userInfo));
        return;
    }
    // The lambda captures this, so the centre must still exist when the main loop runs the task;
    // it is mutable so the captured values can be moved into post.
    RunLoop::main().post([this, name, object = std::move(object), userInfo = std::move(userInfo)]() mutable {
        post(name, std::move(object), std::move(userInfo));
    });
}

void NotificationCenter::removeObserver(uint64_t id) {
    std::shared_ptr<Observer> removed;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        auto it = impl_->observers.find(id);
        if (it == impl_->observers.end()) return;
        // The observer is taken out of the map and erased under the lock, but its flag is cleared
        // and it is released after the lock is dropped.
        removed = std::move(it->second);
        impl_->observers.erase(it);
    }
    removed->active.store(false);
    // `removed` (and its handler's captures) is released here, outside the lock.
}

void NotificationCenter::removeAll() {
    std::map<uint64_t, std::shared_ptr<Observer>> removed;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        // The swap empties the map in one step under the lock. The tokens are not reset, so they
        // still report active().
        removed.swap(impl_->observers);
    }
    for (auto& [id, obs] : removed) obs->active.store(false);
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->observers.size();
}

// ---------------------------------------------------------------------------------------

ObserverToken::~ObserverToken() { remove(); }

ObserverToken::ObserverToken(ObserverToken&& o) noexcept : id_(o.id_), center_(o.center_) {
    // Zeroing the source keeps its destructor from removing the observer that this token now owns.
    o.id_ = 0;
    o.center_ = nullptr;
}

ObserverToken& ObserverToken::operator=(ObserverToken&& o) noexcept {
    if (this != &o) {
        // The observer this token already held is removed before it takes over the other token's
        // observer.
        remove();
        id_ = o.id_;
        center_ = o.center_;
        o.id_ = 0;
        o.center_ = nullptr;
    }
    return *this;
}

void ObserverToken::remove() {
    // The fields are cleared afterwards, so later calls and the destructor do nothing.
    if (center_ && id_) center_->removeObserver(id_);
    center_ = nullptr;
    id_ = 0;
}

bool ObserverToken::active() const { return center_ != nullptr && id_ != 0; }

}  // namespace fnd
