#pragma once
// The client edition the app runs as, and the global settings of the IM client library
// (project, environment, user agent, uid, session cookie) that follow from it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// One row of the edition table.
struct KLUdpEdition {
    std::string projectName;  // given to the IM library
    std::string projectId;
    std::string projectTag;   // first field of both user agents
};

class KLUdpConfig {
public:
    static KLUdpConfig& shared();

    // Chooses the edition and environment (1 "release", anything else "test") and gives
    // the library the anonymous request user agent. Called once at start-up, on main.
    static void configAppEnvironmentType(uint64_t app, uint64_t environmentType);

    // Safe from any thread.
    static uint64_t currentApp();
    static std::string currentAppProjectId();
    static std::string currentAppProjectTag();

    // Hand-overs to the IM library.
    static void setupCookie(const std::string& cookie);  // empty clears it
    static void setupUserAgent(const std::string& userAgent);
    static void setupUid(uint64_t uid);

    // The fixed edition table (1 to 10); nullopt for any other number.
    static std::optional<KLUdpEdition> editionInfo(uint64_t app);
    // "release" for 1, "test" for every other value.
    static std::string environmentName(uint64_t environmentType);

    uint64_t appType() const;
    void setAppType(uint64_t appType);
    std::string appProjectId() const;
    void setAppProjectId(const std::string& projectId);
    std::string appProjectTag() const;
    void setAppProjectTag(const std::string& projectTag);

private:
    KLUdpConfig() = default;
    mutable std::mutex mutex_;
    // Read for every request (whether to sign it): no lock.
    std::atomic<uint64_t> appType_{0};
    std::string appProjectId_;
    std::string appProjectTag_;
};
