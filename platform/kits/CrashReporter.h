#pragma once
// The crash reporter as the app starts it: a no-op that records the reporter id and the
// app version it was given (nothing is collected or sent).
#include <string>

namespace kits {

class CrashReporter {
public:
    static CrashReporter& shared();
    void startWithAppId(const std::string& appId) { appId_ = appId; started_ = true; }
    void setAppVersion(const std::string& version) { version_ = version; }
    bool isStarted() const { return started_; }
    const std::string& appId() const { return appId_; }
    const std::string& appVersion() const { return version_; }
    void resetForTesting() { *this = CrashReporter(); }
private:
    bool started_ = false;
    std::string appId_, version_;
};

inline CrashReporter& CrashReporter::shared() {
    static CrashReporter r;
    return r;
}

}  // namespace kits
