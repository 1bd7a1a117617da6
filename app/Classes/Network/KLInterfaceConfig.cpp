/*
 * Keeps the host and ten page addresses under one mutex. Each getter goes through lazy, which
 * builds host plus the page's fixed path on the first read of an empty slot and then keeps that
 * text; each setter goes through store. A kept address does not follow a later setHostUrl: only
 * reset, or setting that slot to an empty text, makes it follow the current host again.
 */
#include "KLInterfaceConfig.h"

namespace {
// The agreement, log-off and privacy pages are plain pages; the rest are embedded pages.
// The part after "#" is a route of the web application, not a server path.
const char* const kUserProtocolPath = "/mobile/H5/index.html#/pages/other/agreement";
const char* const kLogoutPath = "/mobile/H5/index.html#/pages/other/log_off";
const char* const kPrivacyPath = "/mobile/H5/index.html#/pages/other/privacy";
const char* const kRecommendPath = "/mobile/embedded/index.html#/pages/other/recommend";
const char* const kStepPath = "/mobile/embedded/index.html#/pages/other/step";
const char* const kRankPath = "/mobile/embedded/index.html#/pages/other/rank";
const char* const kRulePath = "/mobile/embedded/index.html#/pages/other/issue_bill";
const char* const kReviewPath = "/mobile/embedded/index.html#/pages/other/examine";
const char* const kQuestionPath = "/mobile/embedded/index.html#/pages/other/problem";
const char* const kHelpPath = "/mobile/embedded/index.html#/pages/other/help_center";
}  // namespace

KLInterfaceConfig& KLInterfaceConfig::shared() {
    static KLInterfaceConfig instance;
    return instance;
}

// Every address slot starts empty, so the first read of each one builds it from this host.
KLInterfaceConfig::KLInterfaceConfig() : hostUrl_(kKLWebHostUrl) {}

void KLInterfaceConfig::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    hostUrl_ = kKLWebHostUrl;
    // All ten slots are cleared, so the next read of each is rebuilt from the restored host.
    for (auto* s : {&userProtocolUrl_, &logoutUrl_, &recommendlUrl_, &privacyUrl_, &stepUrl_, &rankUrl_,
                    &ruleUrl_, &reviewUrl_, &questionUrl_, &helpUrl_}) {
        s->clear();
    }
}

std::string KLInterfaceConfig::hostUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hostUrl_;
}

// Changes only the host: addresses already built keep the old host until reset or an empty set
// clears them.
void KLInterfaceConfig::setHostUrl(const std::string& hostUrl) {
    std::lock_guard<std::mutex> lock(mutex_);
    hostUrl_ = hostUrl;
}

std::string KLInterfaceConfig::lazy(std::string& slot, const char* path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot.empty()) slot = hostUrl_ + path;
    return slot;
}

// Stores the text as given, an empty one included; an empty slot is rebuilt by the next getter.
void KLInterfaceConfig::store(std::string& slot, const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    slot = url;
}

// Each pair binds one slot to its fixed path: the getter builds on first read, the setter
// overrides.
std::string KLInterfaceConfig::userProtocolUrl() { return lazy(userProtocolUrl_, kUserProtocolPath); }
void KLInterfaceConfig::setUserProtocolUrl(const std::string& url) { store(userProtocolUrl_, url); }
std::string KLInterfaceConfig::logoutUrl() { return lazy(logoutUrl_, kLogoutPath); }
void KLInterfaceConfig::setLogoutUrl(const std::string& url) { store(logoutUrl_, url); }
std::string KLInterfaceConfig::recommendlUrl() { return lazy(recommendlUrl_, kRecommendPath); }
void KLInterfaceConfig::setRecommendlUrl(const std::string& url) { store(recommendlUrl_, url); }
std::string KLInterfaceConfig::privacyUrl() { return lazy(privacyUrl_, kPrivacyPath); }
void KLInterfaceConfig::setPrivacyUrl(const std::string& url) { store(privacyUrl_, url); }
std::string KLInterfaceConfig::stepUrl() { return lazy(stepUrl_, kStepPath); }
void KLInterfaceConfig::setStepUrl(const std::string& url) { store(stepUrl_, url); }
std::string KLInterfaceConfig::rankUrl() { return lazy(rankUrl_, kRankPath); }
void KLInterfaceConfig::setRankUrl(const std::string& url) { store(rankUrl_, url); }
std::string KLInterfaceConfig::ruleUrl() { return lazy(ruleUrl_, kRulePath); }
void KLInterfaceConfig::setRuleUrl(const std::string& url) { store(ruleUrl_, url); }
std::string KLInterfaceConfig::reviewUrl() { return lazy(reviewUrl_, kReviewPath); }
void KLInterfaceConfig::setReviewUrl(const std::string& url) { store(reviewUrl_, url); }
std::string KLInterfaceConfig::questionUrl() { return lazy(questionUrl_, kQuestionPath); }
void KLInterfaceConfig::setQuestionUrl(const std::string& url) { store(questionUrl_, url); }
std::string KLInterfaceConfig::helpUrl() { return lazy(helpUrl_, kHelpPath); }
void KLInterfaceConfig::setHelpUrl(const std::string& url) { store(helpUrl_, url); }
