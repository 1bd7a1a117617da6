/*
 * Tests the payment manager against test doubles of the chat-platform pay kit, the wallet pay kit
 * and the application. A payment is pending while the manager holds an order id and a completion
 * handler. A result can come from the wallet callback, a chat-platform response delivered to the
 * kit's delegate, a return URL the application opens, or a pay-finish notification naming the
 * order. Settling it calls the handler once and clears both. Captured log lines show why a URL was
 * refused and what a result line carries, and a temporary bundle supplies the key used to sign
 * chat-platform requests.
 */
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "KLPayManager.h"
#include "foundation/Bundle.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "kits/ChatPayKit.h"
#include "kits/WalletPayKit.h"
#include "support/TestSupport.h"
#include "ui/Application.h"

using fnd::Json;

namespace {

using Outcome = std::pair<bool, std::string>;

class PayManagerTest : public vs::TestCase {
protected:
    // Resets the kit doubles before the manager is made, so the registration it makes at creation
    // is the only one recorded. Every log level (mask 31) is captured.
    void SetUp() override {
        vs::TestCase::SetUp();
        resetKits();
        log_ = std::make_shared<vs::LogLines>();
        fnd::Logger::shared().addOutput(log_, 31);
        manager_ = KLPayManager::create();
    }
    // Releases the manager first, then resets the doubles. The bundle root is put back because the
    // signing test points it at a temporary folder.
    void TearDown() override {
        manager_.reset();
        resetKits();
        fnd::Bundle::main().setResourceRoot(vs::resourcePath(""));
        vs::TestCase::TearDown();
        fnd::Logger::shared().removeAllOutputs();
    }
    static void resetKits() {
        KLPayManager::resetSharedForTesting();
        kits::ChatPayKit::shared().resetForTesting();
        kits::WalletPayKit::defaultService().resetForTesting();
        ui::Application::shared().resetForTesting();
    }
    // A pending payment of `order` whose outcomes land in `outcomes_`.
    void startPending(KLPayManager& m, const std::string& order) {
        m.setPlinthOrderId(order);
        m.setPayCompletionHandler([this](bool ok, const std::string& msg) { outcomes_.emplace_back(ok, msg); });
    }
    // Posts the pay-finish notification with the given JSON as its object.
    static void postPayFinish(Json object) {
        fnd::NotificationCenter::defaultCenter().post(KLMessageCenterDidPayOrderFinishNotification,
                                                      std::make_shared<Json>(std::move(object)));
    }
    // A settled payment has an empty order id and no handler.
    static void expectCleared(const KLPayManager& m) {
        EXPECT_EQ(m.plinthOrderId(), "");
        EXPECT_FALSE(m.payCompletionHandler());
    }

    std::shared_ptr<vs::LogLines> log_;
    std::shared_ptr<KLPayManager> manager_;
    std::vector<Outcome> outcomes_;
};

TEST_F(PayManagerTest, CreationRegistersWithTheChatPlatformFromTheBundleSettings) {
    auto regs = kits::ChatPayKit::shared().registrations();
    // Expects one registration, whose app id and universal link are read from the bundle settings.
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].appId, "wx5f17c2e90d6ea834");
    EXPECT_EQ(regs[0].universalLink, "https://m.vesparin.com/agent/");
}

