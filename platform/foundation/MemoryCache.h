#pragma once
// The system's memory cache as the app uses it: keyed values that may disappear at any
// time and are then computed again. The platform's cache evicts under memory pressure;
// this machine has none, so the cache keeps at most `countLimit` entries (0: no limit)
// and drops the least recently used ones past it. Safe from any thread.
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
        return it->second->second;
    }

    void setObject(const std::string& key, V value) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = index_.find(key); it != index_.end()) {
            it->second->second = std::move(value);
            order_.splice(order_.begin(), order_, it->second);
            return;
        }
        order_.emplace_front(key, std::move(value));
        index_[key] = order_.begin();
        while (countLimit_ > 0 && order_.size() > countLimit_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

    void removeObjectForKey(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = index_.find(key); it != index_.end()) {
            order_.erase(it->second);
            index_.erase(it);
        }
    }

    void removeAllObjects() {
        std::lock_guard<std::mutex> lock(mutex_);
        index_.clear();
        order_.clear();
    }

    size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_.size();
    }
    size_t countLimit() const { return countLimit_; }

private:
    using Entry = std::pair<std::string, V>;
    const size_t countLimit_;
    mutable std::mutex mutex_;
    std::list<Entry> order_;  // most recent first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace fnd
