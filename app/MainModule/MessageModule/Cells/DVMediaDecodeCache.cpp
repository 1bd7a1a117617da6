/*
 * Keeps pictures in least-recently-used order: a list holds entries most recent first and a map
 * points from key to list node, both under one mutex. Reads move a hit to the front, writes
 * replace the key and then trim from the back. imageForKeyDecode keeps a waiter list per key, so
 * one decode serves every request that arrives while it runs.
 */
#include "DVMediaDecodeCache.h"

#include "foundation/Queue.h"
#include "foundation/RunLoop.h"

DVMediaDecodeCache& DVMediaDecodeCache::shared() {
    static DVMediaDecodeCache cache;
    return cache;
}

gfx::ImagePtr DVMediaDecodeCache::imageForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // splice moves the node without invalidating the iterator the map holds.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
}

void DVMediaDecodeCache::setImageForKey(const std::string& key, gfx::ImagePtr image) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) {
        order_.erase(it->second);
        index_.erase(it);
    }
    // Setting null only removes the key.
    if (!image) return;
    order_.emplace_front(key, std::move(image));
    index_[key] = order_.begin();
    // With capacity 24, the 25th distinct key evicts the least recently used one.
    while (order_.size() > capacity_) {
        index_.erase(order_.back().first);
        order_.pop_back();
    }
}

void DVMediaDecodeCache::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    order_.clear();
    index_.clear();
}

size_t DVMediaDecodeCache::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_.size();
}

void DVMediaDecodeCache::imageForKeyDecode(const std::string& key, std::function<gfx::ImagePtr()> decode,
                                           std::function<void(gfx::ImagePtr)> done) {
    if (auto image = imageForKey(key)) {
        if (done) done(image);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& waiters = waiting_[key];
        waiters.push_back(std::move(done));
        // Only the first waiter starts a decode; later ones just wait for it.
        if (waiters.size() > 1) return;
    }
    fnd::globalQueue(fnd::QueuePriority::Low).async([this, key, decode = std::move(decode)] {
        gfx::ImagePtr image = decode ? decode() : nullptr;
        fnd::RunLoop::main().post([this, key, image] {
            if (image) setImageForKey(key, image);
            std::vector<std::function<void(gfx::ImagePtr)>> waiters;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Waiters are taken out under the lock but called after it is released, so a
                // callback may call back into the cache; a request arriving after the erase starts
                // a new decode.
                waiters = std::move(waiting_[key]);
                waiting_.erase(key);
            }
            for (auto& w : waiters)
                if (w) w(image);
        });
    });
}
