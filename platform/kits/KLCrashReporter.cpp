#include "KLCrashReporter.h"

#include <mutex>

namespace kits {

struct KLCrashReporter::State {
    mutable std::mutex m;
    std::string version, user;
};

KLCrashReporter::State& KLCrashReporter::state() const {
    static State s;
    return s;
}

KLCrashReporter& KLCrashReporter::shared() {
    static KLCrashReporter reporter;
    return reporter;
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
