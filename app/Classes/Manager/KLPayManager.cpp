/*
 * Runs one payment at a time through two outside services and reports its end to a stored
 * completion handler. A wallet payment starts in aliPayWithOrderPlinthOrderId and ends in
 * aliPayCallback, which is reached directly or through handleOpenURL. A chat-platform payment
 * starts in wxPayWithWxParamerPlinthOrderId and ends in onResponse. A pay-finish notification
 * naming the stored order id also ends a payment. Every ending goes through finish, which clears
 * the handler and order id before reporting.
 */
#include "KLPayManager.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "KLUdpNetwork.h"
#include "KLLocalizedString.h"
#include "foundation/Bundle.h"
#include "foundation/Logger.h"
#include "foundation/RunLoop.h"
#include "kits/KLStringHelpers.h"
#include "kits/WalletPayKit.h"

namespace {

// Allocated once and never freed, so the mutex and instance are not destroyed at exit.
std::mutex& sharedMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::shared_ptr<KLPayManager>& sharedInstance() {
    static auto* p = new std::shared_ptr<KLPayManager>;
    return *p;
}

// A missing bundle value gives an empty text.
std::string infoText(const char* key) { return fnd::Bundle::main().infoValue(key).value_or(""); }

// Only A to Z are changed; every other byte, non-ASCII ones included, stays as it is.
std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The codes the second service's wallet reports; nothing else is a result.
bool isWalletStatus(int64_t status) {
    switch (status) {
    case 9000: case 8000: case 6004: case 6001: case 6002: case 5000: case 4000: return true;
    default: return false;
    }
}

// "resultStatus" as exactly one of the wallet's codes: a JSON integer, or a text of ASCII
// digits only (no sign, space, fraction or anything after). Else nullopt and `reason`.
std::optional<int64_t> strictWalletStatus(const fnd::Json* value, std::string& reason) {
    if (!value) {
        reason = "no status";
        return std::nullopt;
    }
    int64_t status = 0;
    if (value->is_number_integer()) {
        // An unsigned value above 99999 is refused before the signed read, since no wallet code is
        // that large.
        if (value->is_number_unsigned() && value->get<uint64_t>() > 99999) {
            reason = "status out of range";
            return std::nullopt;
        }
        status = value->get<int64_t>();
    } else if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        // Written as the wallet writes its codes: no leading zero either.
        const bool digits = !text.empty() && text.size() <= 5 && (text.size() == 1 || text[0] != '0') &&
                            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) {
            reason = "status is not a whole number";
            return std::nullopt;
        }
        status = std::stoll(text);
    } else {
        // A float such as 9000.0, a bool or null lands here.
        reason = "status is not a number or a text";
        return std::nullopt;
    }
    if (!isWalletStatus(status)) {
        reason = "status " + std::to_string(status) + " is not one of the wallet's codes";
        return std::nullopt;
    }
    return status;
}

std::string aliPayFailureText(int64_t status) {
    switch (status) {
    // 6002, 6001 and 4000 have their own texts; every other failure code gets the generic one.
    case 6002: return KLLocalizedString("网络异常，请稍后重试");
    case 6001: return KLLocalizedString("已取消");
    case 4000: return KLLocalizedString("订单支付失败");
    default: return KLLocalizedString("支付失败");
    }
}

}  // namespace

KLPayManager& KLPayManager::sharedPayManager() {
    std::lock_guard<std::mutex> lk(sharedMutex());
    auto& instance = sharedInstance();
    if (!instance) instance = create();
    return *instance;
}

void KLPayManager::resetSharedForTesting() {
    std::lock_guard<std::mutex> lk(sharedMutex());
    sharedInstance().reset();
}

