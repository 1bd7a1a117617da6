#pragma once
// Base of views, controllers, windows and the application: the responder chain for
// touches, first-responder status, and per-instance attached values (the stand-in for
// associated objects, which extensions use to keep state on any object).
#include <any>
#include <map>
#include <memory>
#include <string>

#include "ui/Touch.h"

namespace ui {

class Responder : public std::enable_shared_from_this<Responder> {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder() = default;

    // The next link of the chain: a view's controller or superview, a controller's
    // parent or its view's superview, the window's application.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // Unhandled touches go up the chain.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // Attached values, keyed by name. A value that must not keep its object alive is
    // stored as a weak_ptr by the caller.
    template <class T>
    void setAttached(const std::string& key, T value) { attached_[key] = std::move(value); }
    // Null when absent or of another type.
    template <class T>
    T* attached(const std::string& key) {
        auto it = attached_.find(key);
        return it == attached_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T>
    const T* attached(const std::string& key) const {
        auto it = attached_.find(key);
        return it == attached_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    bool hasAttached(const std::string& key) const { return attached_.count(key) != 0; }
    void removeAttached(const std::string& key) { attached_.erase(key); }

    template <class T>
    std::shared_ptr<T> sharedAs() { return std::dynamic_pointer_cast<T>(shared_from_this()); }
    template <class T>
    std::shared_ptr<const T> sharedAs() const {
        return std::dynamic_pointer_cast<const T>(shared_from_this());
    }
    // Null while the object is not owned by a shared_ptr (during construction).
    std::shared_ptr<Responder> sharedSelf() { return weak_from_this().lock(); }

private:
    std::map<std::string, std::any> attached_;
};

}  // namespace ui
