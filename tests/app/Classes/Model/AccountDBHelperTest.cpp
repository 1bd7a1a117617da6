#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/Json.h"
#include "support/TestSupport.h"
#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLDatabaseManager.h"

namespace {

using fnd::Json;
using Text = std::optional<std::string>;

class AccountDBHelperTest : public vs::TestCase {
protected:
    // The common database is kept for the process: reopen it in this test's home.
    void SetUp() override {
        vs::TestCase::SetUp();
        KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);
    }
    void TearDown() override {
        KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);
        vs::TestCase::TearDown();
    }

    static std::shared_ptr<KLAccount> account(int32_t uid, int32_t isLogin, int64_t loginTime) {
        auto a = std::make_shared<KLAccount>();
        a->setUid(uid);
        a->setSessionId("session-" + std::to_string(uid));
        a->setNickname(std::string("name"));
        a->setIsLogin(isLogin);
        a->setLoginTime(loginTime);
        return a;
    }
    static std::shared_ptr<KLAccount> stored(int32_t uid) {
        return KLDatabaseManager::commonTableOfAccount()->selectFirst(
            store::Query(KLAccount::Columns::uid() == int64_t{uid}));
    }
};

Json signInReply(const Json& serviceId) {
    return {{"user_id", 1001},
            {"session_id", "sess-abc"},
            {"sex", 1},
            {"nickname", "小王"},
            {"phone", "13800000000"},
            {"profile_photo", "https://h/p.png"},
            {"balance", "12.50"},
            {"service_number", 7},
            {"service_duration", "3小时"},
            {"service_income", "88.00"},
            {"order_state", 2},
            {"sellerInfo",
             {{"seller_id", "s1"},        {"seller_name", "Seller"},   {"overage", "9.9"},
              {"lose_money_ratio", "0.1"}, {"keep_money_ratio", "0.2"}, {"lose_money", "1"},
              {"keep_money", "2"},         {"show_money_type", 3},      {"is_recharge", 1},
              {"keep_ratio", "0.3"},       {"lose_ratio", "0.4"},       {"brand_id", "b1"},
              {"brand_name", "Brand"},     {"brand_logo", "https://h/b.png"},
              {"is_vanto", true},          {"service_name", "客服"},    {"service_phone", "400"},
              {"service_img", "https://h/s.png"}, {"service_id", serviceId}, {"service_gid", "66"}}}};
}

TEST_F(AccountDBHelperTest, SignInReplyMapsCompletely) {
    for (const Json& serviceId : {Json(555), Json("555")}) {
        SCOPED_TRACE(serviceId.dump());
        auto a = KLAccount::accountWithJson(signInReply(serviceId));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->uid(), 1001);
        EXPECT_EQ(a->sessionId(), Text("sess-abc"));
        EXPECT_EQ(a->gender(), KLAccountGenderMale);
        EXPECT_EQ(a->nickname(), Text("小王"));
        EXPECT_EQ(a->phone(), Text("13800000000"));
        EXPECT_EQ(a->avatarUrl(), Text("https://h/p.png"));
        EXPECT_EQ(a->balance(), Text("12.50"));
        EXPECT_EQ(a->serviceNumber(), 7);
        EXPECT_EQ(a->serviceDuration(), Text("3小时"));
        EXPECT_EQ(a->serviceIncome(), Text("88.00"));
        EXPECT_EQ(a->serviceStatus(), KLServiceStatusStop);
        EXPECT_EQ(a->loginTime(), 0);
        EXPECT_EQ(a->isLogin(), 0);
        const auto s = a->sellerInfo();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->sellerId(), Text("s1"));
        EXPECT_EQ(s->sellerName(), Text("Seller"));
        EXPECT_EQ(s->overage(), Text("9.9"));
        EXPECT_EQ(s->loseMoneyRatio(), Text("0.1"));
        EXPECT_EQ(s->keepMoneyRatio(), Text("0.2"));
        EXPECT_EQ(s->loseMoney(), Text("1"));
        EXPECT_EQ(s->keepMoney(), Text("2"));
        EXPECT_EQ(s->showMoneyType(), 3);
        EXPECT_TRUE(s->isRecharge());
        EXPECT_EQ(s->keepRatio(), Text("0.3"));
        EXPECT_EQ(s->loseRatio(), Text("0.4"));
        EXPECT_EQ(s->brandId(), Text("b1"));
        EXPECT_EQ(s->brandName(), Text("Brand"));
        EXPECT_EQ(s->brandLogo(), Text("https://h/b.png"));
        EXPECT_TRUE(s->isOpenVanto());
        EXPECT_EQ(s->serviceName(), Text("客服"));
        EXPECT_EQ(s->servicePhone(), Text("400"));
        EXPECT_EQ(s->serviceLogo(), Text("https://h/s.png"));
        EXPECT_EQ(s->serviceUid(), Text("555"));
        EXPECT_EQ(s->serviceGid(), Text("66"));
    }
}

