/*
 * Holds the process-wide settings that the request runner reads from any thread. Each accessor
 * takes the one mutex and returns a copy, so a reader gets a consistent value without keeping the
 * lock. The two delegate calls fetch the delegate under the lock but call it after the lock is
 * released, so a delegate can read the config without deadlocking.
 */
#include "KLNetworkConfig.h"

KLNetworkConfig& KLNetworkConfig::sharedConfig() {
    static KLNetworkConfig config;
    return config;
}

// Locks mutex_ until the end of the enclosing function body.
#define KL_LOCKED std::lock_guard<std::mutex> lock(mutex_)

std::string KLNetworkConfig::baseUrl() const { KL_LOCKED; return baseUrl_; }
void KLNetworkConfig::setBaseUrl(const std::string& v) { KL_LOCKED; baseUrl_ = v; }
bool KLNetworkConfig::isSignatureVerification() const { KL_LOCKED; return isSignatureVerification_; }
void KLNetworkConfig::setIsSignatureVerification(bool v) { KL_LOCKED; isSignatureVerification_ = v; }
bool KLNetworkConfig::isUrlArgumentsFilterEnabel() const { KL_LOCKED; return isUrlArgumentsFilterEnabel_; }
void KLNetworkConfig::setIsUrlArgumentsFilterEnabel(bool v) { KL_LOCKED; isUrlArgumentsFilterEnabel_ = v; }
fnd::Json KLNetworkConfig::urlArgumentsFilter() const { KL_LOCKED; return urlArgumentsFilter_; }
void KLNetworkConfig::setUrlArgumentsFilter(const fnd::Json& v) { KL_LOCKED; urlArgumentsFilter_ = v; }
net::SecurityPolicy KLNetworkConfig::securityPolicy() const { KL_LOCKED; return securityPolicy_; }
void KLNetworkConfig::setSecurityPolicy(const net::SecurityPolicy& v) { KL_LOCKED; securityPolicy_ = v; }
bool KLNetworkConfig::allowInvalidCertificates() const { KL_LOCKED; return allowInvalidCertificates_; }
bool KLNetworkConfig::debugLogEnabled() const { KL_LOCKED; return debugLogEnabled_; }
void KLNetworkConfig::setDebugLogEnabled(bool v) { KL_LOCKED; debugLogEnabled_ = v; }
std::vector<std::string> KLNetworkConfig::fileUrlList() const { KL_LOCKED; return fileUrlList_; }
void KLNetworkConfig::setFileUrlList(const std::vector<std::string>& v) { KL_LOCKED; fileUrlList_ = v; }
// The delegate is held weakly; once the app releases it, lock() gives null and the fallbacks below
// apply.
std::shared_ptr<KLNetworkConfigDelegate> KLNetworkConfig::delegate() const { KL_LOCKED; return delegate_.lock(); }
void KLNetworkConfig::setDelegate(std::weak_ptr<KLNetworkConfigDelegate> v) { KL_LOCKED; delegate_ = std::move(v); }

// One lock covers the flag and the policy, so readers never see them disagree; domain-name
// validation is switched off whichever value is set.
void KLNetworkConfig::setAllowInvalidCertificates(bool v) {
    KL_LOCKED;
    allowInvalidCertificates_ = v;
    securityPolicy_.allowInvalidCertificates = v;
    securityPolicy_.validatesDomainName = false;
}

fnd::Json KLNetworkConfig::signatureVerificationWithOriginalArgument(const fnd::Json& argument) const {
    auto d = delegate();
    // Without a delegate the original arguments go out unsigned.
    return d ? d->signatureVerificationWithOriginalArgument(argument) : argument;
}

fnd::Json KLNetworkConfig::requestHeaderFieldValueDictionary() const {
    auto d = delegate();
    return d ? d->requestHeaderFieldValueDictionary() : fnd::Json();
}

// Also drops the delegate, so both delegate calls fall back until a new one is set.
void KLNetworkConfig::reset() {
    KL_LOCKED;
    baseUrl_.clear();
    isSignatureVerification_ = false;
    isUrlArgumentsFilterEnabel_ = false;
    urlArgumentsFilter_ = nullptr;
    securityPolicy_ = net::SecurityPolicy{};
    allowInvalidCertificates_ = false;
    debugLogEnabled_ = false;
    fileUrlList_.clear();
    delegate_.reset();
}
