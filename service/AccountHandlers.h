#pragma once
// The sign-in side of the stand-in service: one-time codes, sign-in with a fresh session,
// and the interpreters' profiles.
//
//   "translate.User.Login.smsCode" {"phone","country":"CN"|"TH"} -> {} (the code goes out of
//   "wop.login.smsCode"            {"phone","sms_type":"1"}        band only: never in a reply)
//       a well-formed number gets a random 4-digit code valid for 5 min; another request
//       for it within 60 s of the last code sent (used, voided or not) -> kTooFrequent
//       "请求过于频繁，请稍后再试"; a malformed number -> kBadPhone.
//   "translate.User.Login.mobileLogin" {"phone","verification_code"}
//       -> the account dictionary with a fresh "session_id" (the link's IM login must then
//       present it); wrong code -> kWrongCode "验证码错误" (the fifth wrong try voids the
//       code); expired -> kExpiredCode "验证码已过期"; a number of no user ->
//       kUnregistered "该手机号未注册". Each link and each peer address gets at most
//       kMaxChecksPerWindow checks per kCheckWindow; more -> kTooManyChecks
//       "验证次数过多，请稍后再试" without looking at the code.
//   "translate.Interpreter.User.getUserInfo" {} -> the link's signed-in user, without
//       "session_id".
//
// Codes are visible only out of band: GET /control/sms-codes and one console line each.
// POST /control/user {"uid":N, "nickname"|"phone"|"profile_photo"|"balance"|
// "service_duration"|"service_income": text, "sex"|"service_number"|"order_state":
// integer, "sellerInfo": object of texts or null} edits a user.
//
// Numbers: China 11 digits starting with "1"; Thailand 10 digits starting with "0" or 9
// not (the same number: the leading "0" is dropped when numbers are compared).
// Codes and session ids come from a SecretSource (OpenSSL's generator unless a test sets
// one); when it fails nothing is handed out (kNoSecret "服务繁忙，请稍后再试").
// Times follow fnd::Clock (virtual in tests). Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/LocalService.h"
#include "service/SecretSource.h"
#include "service/SignInLimiter.h"

namespace svc {

class AccountHandlers {
public:
    static constexpr int64_t kWrongCode = 20001;
    static constexpr int64_t kExpiredCode = 20002;
    static constexpr int64_t kUnregistered = 20003;
    static constexpr int64_t kTooFrequent = 20004;
    static constexpr int64_t kBadPhone = 20005;
    static constexpr int64_t kTooManyChecks = 20006;
    static constexpr int64_t kNoSecret = 20007;
    static constexpr double kCodeLifetime = 300;
    static constexpr double kResendInterval = 60;
    static constexpr int kMaxWrongTries = 5;
    static constexpr size_t kMaxChecksPerWindow = 10;
    static constexpr double kCheckWindow = 60;
    // The one customer-service contact every fixture interpreter is served by.
    static constexpr const char* kServiceUid = "90001";
    static constexpr const char* kServiceGid = "80001";
    static constexpr uint64_t kThaiUid = 10004;

    AccountHandlers(LocalService& service, bool seedUsers);

    struct SentCode {
        std::string phone;    // as compared (see above)
        std::string code;
        double expires = 0;   // Unix seconds
    };
    std::vector<SentCode> sentCodes() const;
    // The live code of a number, nil when none.
    std::optional<std::string> codeForPhone(const std::string& phone) const;
    // The user's dictionary as getUserInfo answers it (nil for an unknown uid).
    std::optional<Json> profile(uint64_t uid) const;
    // Applies a control body; "" on success, else the reason.
    std::string editUser(const Json& body);
    // Where later codes and session ids come from.
    void setSecretSource(SecretSource source);

private:
    Reply onSmsCode(const Request& r, bool needCountry);
    Reply onMobileLogin(const Request& r);
    Reply onGetUserInfo(const Request& r);
    Json profileLocked(uint64_t uid) const;
    // Keeps the profile in memory and, with a data folder, in the service's store.
    void saveProfileLocked(uint64_t uid, Json profile);

    struct Code {
        std::string code;
        double sentAt = 0, expires = 0;
        int wrongTries = 0;
    };
    LocalService& service_;
    mutable std::mutex m_;
    std::map<std::string, Code> codes_;   // by compared number
    std::map<uint64_t, Json> profiles_;   // fields beyond User
    SignInLimiter limiter_{kResendInterval, kMaxChecksPerWindow, kCheckWindow};
    SecretSource secrets_;
};

}  // namespace svc
