#pragma once
// The crash reporter as the app starts it, and its recorder of what the app tells it about
// the running session: the reporter id, the app version and the signed-in user. Nothing is
// collected or sent; the values are kept for a crash log and for tests.
#include <string>

namespace kits {

class KLCrashReporter {
public:
    static KLCrashReporter& shared();
    void startWithAppId(const std::string& appId);
    bool isStarted() const;
    std::string appId() const;
    void setAppVersion(const std::string& version);
    std::string appVersion() const;
    // The signed-in user's id as decimal text ("0" for none).
    void setUserIdentifier(const std::string& uid);
    std::string userIdentifier() const;
    void resetForTesting();

private:
    KLCrashReporter() = default;
    struct State;
    State& state() const;
};

}  // namespace kits
