#pragma once
// Addresses of the service's web pages (agreement, privacy, log-off and the embedded
// pages): the web host followed by a fixed path, built on first read and then kept.
#include <mutex>
#include <string>

// The service's web host (scheme and host, no trailing slash).
inline constexpr const char* kKLWebHostUrl = "https://m.vesparin.com";

class KLInterfaceConfig {
public:
    static KLInterfaceConfig& shared();

    std::string hostUrl() const;
    void setHostUrl(const std::string& hostUrl);

    // Each getter builds its address from the current hostUrl when none is stored.
    // Setting an empty text makes the next read build it again.
    std::string userProtocolUrl();
    void setUserProtocolUrl(const std::string& url);
    std::string logoutUrl();
    void setLogoutUrl(const std::string& url);
    std::string recommendlUrl();
    void setRecommendlUrl(const std::string& url);
    std::string privacyUrl();
    void setPrivacyUrl(const std::string& url);
    std::string stepUrl();
    void setStepUrl(const std::string& url);
    std::string rankUrl();
    void setRankUrl(const std::string& url);
    std::string ruleUrl();
    void setRuleUrl(const std::string& url);
    std::string reviewUrl();
    void setReviewUrl(const std::string& url);
    std::string questionUrl();
    void setQuestionUrl(const std::string& url);
    std::string helpUrl();
    void setHelpUrl(const std::string& url);

    // Forgets every built address and restores the deployment host (tests).
    void reset();

private:
    KLInterfaceConfig();
    std::string lazy(std::string& slot, const char* path);
    void store(std::string& slot, const std::string& url);

    mutable std::mutex mutex_;
    std::string hostUrl_;
    std::string userProtocolUrl_, logoutUrl_, recommendlUrl_, privacyUrl_, stepUrl_;
    std::string rankUrl_, ruleUrl_, reviewUrl_, questionUrl_, helpUrl_;
};
