#pragma once
// The crash reporter's recorder: what the app tells it about the running session. No
// report leaves the device; the values are kept for a crash log and for tests.
#include <string>

namespace kits {

class KLCrashReporter {
public:
    static KLCrashReporter& shared();
    void setAppVersion(const std::string& version);
    std::string appVersion() const;
    // The signed-in user's id as decimal text ("0" for none).
    void setUserIdentifier(const std::string& uid);
    std::string userIdentifier() const;

private:
    KLCrashReporter() = default;
    struct State;
    State& state() const;
};

}  // namespace kits
