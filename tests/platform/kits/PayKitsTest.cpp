/*
 * Tests two payment kits. The wallet kit builds return URLs, parses them back into a result object
 * and delivers its answer through the application's open-URL handler. The chat kit refuses
 * requests until an app is registered, and it hands responses to a weakly held delegate on the
 * main thread. The kits and the application are process-wide singletons, so each test resets them
 * afterwards.
 */
#include <string>
#include <thread>
#include <vector>

#include "foundation/RunLoop.h"
#include "kits/ChatPayKit.h"
#include "kits/WalletPayKit.h"
#include "support/TestSupport.h"
#include "ui/Application.h"

using fnd::Json;

namespace {

class PayKitsTest : public vs::TestCase {
protected:
    // Resetting each singleton stops a registration, a pending order or an open-URL handler from
    // one test leaking into the next; the base TearDown runs last.
    void TearDown() override {
        kits::WalletPayKit::defaultService().resetForTesting();
        kits::ChatPayKit::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
        vs::TestCase::TearDown();
    }
};

TEST_F(PayKitsTest, ReturnURLCarriesStatusAndMemoBack) {
    // The memo mixes non-ASCII text with a space, &, =, ?, # and %, so the round trip only holds
    // if returnURL escapes them and resultFromReturnURL unescapes them.
    const std::string memo = "余额不足 & memo=1?#%";
    const std::string url = kits::WalletPayKit::returnURL("AlipayUrlScheme-Vesparin", 6001, memo);
    // rfind with position 0 is a prefix check: the URL must start with the scheme, the safepay
    // host and the status, with the memo last.
    EXPECT_EQ(url.rfind("AlipayUrlScheme-Vesparin://safepay/?resultStatus=6001&memo=", 0), 0u) << url;
    EXPECT_EQ(url.find(' '), std::string::npos);
    // The parsed result always has exactly these three keys, and "result" is an empty string when
    // the URL carries none.
    EXPECT_EQ(kits::WalletPayKit::resultFromReturnURL(url),
              (Json{{"resultStatus", "6001"}, {"memo", memo}, {"result", ""}}));

    // Only the "safepay" host is a payment result; unknown keys are dropped.
    EXPECT_FALSE(kits::WalletPayKit::resultFromReturnURL("AlipayUrlScheme-Vesparin://platformapi/?resultStatus=9000"));
    // A bare word with no scheme separator is not a payment result either.
    EXPECT_FALSE(kits::WalletPayKit::resultFromReturnURL("safepay"));
    // The host matches regardless of case ("SafePay"), the unknown key "extra" is dropped, and a
    // key with no "=" (memo) reads as an empty string.
    EXPECT_EQ(kits::WalletPayKit::resultFromReturnURL("x://SafePay?resultStatus=9000&extra=1&memo"),
              (Json{{"resultStatus", "9000"}, {"memo", ""}, {"result", ""}}));
}

TEST_F(PayKitsTest, WalletAnswersThroughTheApplication) {
    auto& wallet = kits::WalletPayKit::defaultService();
    std::vector<std::string> delivered;
    // The handler records each URL and returns true, so every delivery through the application
    // shows up in delivered.
    ui::Application::shared().setOpenURLHandler([&](const std::string& url, const Json&) {
        delivered.push_back(url);
        return true;
    });
    EXPECT_FALSE(wallet.answerWithReturnURL(9000, ""));  // nothing to answer yet
    // payOrder records the scheme that the answer URL is built on; its callback is null.
    wallet.payOrder("order-text", "demo-scheme", nullptr);
    EXPECT_TRUE(wallet.answerWithReturnURL(9000, "ok"));
    EXPECT_EQ(delivered, std::vector<std::string>{"demo-scheme://safepay/?resultStatus=9000&memo=ok"});
    // The URL route worked, but the null callback given to payOrder leaves the callback route with
    // nothing to call.
    EXPECT_FALSE(wallet.answerThroughPayCallback(9000, ""));  // no callback given
}

TEST_F(PayKitsTest, ChatPlatformNeedsRegistrationAndAnswersOnTheMainQueue) {
    auto& kit = kits::ChatPayKit::shared();
    EXPECT_FALSE(kit.sendRequest({}));
    // An empty app id is refused, so the kit stays unregistered until the next line.
    EXPECT_FALSE(kit.registerApp("", "https://x/agent/"));
    EXPECT_TRUE(kit.registerApp("wx1", "https://x/agent/"));
    EXPECT_TRUE(kit.sendRequest({}));

    struct Delegate : kits::ChatResponseDelegate {
        std::vector<int32_t> codes;
        bool onMain = true;
        void onResponse(const kits::ChatResponse& r) override {
            onMain = onMain && fnd::isMainThread();
            codes.push_back(r.errCode);
        }
    };
    auto delegate = std::make_shared<Delegate>();
    kit.setResponseDelegate(delegate);
    // The response is delivered from a background thread that is joined at once; the delegate is
    // called later on the main queue, so the test waits rather than checking straight away.
    std::thread([&] { kit.deliverResponse({kits::ChatResponseType::Payment, -2, ""}); }).join();
    ASSERT_TRUE(waitFor([&] { return !delegate->codes.empty(); }));
    EXPECT_TRUE(delegate->onMain);
    delegate.reset();  // not kept alive by the kit
    // With its only strong reference gone, the delegate is no longer there to be called, and a
    // delivery must still go through without it.
    kit.deliverResponse({kits::ChatResponseType::Payment, 0, ""});
}

}  // namespace
