#pragma once
// Stand-in for the second payment service's kit and its wallet app.
//
// The kit's side is what the app calls: payOrder hands an order to the wallet together
// with the app's URL scheme; when the wallet is done it returns to the app by opening
// "<scheme>://safepay/?resultStatus=<code>&memo=<text>", which the app hands back to
// processOrderWithPaymentResult, and the kit reports the result dictionary
// {"resultStatus": text, "memo": text, "result": text} to the callback given there.
//
// The wallet's side is played by tests: answerWithReturnURL builds that return URL for the
// last order and opens it on the application (ui::Application::deliverURL), as the real
// wallet does; answerThroughPayCallback reports through payOrder's own callback instead
// (the path the kit takes when the app stayed alive).
//
// Everything runs on the main thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"

namespace kits {

using WalletResultCallback = std::function<void(const fnd::Json& resultDic)>;

class WalletPayKit {
public:
    struct PayCall {
        std::string orderString;
        std::string scheme;
    };

    static WalletPayKit& defaultService();

    // Records the order and scheme and "switches to the wallet".
    void payOrder(const std::string& orderString, const std::string& scheme, WalletResultCallback callback);
    // A return URL with host "safepay" gives its result dictionary to `callback`; any other
    // URL is left alone. True when the URL was a payment result.
    bool processOrderWithPaymentResult(const std::string& url, const WalletResultCallback& callback);
    // Sign-in results of the wallet; the stand-in wallet never signs in, so payment return
    // URLs give nothing here. Recorded for tests.
    void processAuthResult(const std::string& url, const WalletResultCallback& callback);

    // The return URL the wallet opens for a result.
    static std::string returnURL(const std::string& scheme, int64_t resultStatus, const std::string& memo);
    // The result dictionary of a return URL; nullopt unless the host is "safepay".
    static std::optional<fnd::Json> resultFromReturnURL(const std::string& url);

    // ---- the wallet's side (tests) ----
    std::vector<PayCall> payCalls() const;
    std::vector<std::string> authResultURLs() const;
    // Opens the return URL for the last order on the application; false when no order
    // was paid. Returns what the application answered.
    bool answerWithReturnURL(int64_t resultStatus, const std::string& memo);
    // Reports the result through the last payOrder callback; false when there is none.
    bool answerThroughPayCallback(int64_t resultStatus, const std::string& memo);
    void resetForTesting();

private:
    WalletPayKit() = default;
    mutable std::mutex m_;
    std::vector<PayCall> payCalls_;
    WalletResultCallback payCallback_;
    std::vector<std::string> authURLs_;
};

}  // namespace kits
