#pragma once
// Settings of the HTTP request layer, one process-wide instance. The app's delegate can
// sign the arguments of GET requests and add header fields to every request.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "net/HttpClient.h"

class KLNetworkConfigDelegate {
public:
    virtual ~KLNetworkConfigDelegate() = default;
    // The arguments to send instead of the original ones (null: send none).
    virtual fnd::Json signatureVerificationWithOriginalArgument(const fnd::Json& argument) = 0;
    // Header field name → value, added to every request the runner builds (null: none).
    virtual fnd::Json requestHeaderFieldValueDictionary() = 0;
};

class KLNetworkConfig {
public:
    static KLNetworkConfig& sharedConfig();

    std::string baseUrl() const;
    void setBaseUrl(const std::string& v);
    bool isSignatureVerification() const;
    void setIsSignatureVerification(bool v);
    bool isUrlArgumentsFilterEnabel() const;
    void setIsUrlArgumentsFilterEnabel(bool v);
    // Arguments merged into every request that has the filter flag (null: none).
    fnd::Json urlArgumentsFilter() const;
    void setUrlArgumentsFilter(const fnd::Json& v);
    net::SecurityPolicy securityPolicy() const;
    void setSecurityPolicy(const net::SecurityPolicy& v);
    bool allowInvalidCertificates() const;
    // Written through to the policy. Transfers verify the certificate and the host name
    // whatever the policy says: an invalid certificate always fails the transfer.
    void setAllowInvalidCertificates(bool v);
    bool debugLogEnabled() const;
    void setDebugLogEnabled(bool v);
    std::vector<std::string> fileUrlList() const;
    void setFileUrlList(const std::vector<std::string>& v);
    std::shared_ptr<KLNetworkConfigDelegate> delegate() const;
    void setDelegate(std::weak_ptr<KLNetworkConfigDelegate> v);

    // The delegate's answer when a delegate is set (even null), else the argument.
    fnd::Json signatureVerificationWithOriginalArgument(const fnd::Json& argument) const;
    // The delegate's answer, or null without a delegate.
    fnd::Json requestHeaderFieldValueDictionary() const;

    // Back to the defaults (tests).
    void reset();

private:
    KLNetworkConfig() = default;
    mutable std::mutex mutex_;
    std::string baseUrl_;
    bool isSignatureVerification_ = false;
    bool isUrlArgumentsFilterEnabel_ = false;
    fnd::Json urlArgumentsFilter_;
    net::SecurityPolicy securityPolicy_;
    bool allowInvalidCertificates_ = false;
    bool debugLogEnabled_ = false;
    std::vector<std::string> fileUrlList_;
    std::weak_ptr<KLNetworkConfigDelegate> delegate_;
};
