#pragma once
// Per-owner delayed calls on the main queue, cancellable by name: what a page does with
// "perform this after a delay" and "cancel my earlier requests of this". Each owner keeps
// one DelayedCalls; cancelling reaches only that owner's calls, so two pages of the same
// class never cancel each other. Destroying the holder cancels what is still pending.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fnd {
class Timer;
}

namespace ui {

class DelayedCalls {
public:
    DelayedCalls() = default;
    ~DelayedCalls();
    DelayedCalls(const DelayedCalls&) = delete;
    DelayedCalls& operator=(const DelayedCalls&) = delete;

    // Runs `call` after `seconds` (virtual seconds under the virtual clock). Earlier
    // requests under the same name stay pending unless cancelled first.
    void perform(const std::string& name, double seconds, std::function<void()> call);
    // Drops every pending request under `name`.
    void cancel(const std::string& name);
    void cancelAll();
    bool isPending(const std::string& name) const;
    size_t pendingCount() const { return pending_.size(); }

private:
    std::multimap<std::string, std::shared_ptr<fnd::Timer>> pending_;
};

}  // namespace ui
