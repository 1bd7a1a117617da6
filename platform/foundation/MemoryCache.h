#pragma once
// The system's memory cache as the app uses it: keyed values that may disappear at any
// time and are then computed again. The platform's cache evicts under memory pressure;
// this machine has none, so the cache keeps at most `countLimit` entries (0: no limit)
// and, when a total cost limit is set, entries whose costs (given with each) add up to no
// more than it; the least recently used go first. An entry that alone costs more than the
// total limit is not kept. Safe from any thread.
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace fnd {

template <class V>
class MemoryCache {
public:
    explicit MemoryCache(size_t countLimit = 0) : countLimit_(countLimit) {}

    std::optional<V> objectForKey(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->value;
    }

    void setObject(const std::string& key, V value, size_t cost = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        remove(key);
        if (costLimit_ > 0 && cost > costLimit_) return;
        order_.push_front(Entry{key, std::move(value), cost});
        index_[key] = order_.begin();
        totalCost_ += cost;
        trim();
    }

    void removeObjectForKey(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        remove(key);
    }

    void removeAllObjects() {
        std::lock_guard<std::mutex> lock(mutex_);
        index_.clear();
        order_.clear();
        totalCost_ = 0;
    }

    // 0: no limit.
    void setTotalCostLimit(size_t limit) {
        std::lock_guard<std::mutex> lock(mutex_);
        costLimit_ = limit;
        trim();
    }
    size_t totalCostLimit() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return costLimit_;
    }
    size_t totalCost() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return totalCost_;
    }

    size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_.size();
    }
    size_t countLimit() const { return countLimit_; }

private:
    struct Entry {
        std::string key;
        V value;
        size_t cost = 0;
    };
    void remove(const std::string& key) {
        if (auto it = index_.find(key); it != index_.end()) {
            totalCost_ -= it->second->cost;
            order_.erase(it->second);
            index_.erase(it);
        }
    }
    void trim() {
        while (!order_.empty() && ((countLimit_ > 0 && order_.size() > countLimit_) ||
                                   (costLimit_ > 0 && totalCost_ > costLimit_)))
            remove(order_.back().key);
    }
    const size_t countLimit_;
    size_t costLimit_ = 0;
    size_t totalCost_ = 0;
    mutable std::mutex mutex_;
    std::list<Entry> order_;  // most recent first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace fnd
