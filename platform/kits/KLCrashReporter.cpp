/*
 * Keeps the reporter id, app version and user id that the app reports, for later reading. The one
 * instance comes from `shared`, and its values live in a function-local `State`. Each accessor
 * locks that state's mutex and returns a copy, so any thread may call them.
 */
#include "KLCrashReporter.h"

#include <mutex>

namespace kits {

struct KLCrashReporter::State {
    mutable std::mutex m;
    bool started = false;
    std::string appId, version, user;
};

// The state is one static, not a member, so every call reaches the same values whatever object it
// is made through.
KLCrashReporter::State& KLCrashReporter::state() const {
    static State s;
    return s;
}

KLCrashReporter& KLCrashReporter::shared() {
    static KLCrashReporter reporter;
    return reporter;
}

void KLCrashReporter::startWithAppId(const std::string& appId) {
    std::lock_guard<std::mutex> lock(state().m);
    state().appId = appId;
    state().started = true;
}

bool KLCrashReporter::isStarted() const {
    std::lock_guard<std::mutex> lock(state().m);
    return state().started;
}

std::string KLCrashReporter::appId() const {
    std::lock_guard<std::mutex> lock(state().m);
    return state().appId;
}

// Clears all four values under one lock, so no reader sees a partly reset state.
void KLCrashReporter::resetForTesting() {
    std::lock_guard<std::mutex> lock(state().m);
    state().started = false;
    state().appId.clear();
    state().version.clear();
    state().user.clear();
}

void KLCrashReporter::setAppVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(state().m);
    state().version = version;
}

std::string KLCrashReporter::appVersion() const {
    std::lock_guard<std::mutex> lock(state().m);
    return state().version;
}

void KLCrashReporter::setUserIdentifier(const std::string& uid) {
    std::lock_guard<std::mutex> lock(state().m);
    state().user = uid;
}

std::string KLCrashReporter::userIdentifier() const {
    std::lock_guard<std::mutex> lock(state().m);
    return state().user;
}

}  // namespace kits