std::shared_ptr<KLPayManager> KLPayManager::create() {
    std::shared_ptr<KLPayManager> manager(new KLPayManager());
    std::weak_ptr<KLPayManager> weak = manager;
    // The observer token is kept in payFinishObserver_. The lambda captures only a weak pointer,
    // so the observer does not keep the manager alive.
    manager->payFinishObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        KLMessageCenterDidPayOrderFinishNotification, [weak](const fnd::Notification& n) {
            // The manager lives on the main thread, whoever posts.
            fnd::RunLoop::main().dispatch([weak, n] {
                // The weak pointer is locked when the task runs, not when it is posted, so a
                // manager reset in between drops the notification.
                if (auto self = weak.lock()) self->payOrderDidFinish(n);
            });
        });
    auto& kit = kits::ChatPayKit::shared();
    kit.setResponseDelegate(weak);
    // A failed registration is only logged, and the manager is still returned.
    if (!kit.registerApp(infoText(kWXAppIdInfoKey), infoText(kWXUniversalLinkInfoKey))) {
        KLLogError("chat platform payment not registered: no app id in the bundle settings");
    }
    return manager;
}

bool KLPayManager::handleOpenURL(const std::string& url, const fnd::Json&) {
    // Any app can open a URL with host "safepay": only a return to our own scheme is the
    // wallet's. The scheme is compared as URL schemes are, without regard to case.
    const auto sep = url.find("://");
    // A URL without "://" gives an empty scheme.
    const std::string scheme = sep == std::string::npos ? std::string() : url.substr(0, sep);
    if (lowerAscii(scheme) != lowerAscii(kAliPayUrlScheme)) {
        // A URL with a foreign scheme is never processed. A warning is logged only when it parses
        // as a wallet result, and true is returned either way.
        if (kits::WalletPayKit::resultFromReturnURL(url))
            KLLogWarn("payment result refused: it came to another scheme than the app's return scheme");
        return true;
    }
    auto& wallet = kits::WalletPayKit::defaultService();
    bool isPaymentResult = wallet.processOrderWithPaymentResult(
        url, [](const fnd::Json& resultDic) { KLPayManager::sharedPayManager().aliPayCallback(resultDic); });
    if (isPaymentResult) wallet.processAuthResult(url, nullptr);
    return true;
}

void KLPayManager::finish(bool success, const std::string& message) {
    // Cleared first, so that a handler that starts the next payment keeps it.
    auto handler = std::exchange(payCompletionHandler_, nullptr);
    plinthOrderId_.clear();
    if (handler) handler(success, message);
}

void KLPayManager::aliPayWithOrderPlinthOrderId(const std::string& order, const std::string& plinthOrderId) {
    // Kept until finish: payOrderDidFinish matches against it, and the log lines name it.
    plinthOrderId_ = plinthOrderId;
    std::weak_ptr<KLPayManager> weak = weak_from_this();
    kits::WalletPayKit::defaultService().payOrder(order, kAliPayUrlScheme, [weak](const fnd::Json& resultDic) {
        if (auto self = weak.lock()) self->aliPayCallback(resultDic);
    });
}

void KLPayManager::aliPayCallback(const fnd::Json& resultDic) {
    const fnd::Json* statusValue = fnd::jsonPath(resultDic, "resultStatus");
    const fnd::Json* memoValue = fnd::jsonPath(resultDic, "memo");
    const std::string memo = memoValue ? fnd::jsonString(*memoValue) : "";
    std::string reason;
    const auto parsed = strictWalletStatus(statusValue, reason);
    if (!parsed) {
        // A loose reading ("9000abc" as 9000) would count a forged or broken result as paid.
        KLLogWarn("second payment service result refused (%s): order %s failed", reason.c_str(),
                  plinthOrderId_.c_str());
        finish(false, KLLocalizedString("支付失败"));
        return;
    }
    const int64_t status = *parsed;
    // The dictionary may carry the signed order text: only the status and the order go to the log.
    KLLogInfo("second payment service result: status %lld, order %s", static_cast<long long>(status),
              plinthOrderId_.c_str());
    // Neither code calls finish, so the handler and order id stay in place for the notification or
    // a later result.
    if (status == 8000 || status == 6004) {
        // Processing, or result unknown: the service's pay-finish notification settles it.
        KLLogInfo("payment of order %s pending", plinthOrderId_.c_str());
        return;
    }
    if (status == 9000) {
        finish(true, "");
        return;
    }
    // A non-empty memo from the service takes precedence over the local text for the code.
    finish(false, memo.empty() ? aliPayFailureText(status) : memo);
}