TEST_F(PayManagerTest, SecondServiceResultTable) {
    struct Row {
        const char* name;
        Json result;
        Outcome expected;
    };
    // The status may be text or a number. 9000 pays and ignores the memo, and 6001 uses the memo
    // when there is one or a default text otherwise. The other listed codes map to their own
    // texts, and anything else, or no status at all, fails with the general text.
    const std::vector<Row> rows = {
        {"paid", {{"resultStatus", "9000"}, {"memo", ""}}, {true, ""}},
        {"paid, memo ignored", {{"resultStatus", "9000"}, {"memo", "处理成功"}}, {true, ""}},
        {"cancelled", {{"resultStatus", "6001"}, {"memo", ""}}, {false, "已取消"}},
        {"cancelled with memo", {{"resultStatus", "6001"}, {"memo", "用户中途取消"}}, {false, "用户中途取消"}},
        {"status as a number", {{"resultStatus", 6001}}, {false, "已取消"}},
        {"network", {{"resultStatus", "6002"}, {"memo", ""}}, {false, "网络异常，请稍后重试"}},
        {"order failed", {{"resultStatus", "4000"}, {"memo", ""}}, {false, "订单支付失败"}},
        {"other status", {{"resultStatus", "5000"}, {"memo", ""}}, {false, "支付失败"}},
        {"no status", Json::object(), {false, "支付失败"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        outcomes_.clear();
        startPending(*manager_, "A1");
        manager_->aliPayCallback(row.result);
        EXPECT_EQ(outcomes_, std::vector<Outcome>{row.expected});
        expectCleared(*manager_);
        // A second result for the same payment calls nothing.
        manager_->aliPayCallback(row.result);
        EXPECT_EQ(outcomes_.size(), 1u);
    }
}

TEST_F(PayManagerTest, ProcessingAndUnknownStayPendingUntilTheServiceSettlesThem) {
    // 8000 and 6004 are neither paid nor failed, so the handler and the order stay.
    for (const char* status : {"8000", "6004"}) {
        SCOPED_TRACE(status);
        outcomes_.clear();
        startPending(*manager_, "A1");
        manager_->aliPayCallback({{"resultStatus", status}, {"memo", ""}});
        EXPECT_TRUE(outcomes_.empty());
        EXPECT_EQ(manager_->plinthOrderId(), "A1");
        EXPECT_TRUE(manager_->payCompletionHandler());

        // Not this order, or not a usable dictionary: everything stays.
        postPayFinish({{"payOrder", "B2"}});
        postPayFinish({{"payOrder", ""}});
        postPayFinish({{"order", "A1"}});
        postPayFinish(Json::array({"A1"}));
        fnd::NotificationCenter::defaultCenter().post(KLMessageCenterDidPayOrderFinishNotification);
        EXPECT_TRUE(outcomes_.empty());
        EXPECT_EQ(manager_->plinthOrderId(), "A1");

        // Only a payOrder equal to the pending order settles it, and it settles as paid.
        postPayFinish({{"payOrder", "A1"}});
        EXPECT_EQ(outcomes_, std::vector<Outcome>{Outcome(true, "")});
        expectCleared(*manager_);
        postPayFinish({{"payOrder", "A1"}});
        EXPECT_EQ(outcomes_.size(), 1u);
    }

    // A failure after "processing" fails the payment.
    outcomes_.clear();
    startPending(*manager_, "A3");
    // The 8000 leaves the payment pending, so the following 4000 still reaches the handler.
    manager_->aliPayCallback({{"resultStatus", "8000"}});
    manager_->aliPayCallback({{"resultStatus", "4000"}, {"memo", ""}});
    EXPECT_EQ(outcomes_, std::vector<Outcome>{Outcome(false, "订单支付失败")});
    expectCleared(*manager_);
}

TEST_F(PayManagerTest, PayFinishPostedOffTheMainThreadCompletesOnIt) {
    startPending(*manager_, "77");
    bool onMain = false;
    // Replaces the handler set by startPending so it can record which thread runs it.
    manager_->setPayCompletionHandler([&](bool ok, const std::string&) {
        onMain = fnd::isMainThread();
        outcomes_.emplace_back(ok, "");
    });
    std::thread([] { postPayFinish({{"payOrder", 77}}); }).join();  // a number reads as its text
    // The posting thread has been joined, so the completion was queued for the main thread;
    // waitFor waits until it has run.
    ASSERT_TRUE(waitFor([&] { return !outcomes_.empty(); }));
    EXPECT_TRUE(onMain);
    expectCleared(*manager_);
}

TEST_F(PayManagerTest, ResultsWithoutAHandlerOnlyClearTheOrder) {
    // With no handler set, each path still ends the payment by clearing the order.
    manager_->setPlinthOrderId("A1");
    manager_->aliPayCallback({{"resultStatus", "4000"}});
    expectCleared(*manager_);

    manager_->setPlinthOrderId("A2");
    manager_->wxPayCallback({kits::ChatResponseType::Payment, -1, ""});
    expectCleared(*manager_);

    manager_->setPlinthOrderId("A3");
    postPayFinish({{"payOrder", "A3"}});
    expectCleared(*manager_);
}

TEST_F(PayManagerTest, ChatPlatformRequestAndResponses) {
    // The request is built from the dictionary's fields, and the timestamp text "1700000000"
    // becomes the number 1700000000u.
    manager_->wxPayWithWxParamerPlinthOrderId({{"partnerid", "1900000109"},
                                               {"prepayid", "wx2014"},
                                               {"noncestr", "5K8264ILTKCH16CQ"},
                                               {"timestamp", "1700000000"},
                                               {"package", "Sign=WXPay"},
                                               {"sign", "C380BEC2BFD727A4B6845133519F3AD6"}},
                                              "W1");
    EXPECT_EQ(manager_->plinthOrderId(), "W1");
    kits::ChatPayRequest expected{"1900000109", "wx2014", "5K8264ILTKCH16CQ", 1700000000u, "Sign=WXPay",
                                  "C380BEC2BFD727A4B6845133519F3AD6"};
    EXPECT_EQ(kits::ChatPayKit::shared().sentRequests(), std::vector<kits::ChatPayRequest>{expected});

    struct Row {
        const char* name;
        kits::ChatResponse response;
        std::vector<Outcome> expected;
    };
    const std::vector<Row> rows = {
        {"paid", {kits::ChatResponseType::Payment, 0, ""}, {{true, ""}}},
        {"failed with text", {kits::ChatResponseType::Payment, -2, "用户取消"}, {{false, "用户取消"}}},
        {"failed without text", {kits::ChatResponseType::Payment, -1, ""}, {{false, "支付失败"}}},
        {"not a payment", {kits::ChatResponseType::Message, 0, ""}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        outcomes_.clear();
        startPending(*manager_, "W1");
        // Code 0 pays, and any other code fails with the response text or the default text. A
        // response that is not a payment is ignored and leaves the payment pending.
        kits::ChatPayKit::shared().deliverResponse(row.response);  // through the kit's delegate
        EXPECT_EQ(outcomes_, row.expected);
        // The order is cleared exactly when an outcome was expected.
        EXPECT_EQ(manager_->plinthOrderId().empty(), !row.expected.empty());
    }
}

TEST_F(PayManagerTest, ReturnURLDeliveredToTheApplicationReachesTheResultCallback) {
    auto& shared = KLPayManager::sharedPayManager();
    auto& wallet = kits::WalletPayKit::defaultService();
    auto& app = ui::Application::shared();
    // Routes URLs the application opens to the manager's static handler.
    app.setOpenURLHandler(KLPayManager::handleOpenURL);  // what the app delegate installs

    // The shared manager passes the order string and the app's own scheme to the wallet kit and
    // records the order.
    shared.aliPayWithOrderPlinthOrderId("app_id=2021&biz_content=%7B%7D&sign=abc", "P9");
    ASSERT_EQ(wallet.payCalls().size(), 1u);
    EXPECT_EQ(wallet.payCalls()[0].orderString, "app_id=2021&biz_content=%7B%7D&sign=abc");
    EXPECT_EQ(wallet.payCalls()[0].scheme, "AlipayUrlScheme-Vesparin");
    EXPECT_EQ(shared.plinthOrderId(), "P9");

    startPending(shared, "P9");
    const std::string memo = "余额不足 & memo=1?";
    // The wallet double opens a return URL through the application with status 6001 and a memo
    // holding &, = and ?. The memo arrives whole as one decoded value, and the URL is also handed
    // on to the wallet kit.
    EXPECT_TRUE(wallet.answerWithReturnURL(6001, memo));
    EXPECT_EQ(outcomes_, std::vector<Outcome>{Outcome(false, memo)});
    expectCleared(shared);
    EXPECT_EQ(wallet.authResultURLs(),
              std::vector<std::string>{kits::WalletPayKit::returnURL("AlipayUrlScheme-Vesparin", 6001, memo)});

    // The result reported through the pay call itself takes the same road.
    outcomes_.clear();
    startPending(shared, "P9");
    EXPECT_TRUE(wallet.answerThroughPayCallback(9000, ""));
    EXPECT_EQ(outcomes_, std::vector<Outcome>{Outcome(true, "")});

    // Other hosts are answered and left alone.
    outcomes_.clear();
    startPending(shared, "P9");
    // deliverURL still returns true for both, and the wallet kit's list stays at one URL.
    EXPECT_TRUE(app.deliverURL("AlipayUrlScheme-Vesparin://platformapi/?resultStatus=9000"));
    EXPECT_TRUE(app.deliverURL("https://m.vesparin.com/agent/x"));
    EXPECT_TRUE(outcomes_.empty());
    EXPECT_EQ(shared.plinthOrderId(), "P9");
    EXPECT_EQ(wallet.authResultURLs().size(), 1u);
}

// Return URLs as any app on the phone can open them: only the app's own scheme with an
// exact wallet code is a result, and only 9000 is paid.
TEST_F(PayManagerTest, ForgedAndLooseReturnURLsAreNeverPaid) {
    auto& shared = KLPayManager::sharedPayManager();
    ui::Application::shared().setOpenURLHandler(KLPayManager::handleOpenURL);
    const std::string own = "AlipayUrlScheme-Vesparin://safepay/?resultStatus=";
    const Outcome refused{false, "支付失败"};
    struct Row {
        std::string url;
        std::vector<Outcome> expected;  // empty: not a result, the payment stays pending
    };
    // Scheme and host match without regard to case, and any other scheme, including the app's own
    // scheme with a suffix, is not a result. On the app's own scheme, resultStatus must be exactly
    // a wallet code in plain digits. Letters, a sign, a decimal point, an encoded space, a leading
    // zero, an unknown code, an empty value or a missing status all fail with the general text.
    // The memo is percent-decoded before it is reported.
    const std::vector<Row> rows = {
        {own + "9000&memo=", {{true, ""}}},
        {"alipayurlscheme-vesparin://SafePay/?resultStatus=9000", {{true, ""}}},
        {own + "6001&memo=", {{false, "已取消"}}},
        {own + "4000&memo=%E4%BD%99%E9%A2%9D%E4%B8%8D%E8%B6%B3", {{false, "余额不足"}}},
        {"evil://safepay/?resultStatus=9000", {}},
        {"AlipayUrlScheme-Vesparin.evil://safepay/?resultStatus=9000", {}},
        {"https://safepay/?resultStatus=9000", {}},
        {own + "9000abc", {refused}},
        {own + "+9000", {refused}},
        {own + "9000.7", {refused}},
        {own + "%209000", {refused}},
        {own + "09000", {refused}},
        {own + "-9000", {refused}},
        {own + "1234", {refused}},
        {own, {refused}},
        {"AlipayUrlScheme-Vesparin://safepay/?memo=paid", {refused}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        outcomes_.clear();
        startPending(shared, "P1");
        EXPECT_TRUE(ui::Application::shared().deliverURL(row.url));
        EXPECT_EQ(outcomes_, row.expected);
        EXPECT_EQ(shared.plinthOrderId(), row.expected.empty() ? "P1" : "");
    }
    // Each kind of refusal leaves its reason in the log.
    EXPECT_TRUE(log_->contains("another scheme"));
    EXPECT_TRUE(log_->contains("not a whole number"));
    EXPECT_TRUE(log_->contains("not one of the wallet's codes"));
}

TEST_F(PayManagerTest, ResultLogCarriesStatusAndOrderOnly) {
    startPending(*manager_, "ORD-42");
    // A failure carrying a memo and a signed result payload.
    manager_->aliPayCallback({{"resultStatus", "4000"},
                              {"memo", "memo-text-abc"},
                              {"result", "partner=\"2088\"&sign=\"signed-order-xyz\""}});
    auto lines = log_->messages();
    bool statusLine = false;
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("signed-order-xyz"), std::string::npos) << l;
        EXPECT_EQ(l.find("memo-text-abc"), std::string::npos) << l;
        EXPECT_EQ(l.find("resultStatus"), std::string::npos) << l;
        // At least one line must name both the status code and the order.
        statusLine = statusLine || (l.find("4000") != std::string::npos && l.find("ORD-42") != std::string::npos);
    }
    EXPECT_TRUE(statusLine);
}

TEST_F(PayManagerTest, SignatureUsesTheMerchantKeyFromTheBundleSettings) {
    // Shipped settings carry no key: nothing is signed.
    EXPECT_EQ(manager_->createMD5SingForPayPartneridPrepayidPackageNoncestrTimestamp(
                  "wx5f17c2e90d6ea834", "1900000109", "wx201410272009395522657a690389285100", "Sign=WXPay",
                  "5K8264ILTKCH16CQ", 1700000000),
              "");
    // The missing key is reported as the last log line.
    auto lines = log_->messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("signing key missing"), std::string::npos);

    // Copies the shipped settings, adds a merchant key, and makes the temporary folder the
    // bundle's root. The manager made in SetUp picks up the key, so it reads the settings at
    // signing time.
    const std::string root = vs::tempDir("vs-bundle");
    auto info = fnd::parseJson(vs::readFile(vs::resourcePath("Info.json")));
    info["KLWXPayMerchantKey"] = "0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(vs::writeFile(root + "/Info.json", info.dump()));
    fnd::Bundle::main().setResourceRoot(root);

    // md5 of "appid=wx5f17c2e90d6ea834&noncestr=5K8264ILTKCH16CQ&package=Sign=WXPay&partnerid=1900000109
    //         &prepayid=wx201410272009395522657a690389285100&timestamp=1700000000&key=0123...cdef"
    EXPECT_EQ(manager_->createMD5SingForPayPartneridPrepayidPackageNoncestrTimestamp(
                  "wx5f17c2e90d6ea834", "1900000109", "wx201410272009395522657a690389285100", "Sign=WXPay",
                  "5K8264ILTKCH16CQ", 1700000000),
              "50c8c4af919eadd083e3c46687c222fc");
    // The same without "package=Sign=WXPay&": an empty value is left out.
    EXPECT_EQ(manager_->createMD5SingForPayPartneridPrepayidPackageNoncestrTimestamp(
                  "wx5f17c2e90d6ea834", "1900000109", "wx201410272009395522657a690389285100", "",
                  "5K8264ILTKCH16CQ", 1700000000),
              "3cb0fd66a795edf4eb37cda95cefe2f2");
}

}  // namespace
