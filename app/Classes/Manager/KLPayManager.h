#pragma once
// The payment wrapper over the two payment services' kits: it starts a payment for an
// order the service prepared, remembers that order, turns each kit's result into one
// completion call (success, message) and clears the pending order afterwards.
//
// Results reach it three ways, all on the main thread: the second service's return URL
// (handleOpenURL → the kit → aliPayCallback), the chat platform's response
// (onResponse → wxPayCallback), and the service's pay-finish notification.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "kits/ChatPayKit.h"

// Posted by whoever learns from the service that an order is paid; object: a
// std::shared_ptr<fnd::Json> dictionary with "payOrder" (the order id as text).
inline constexpr const char* KLMessageCenterDidPayOrderFinishNotification = "KLMessageCenterDidPayOrderFinishNotification";

using KLPayCompletion = std::function<void(bool success, const std::string& message)>;

class KLPayManager : public kits::ChatResponseDelegate, public std::enable_shared_from_this<KLPayManager> {
public:
    // The scheme the second service's wallet returns to.
    static constexpr const char* kAliPayUrlScheme = "AlipayUrlScheme-Vesparin";
    // Bundle settings: the chat platform's app id and universal link, and its merchant
    // signing key (empty unless a build provides one).
    static constexpr const char* kWXAppIdInfoKey = "KLWXPayAppId";
    static constexpr const char* kWXUniversalLinkInfoKey = "KLWXPayUniversalLink";
    static constexpr const char* kWXMerchantKeyInfoKey = "KLWXPayMerchantKey";

    // Created on first use: observes the pay-finish notification and registers the app
    // with the chat platform's kit.
    static KLPayManager& sharedPayManager();
    // A manager set up like the shared one (the shared one is made with it).
    static std::shared_ptr<KLPayManager> create();
    // Tests: the next sharedPayManager() makes a new one.
    static void resetSharedForTesting();

    // The app's taker of opened URLs (the app delegate installs it on the application):
    // a URL of the app's return scheme (kAliPayUrlScheme, any case) with host "safepay"
    // goes to the second kit's order-result processing, whose result reaches aliPayCallback
    // of the shared manager, then to its sign-in result processing. Any other URL is
    // ignored (a "safepay" one of another scheme with a warning). Always true.
    static bool handleOpenURL(const std::string& url, const fnd::Json& options = fnd::Json::object());

    const KLPayCompletion& payCompletionHandler() const { return payCompletionHandler_; }
    void setPayCompletionHandler(KLPayCompletion handler) { payCompletionHandler_ = std::move(handler); }
    const std::string& plinthOrderId() const { return plinthOrderId_; }
    void setPlinthOrderId(const std::string& orderId) { plinthOrderId_ = orderId; }

    // Second service: pays `order` (the service's order text) through its kit.
    void aliPayWithOrderPlinthOrderId(const std::string& order, const std::string& plinthOrderId);
    // The kit's result dictionary ("resultStatus", "memo"). "resultStatus" must be exactly
    // one of the wallet's codes (9000, 8000, 6004, 6001, 6002, 5000, 4000), as an integer or
    // a text of digits only; anything else fails with "支付失败" and the reason logged.
    // 9000 succeeds; 8000 and 6004 (still processing, result unknown) leave the payment
    // pending for the pay-finish notification or a later result; the other codes fail with
    // the memo or a fixed text.
    void aliPayCallback(const fnd::Json& resultDic);

    // Chat platform: "partnerid", "prepayid", "noncestr", "timestamp", "package", "sign".
    void wxPayWithWxParamerPlinthOrderId(const fnd::Json& paramer, const std::string& plinthOrderId);
    void wxPayCallback(const kits::ChatResponse& response);
    // Only payment responses go on to wxPayCallback.
    void onResponse(const kits::ChatResponse& response) override;

    // MD5 signature of the six payment entries with the merchant key from the bundle
    // settings; "" (and an error logged) when no key is set. The service signs the
    // requests it prepares; this stays for a payment page that must sign by itself.
    std::string createMD5SingForPayPartneridPrepayidPackageNoncestrTimestamp(
        const std::string& appid, const std::string& partnerid, const std::string& prepayid,
        const std::string& package, const std::string& noncestr, uint64_t timestamp) const;

private:
    KLPayManager() = default;
    void payOrderDidFinish(const fnd::Notification& notification);
    // Clears the pending payment, then calls the handler that was set (if any).
    void finish(bool success, const std::string& message);

    KLPayCompletion payCompletionHandler_;
    std::string plinthOrderId_;
    fnd::ObserverToken payFinishObserver_;
};
