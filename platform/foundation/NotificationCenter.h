#pragma once
// Named notifications: observers by name with an optional object filter, delivery on
// the posting thread, tokens that remove their observer when destroyed.
#include <functional>
#include <memory>
#include <string>

#include "foundation/Json.h"

namespace fnd {

struct Notification {
    std::string name;
    std::shared_ptr<void> object;   // sender, may be null
    Json userInfo;                  // object or null
};

class NotificationCenter;

// Removes the observer when destroyed or when remove() is called.
class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken();
    ObserverToken(ObserverToken&&) noexcept;
    ObserverToken& operator=(ObserverToken&&) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    void remove();
    bool active() const;
private:
    friend class NotificationCenter;
    uint64_t id_ = 0;
    NotificationCenter* center_ = nullptr;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    static NotificationCenter& defaultCenter();

    // name empty = every name; object null = any sender.
    [[nodiscard]] ObserverToken addObserver(const std::string& name, Handler handler,
                                            std::shared_ptr<void> object = nullptr);
    void post(const std::string& name, std::shared_ptr<void> object = nullptr,
              Json userInfo = nullptr);
    // Posts on the main queue (inline when already on the main thread).
    void postOnMain(const std::string& name, std::shared_ptr<void> object = nullptr,
                    Json userInfo = nullptr);
    void removeObserver(uint64_t id);
    void removeAll();  // tests
    size_t observerCount() const;  // tests

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    NotificationCenter();
};

}  // namespace fnd
