/*
 * Keeps the chosen edition in one process-wide instance and passes the matching project,
 * environment and user agent to the IM library's ConfigApi. configAppEnvironmentType stores the
 * app number, then the project id and tag taken from the fixed table, then sets the environment
 * and the anonymous user agent. After that, the current* readers return what was stored. The app
 * type is an atomic and is read without the lock, while the two strings share one mutex.
 */
#include "KLUdpConfig.h"

#include "KLLoginHelper.h"
#include "imlink/ConfigApi.h"

KLUdpConfig& KLUdpConfig::shared() {
    // The instance is built on the first call, and the language constructs it only once even when
    // threads race to that first call.
    static KLUdpConfig instance;
    return instance;
}

std::optional<KLUdpEdition> KLUdpConfig::editionInfo(uint64_t app) {
    switch (app) {
        case 1: return KLUdpEdition{"KL_SELLER", "0", "plinthVip"};
        case 2: return KLUdpEdition{"KL_CUSTOM", "0", "plinthGuide"};
        case 3: return KLUdpEdition{"KL_QMR", "18", "qmr"};
        case 4: return KLUdpEdition{"KL_QMR", "19", "wop"};
        case 5: return KLUdpEdition{"KL_RUX", "30", "rux"};
        case 6: return KLUdpEdition{"KL_TOVA", "28", "tova"};
        case 7: return KLUdpEdition{"KL_RUX", "23", "rux"};
        case 8: return KLUdpEdition{"KL_QE", "32", "qe"};
        case 9: return KLUdpEdition{"KL_POLVENT", "34", "polvent"};
        case 10: return KLUdpEdition{"KL_RUX", "44", "translate"};
        default: return std::nullopt;
    }
}

std::string KLUdpConfig::environmentName(uint64_t environmentType) {
    return environmentType == 1 ? "release" : "test";
}

void KLUdpConfig::configAppEnvironmentType(uint64_t app, uint64_t environmentType) {
    KLUdpConfig& config = shared();
    config.setAppType(app);
    // An app number outside 1 to 10 still sets the app type, the environment and the user agent,
    // but it leaves the project, id and tag as they were before.
    if (auto edition = editionInfo(app)) {
        im::ConfigApi::setProject(edition->projectName);
        config.setAppProjectId(edition->projectId);
        config.setAppProjectTag(edition->projectTag);
    }
    im::ConfigApi::setEnv(environmentName(environmentType));
    // Requests made before sign-in still tell the service the edition and the device.
    setupUserAgent(KLLoginHelper::resetReqUseragentWithUidSession_id(0, ""));
}

uint64_t KLUdpConfig::currentApp() { return shared().appType(); }
std::string KLUdpConfig::currentAppProjectId() { return shared().appProjectId(); }
std::string KLUdpConfig::currentAppProjectTag() { return shared().appProjectTag(); }

void KLUdpConfig::setupCookie(const std::string& cookie) { im::ConfigApi::setCookie(cookie); }
void KLUdpConfig::setupUserAgent(const std::string& userAgent) { im::ConfigApi::setUserAgent(userAgent); }
void KLUdpConfig::setupUid(uint64_t uid) { im::ConfigApi::setUid(uid); }

uint64_t KLUdpConfig::appType() const { return appType_.load(std::memory_order_relaxed); }
void KLUdpConfig::setAppType(uint64_t appType) { appType_.store(appType, std::memory_order_relaxed); }
std::string KLUdpConfig::appProjectId() const {
    // The string is returned as a copy taken under the lock, so a reader never sees a value that a
    // setter has only half written.
    std::lock_guard<std::mutex> lock(mutex_);
    return appProjectId_;
}
void KLUdpConfig::setAppProjectId(const std::string& projectId) {
    std::lock_guard<std::mutex> lock(mutex_);
    appProjectId_ = projectId;
}
std::string KLUdpConfig::appProjectTag() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appProjectTag_;
}
void KLUdpConfig::setAppProjectTag(const std::string& projectTag) {
    std::lock_guard<std::mutex> lock(mutex_);
    appProjectTag_ = projectTag;
}