void KLPayManager::wxPayWithWxParamerPlinthOrderId(const fnd::Json& paramer, const std::string& plinthOrderId) {
    plinthOrderId_ = plinthOrderId;
    auto text = [&](const char* key) {
        const fnd::Json* v = fnd::jsonPath(paramer, key);
        // A missing key gives an empty text.
        return v ? fnd::jsonString(*v) : std::string();
    };
    kits::ChatPayRequest request;
    request.partnerId = text("partnerid");
    request.prepayId = text("prepayid");
    request.nonceStr = text("noncestr");
    const fnd::Json* stamp = fnd::jsonPath(paramer, "timestamp");
    // The value is clamped to 0..UINT32_MAX before narrowing: -5 gives 0, 5000000000 gives
    // 4294967295, and a missing timestamp gives 0.
    request.timeStamp = static_cast<uint32_t>(std::clamp<int64_t>(stamp ? fnd::jsonInt64(*stamp) : 0, 0, UINT32_MAX));
    request.package = text("package");
    request.sign = text("sign");
    kits::ChatPayKit::shared().sendRequest(request);
}

void KLPayManager::wxPayCallback(const kits::ChatResponse& response) {
    if (response.errCode == 0) {
        finish(true, "");
        return;
    }
    finish(false, response.errStr.empty() ? KLLocalizedString("支付失败") : response.errStr);
}

void KLPayManager::onResponse(const kits::ChatResponse& response) {
    // Responses of any other type are ignored.
    if (response.type == kits::ChatResponseType::Payment) wxPayCallback(response);
}

void KLPayManager::payOrderDidFinish(const fnd::Notification& notification) {
    if (!notification.object) return;
    // The notification object is read as JSON. A missing object or a missing "payOrder" ends the
    // call quietly.
    const auto& dic = *std::static_pointer_cast<fnd::Json>(notification.object);
    const fnd::Json* payOrder = fnd::jsonPath(dic, "payOrder");
    if (!payOrder) return;
    const std::string order = fnd::readString(*payOrder).value_or("");
    // Once finish has cleared the stored id, no order matches, so a repeated notification for the
    // same order does nothing.
    if (order.empty() || order != plinthOrderId_) return;
    finish(true, "");
}

std::string KLPayManager::createMD5SingForPayPartneridPrepayidPackageNoncestrTimestamp(
    const std::string& appid, const std::string& partnerid, const std::string& prepayid, const std::string& package,
    const std::string& noncestr, uint64_t timestamp) const {
    const std::string key = infoText(kWXMerchantKeyInfoKey);
    // Without the merchant key no signature is made: the error is logged and an empty text is
    // returned.
    if (key.empty()) {
        KLLogError("payment signing key missing from the bundle settings");
        return "";
    }
    std::vector<std::pair<std::string, std::string>> entries{
        {"appid", appid},       {"noncestr", noncestr}, {"package", package},
        {"partnerid", partnerid}, {"prepayid", prepayid}, {"timestamp", std::to_string(timestamp)}};
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return KLUdpNetwork::numericKeyLess(a.first, b.first); });
    std::string text;
    for (const auto& [name, value] : entries) {
        // Pairs with an empty value are left out, so an empty noncestr adds no "noncestr=" piece.
        if (value.empty() || value == "sign" || value == "key") continue;
        text += name + "=" + value + "&";
    }
    // The key always goes last, after the trailing "&" of the previous pair:
    // "...&name=value&key=<key>". The whole text is then passed to kl_hash.
    text += "key=" + key;
    return kl_hash(text);
}
