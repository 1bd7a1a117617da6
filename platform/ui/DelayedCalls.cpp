/*
 * Keeps one one-shot timer per request in a multimap keyed by name, so one name can hold several
 * pending requests. cancel invalidates and erases all of them, and a firing timer erases only its
 * own entry before it runs the call.
 */
#include "ui/DelayedCalls.h"

#include "foundation/Queue.h"

namespace ui {

DelayedCalls::~DelayedCalls() { cancelAll(); }

void DelayedCalls::perform(const std::string& name, double seconds, std::function<void()> call) {
    // The closure is made before schedule returns the timer, so it captures a shared slot that is
    // filled afterwards. An expired slot makes the closure return without calling.
    auto slot = std::make_shared<std::weak_ptr<fnd::Timer>>();
    // The timer forgets itself before it runs, so `call` may schedule the same name again.
    auto timer = fnd::Timer::schedule(seconds, false, [this, name, slot, call = std::move(call)] {
        auto self = slot->lock();
        if (!self) return;
        auto [first, last] = pending_.equal_range(name);
        // Only the entry holding this very timer goes, since other requests may share the name.
        for (auto it = first; it != last; ++it)
            if (it->second == self) {
                pending_.erase(it);
                break;
            }
        call();
    });
    *slot = timer;
    pending_.emplace(name, std::move(timer));
}

void DelayedCalls::cancel(const std::string& name) {
    auto [first, last] = pending_.equal_range(name);
    for (auto it = first; it != last; ++it) it->second->invalidate();
    pending_.erase(first, last);
}

void DelayedCalls::cancelAll() {
    for (auto& [name, timer] : pending_) timer->invalidate();
    pending_.clear();
}

bool DelayedCalls::isPending(const std::string& name) const { return pending_.count(name) > 0; }

}  // namespace ui
