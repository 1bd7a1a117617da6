#pragma once
// The signed-in interpreter: user id and session token, profile and dashboard figures.
// Built from the sign-in and user-info replies; one row per uid of "AccountTable" in the
// common database (the seller info is never stored).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Mapper.h"
#include "store/Store.h"
#include "KLAccountSellerItem.h"

// 1 male, 2 female; any other value shows as unset.
enum KLAccountGender : uint64_t {
    KLAccountGenderUnset = 0,
    KLAccountGenderMale = 1,
    KLAccountGenderFemale = 2,
};

// Order-taking state.
enum KLServiceStatus : uint64_t {
    KLServiceStatusOpen = 1,   // taking orders
    KLServiceStatusStop = 2,   // stopped
};

class KLAccount {
public:
    int32_t uid() const { return uid_; }
    void setUid(int32_t v) { uid_ = v; }
    const std::optional<std::string>& sessionId() const { return sessionId_; }
    void setSessionId(std::optional<std::string> v) { sessionId_ = std::move(v); }
    KLAccountGender gender() const { return gender_; }
    void setGender(KLAccountGender v) { gender_ = v; }
    const std::optional<std::string>& nickname() const { return nickname_; }
    void setNickname(std::optional<std::string> v) { nickname_ = std::move(v); }
    const std::optional<std::string>& phone() const { return phone_; }
    void setPhone(std::optional<std::string> v) { phone_ = std::move(v); }
    const std::optional<std::string>& avatarUrl() const { return avatarUrl_; }
    void setAvatarUrl(std::optional<std::string> v) { avatarUrl_ = std::move(v); }
    // Decimal text.
    const std::optional<std::string>& balance() const { return balance_; }
    void setBalance(std::optional<std::string> v) { balance_ = std::move(v); }
    int32_t serviceNumber() const { return serviceNumber_; }
    void setServiceNumber(int32_t v) { serviceNumber_ = v; }
    const std::optional<std::string>& serviceDuration() const { return serviceDuration_; }
    void setServiceDuration(std::optional<std::string> v) { serviceDuration_ = std::move(v); }
    const std::optional<std::string>& serviceIncome() const { return serviceIncome_; }
    void setServiceIncome(std::optional<std::string> v) { serviceIncome_ = std::move(v); }
    KLServiceStatus serviceStatus() const { return serviceStatus_; }
    void setServiceStatus(KLServiceStatus v) { serviceStatus_ = v; }
    const std::shared_ptr<KLAccountSellerItem>& sellerInfo() const { return sellerInfo_; }
    void setSellerInfo(std::shared_ptr<KLAccountSellerItem> v) { sellerInfo_ = std::move(v); }
    // Unix time in whole seconds of the last sign-in on this device.
    int64_t loginTime() const { return loginTime_; }
    void setLoginTime(int64_t v) { loginTime_ = v; }
    // 1 while this account is the signed-in one, else 0.
    int32_t isLogin() const { return isLogin_; }
    void setIsLogin(int32_t v) { isLogin_ = v; }

    // The server-key mapping; "sellerInfo" becomes a nested seller item.
    static const fnd::JsonMapping<KLAccount>& jsonMapping();
    // A new account from server data; nil for anything that is not a JSON object.
    static std::shared_ptr<KLAccount> accountWithJson(const fnd::Json& dict);

    // Table binding of "AccountTable".
    static const store::Binding<KLAccount>& tableBinding();
    struct Columns {
        static const store::Column& uid();
        static const store::Column& sessionId();
        static const store::Column& nickname();
        static const store::Column& phone();
        static const store::Column& avatarUrl();
        static const store::Column& gender();
        static const store::Column& balance();
        static const store::Column& serviceNumber();
        static const store::Column& serviceDuration();
        static const store::Column& serviceIncome();
        static const store::Column& serviceStatus();
        static const store::Column& loginTime();
        static const store::Column& isLogin();
        static const std::vector<store::Column>& all();
        static const store::Column& any();
        static const store::Column* named(std::string_view name);
    };

private:
    int32_t uid_ = 0;
    std::optional<std::string> sessionId_;
    KLAccountGender gender_ = KLAccountGenderUnset;
    std::optional<std::string> nickname_;
    std::optional<std::string> phone_;
    std::optional<std::string> avatarUrl_;
    std::optional<std::string> balance_;
    int32_t serviceNumber_ = 0;
    std::optional<std::string> serviceDuration_;
    std::optional<std::string> serviceIncome_;
    KLServiceStatus serviceStatus_ = static_cast<KLServiceStatus>(0);
    std::shared_ptr<KLAccountSellerItem> sellerInfo_;
    int64_t loginTime_ = 0;
    int32_t isLogin_ = 0;
};
