#pragma once
// Key-path observation for the few platform objects whose properties callers watch (the
// player's current item). An observed object derives from KeyValueObservable and calls
// didChangeValueForKey after it changed a property; observers registered for that key path
// are called on the changing thread with the new value. "initial" also calls the observer
// once at registration with the value then. The token removes the observer when it is
// destroyed or removed; an observer may remove itself from inside its handler.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fnd {

enum KeyValueObservingOptions : unsigned {
    KeyValueObservingOptionNew = 1,
    KeyValueObservingOptionInitial = 4,
};

struct KeyValueChange {
    std::string keyPath;
    std::any newValue;  // set with the "new" option
    bool initial = false;
};

class KeyValueObservable;

class KeyValueObservationToken {
public:
    KeyValueObservationToken() = default;
    ~KeyValueObservationToken() { remove(); }
    KeyValueObservationToken(KeyValueObservationToken&& o) noexcept : owner_(std::move(o.owner_)), id_(o.id_) { o.id_ = 0; }
    KeyValueObservationToken& operator=(KeyValueObservationToken&& o) noexcept {
        if (this != &o) {
            remove();
            owner_ = std::move(o.owner_);
            id_ = o.id_;
            o.id_ = 0;
        }
        return *this;
    }
    KeyValueObservationToken(const KeyValueObservationToken&) = delete;
    KeyValueObservationToken& operator=(const KeyValueObservationToken&) = delete;
    inline void remove();
    bool active() const { return id_ != 0 && !owner_.expired(); }

private:
    friend class KeyValueObservable;
    struct Registry;
    std::weak_ptr<Registry> owner_;
    uint64_t id_ = 0;
};

struct KeyValueObservationToken::Registry {
    struct Entry {
        uint64_t id;
        std::string keyPath;
        unsigned options;
        std::shared_ptr<std::function<void(const KeyValueChange&)>> handler;
    };
    std::mutex m;
    std::vector<Entry> entries;
    uint64_t next = 1;
};

class KeyValueObservable {
public:
    using Handler = std::function<void(const KeyValueChange&)>;
    virtual ~KeyValueObservable() = default;

    [[nodiscard]] KeyValueObservationToken addObserverForKeyPath(const std::string& keyPath, unsigned options,
                                                                 Handler handler) {
        KeyValueObservationToken token;
        auto h = std::make_shared<Handler>(std::move(handler));
        {
            std::lock_guard lock(registry_->m);
            token.id_ = registry_->next++;
            registry_->entries.push_back({token.id_, keyPath, options, h});
        }
        token.owner_ = registry_;
        if (options & KeyValueObservingOptionInitial) {
            KeyValueChange change{keyPath, {}, true};
            if (options & KeyValueObservingOptionNew) change.newValue = valueForKey(keyPath);
            (*h)(change);
        }
        return token;
    }
    size_t observationCount() const {
        std::lock_guard lock(registry_->m);
        return registry_->entries.size();
    }
    // The current value of an observable key path (empty for one the object does not know).
    virtual std::any valueForKey(const std::string& keyPath) const { (void)keyPath; return {}; }

protected:
    void didChangeValueForKey(const std::string& keyPath) {
        std::vector<std::pair<uint64_t, KeyValueObservationToken::Registry::Entry>> due;
        {
            std::lock_guard lock(registry_->m);
            for (auto& e : registry_->entries)
                if (e.keyPath == keyPath) due.push_back({e.id, e});
        }
        std::any value;
        bool haveValue = false;
        for (auto& [id, e] : due) {
            {
                // Removed by an earlier handler of this change: skipped.
                std::lock_guard lock(registry_->m);
                bool present = false;
                for (auto& x : registry_->entries) present = present || x.id == id;
                if (!present) continue;
            }
            KeyValueChange change{keyPath, {}, false};
            if (e.options & KeyValueObservingOptionNew) {
                if (!haveValue) value = valueForKey(keyPath), haveValue = true;
                change.newValue = value;
            }
            (*e.handler)(change);
        }
    }

private:
    std::shared_ptr<KeyValueObservationToken::Registry> registry_ = std::make_shared<KeyValueObservationToken::Registry>();
};

inline void KeyValueObservationToken::remove() {
    if (id_ == 0) return;
    if (auto r = owner_.lock()) {
        std::lock_guard lock(r->m);
        std::erase_if(r->entries, [&](const Registry::Entry& e) { return e.id == id_; });
    }
    id_ = 0;
    owner_.reset();
}

}  // namespace fnd