TEST_F(AccountDBHelperTest, UpdateWritesTheProfileAndKeepsTheSignIn) {
    auto signedIn = KLAccount::accountWithJson(signInReply(555));
    signedIn->setIsLogin(1);
    signedIn->setLoginTime(1700000000);
    ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(signedIn));

    // A user-info refresh: a new record from the reply, without session or sign-in state.
    auto refreshed = KLAccount::accountWithJson(Json{{"user_id", 1001},
                                                     {"sex", 2},
                                                     {"nickname", "老王"},
                                                     {"phone", "13900000000"},
                                                     {"profile_photo", "https://h/new.png"},
                                                     {"balance", "1.00"},
                                                     {"service_number", 8},
                                                     {"service_duration", "4小时"},
                                                     {"service_income", "99.00"},
                                                     {"order_state", 1}});
    ASSERT_TRUE(KLAccountDBHelper::updateAccountInfo(refreshed));

    auto row = stored(1001);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sessionId(), Text("sess-abc"));
    EXPECT_EQ(row->loginTime(), 1700000000);
    EXPECT_EQ(row->isLogin(), 1);
    EXPECT_EQ(row->gender(), KLAccountGenderFemale);
    EXPECT_EQ(row->nickname(), Text("老王"));
    EXPECT_EQ(row->phone(), Text("13900000000"));
    EXPECT_EQ(row->avatarUrl(), Text("https://h/new.png"));
    EXPECT_EQ(row->balance(), Text("1.00"));
    EXPECT_EQ(row->serviceNumber(), 8);
    EXPECT_EQ(row->serviceDuration(), Text("4小时"));
    EXPECT_EQ(row->serviceIncome(), Text("99.00"));
    EXPECT_EQ(row->serviceStatus(), KLServiceStatusOpen);
    EXPECT_FALSE(row->sellerInfo());  // never stored

    // No row for the uid: a success that creates nothing.
    EXPECT_TRUE(KLAccountDBHelper::updateAccountInfo(account(2002, 1, 1)));
    EXPECT_FALSE(stored(2002));
    EXPECT_FALSE(KLAccountDBHelper::updateAccountInfo(nullptr));
    EXPECT_FALSE(KLAccountDBHelper::insertOrReplaceAccount(nullptr));
}

TEST_F(AccountDBHelperTest, SignedInAndLastSignedInRows) {
    EXPECT_FALSE(KLAccountDBHelper::selectLoginAccount());
    EXPECT_FALSE(KLAccountDBHelper::selectLastLoginAccount());

    ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(account(1, 1, 100)));
    // Signing the first out and the second in, as the account manager does.
    ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(account(1, 0, 100)));
    ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(account(2, 1, 200)));

    auto login = KLAccountDBHelper::selectLoginAccount();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->uid(), 2);
    EXPECT_EQ(login->sessionId(), Text("session-2"));
    EXPECT_EQ(stored(1)->isLogin(), 0);

    // Signing the second out leaves no signed-in row; the latest sign-in is still known.
    ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(account(2, 0, 200)));
    EXPECT_FALSE(KLAccountDBHelper::selectLoginAccount());
    auto last = KLAccountDBHelper::selectLastLoginAccount();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->uid(), 2);
}

}  // namespace
