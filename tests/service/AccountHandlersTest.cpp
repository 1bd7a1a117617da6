// The service's sign-in side, asked over a real link as the app asks it.
#include <gtest/gtest.h>

#include "KLUdpNetwork.h"
#include "app/Classes/Network/UdpTestSupport.h"
#include "foundation/Clock.h"
#include "service/AccountHandlers.h"
#include "service/TestHttp.h"

namespace {

using svc::AccountHandlers;

// Fixture for the sign-in tests: each test gets a virtual clock and its own channel, and `ask`
// turns the channel's callback reply into a plain return value.
class AccountHandlersTest : public vstest::ServiceTest {
protected:
    void SetUp() override {
        vstest::ServiceTest::SetUp();
        // The clock must be virtual so that `fnd::Clock::advance` can move past the resend
        // interval and the code lifetime without the test really waiting.
        useVirtualClock();
        channel = KLUdpNetwork::create();
    }
    // `state` starts at 99, so a reply that never arrived fails every check that expects state 0.
    struct Answer {
        uint64_t state = 99;
        int32_t code = 0;
        std::string msg;
        fnd::Json data;
    };
    // Blocks until the completion handler has filled `a`; if `waitFor` gives up, the EXPECT fails
    // and the default Answer is returned.
    Answer ask(const std::string& interface, const fnd::Json& params) {
        Answer a;
        bool done = false;
        channel->reqWithInterfaceParamerCompletionHandler(
            interface, params, [&](uint64_t state, int32_t code, const std::string& msg, const fnd::Json& data) {
                a = {state, code, msg, data};
                done = true;
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return a;
    }
    // Signs in with a phone number and a verification code over the same interface the app uses.
    Answer login(const std::string& phone, const std::string& code) {
        return ask("translate.User.Login.mobileLogin", {{"phone", phone}, {"verification_code", code}});
    }
    std::shared_ptr<KLUdpNetwork> channel;
};

// The cases run in order against one service, so "again within the minute" is refused only because
// "chinese" just asked for the same number.
TEST_F(AccountHandlersTest, CodeRequestsCheckTheNumberAndTheMinute) {
    struct Case {
        const char* name;
        const char* interface;
        fnd::Json params;
        int32_t code;
    };
    // A Thai number with its leading zero is accepted under TH but refused under CN, and a request
    // without a country is refused; the voice request goes through another interface that takes
    // `sms_type` and no country.
    const Case cases[] = {
        {"chinese", "translate.User.Login.smsCode", {{"phone", "13800000001"}, {"country", "CN"}}, 0},
        {"again within the minute", "translate.User.Login.smsCode", {{"phone", "13800000001"}, {"country", "CN"}},
         static_cast<int32_t>(AccountHandlers::kTooFrequent)},
        {"thai with zero", "translate.User.Login.smsCode", {{"phone", "0812345678"}, {"country", "TH"}}, 0},
        {"thai as chinese", "translate.User.Login.smsCode", {{"phone", "0812345679"}, {"country", "CN"}},
         static_cast<int32_t>(AccountHandlers::kBadPhone)},
        {"letters", "translate.User.Login.smsCode", {{"phone", "1380000abcd"}, {"country", "CN"}},
         static_cast<int32_t>(AccountHandlers::kBadPhone)},
        {"no country", "translate.User.Login.smsCode", {{"phone", "13800000002"}},
         static_cast<int32_t>(AccountHandlers::kBadPhone)},
        {"voice", "wop.login.smsCode", {{"phone", "13800000003"}, {"sms_type", "1"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ask(c.interface, c.params);
        EXPECT_EQ(a.code, c.code) << a.msg;
        // No reply carries the code.
        EXPECT_FALSE(a.data.is_object() && a.data.contains("code"));
    }
    // Once `kResendInterval` has passed, the number that was refused earlier may ask again.
    fnd::Clock::advance(AccountHandlers::kResendInterval);
    EXPECT_EQ(ask("translate.User.Login.smsCode", {{"phone", "13800000001"}, {"country", "CN"}}).code, 0);
    // Out of band: the control API lists the live codes.
    auto listed = nlohmann::json::parse(vs::controlFetch(*service, "GET", "sms-codes").body);
    ASSERT_TRUE(listed.is_array());
    // Four requests were accepted for 13800000001, 0812345678 and 13800000003, yet the service
    // lists 3 codes, so a new code for a number replaces its old one rather than adding to it.
    EXPECT_EQ(listed.size(), 3u);
}

TEST_F(AccountHandlersTest, SignInGivesAFreshSessionAndFiveWrongCodesVoidTheCode) {
    ask("translate.User.Login.smsCode", {{"phone", "13800000001"}, {"country", "CN"}});
    const std::string code = *service->accounts().codeForPhone("13800000001");
    // Picks a code that is sure to differ from the real one, whatever the real one is.
    const std::string wrong = code == "0000" ? "1111" : "0000";
    // Four wrong tries stay below the limit, so the real code still works afterwards.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(login("13800000001", wrong).code, AccountHandlers::kWrongCode);
    // The session held before signing in, used to show that sign-in issues a new one.
    const std::string oldSession = service->user(10001)->session;
    auto ok = login("13800000001", code);
    ASSERT_EQ(ok.state, 0u) << ok.msg;
    EXPECT_EQ(ok.data["user_id"], 10001);
    EXPECT_NE(ok.data["session_id"], oldSession);
    EXPECT_EQ(ok.data["session_id"], service->user(10001)->session);
    // Used once.
    EXPECT_EQ(login("13800000001", code).code, AccountHandlers::kWrongCode);

    // The interval has to pass before a second code for the same number is accepted.
    fnd::Clock::advance(AccountHandlers::kResendInterval);
    ask("translate.User.Login.smsCode", {{"phone", "13800000001"}, {"country", "CN"}});
    const std::string second = *service->accounts().codeForPhone("13800000001");
    const std::string bad = second == "0000" ? "1111" : "0000";
    // The fifth wrong try voids the code, so the correct code is then refused with `kWrongCode`.
    for (int i = 0; i < 5; ++i) login("13800000001", bad);
    EXPECT_EQ(login("13800000001", second).code, AccountHandlers::kWrongCode);
}

TEST_F(AccountHandlersTest, ExpiredUnknownAndThaiNumbers) {
    // A code can be sent to a number that has no account; signing in with it gives `kUnregistered`
    // and exactly this message text.
    ask("translate.User.Login.smsCode", {{"phone", "13900000000"}, {"country", "CN"}});
    auto unknown = login("13900000000", *service->accounts().codeForPhone("13900000000"));
    EXPECT_EQ(unknown.code, AccountHandlers::kUnregistered);
    EXPECT_EQ(unknown.msg, "该手机号未注册");

    // The code is asked for with "812345678" but is found and used under "0812345678", so the
    // service adds the leading zero to Thai numbers.
    ask("translate.User.Login.smsCode", {{"phone", "812345678"}, {"country", "TH"}});
    const std::string thai = *service->accounts().codeForPhone("0812345678");
    auto ok = login("0812345678", thai);
    ASSERT_EQ(ok.state, 0u) << ok.msg;
    EXPECT_EQ(ok.data["user_id"], AccountHandlers::kThaiUid);

    fnd::Clock::advance(AccountHandlers::kResendInterval);
    ask("translate.User.Login.smsCode", {{"phone", "13800000002"}, {"country", "CN"}});
    const std::string code = *service->accounts().codeForPhone("13800000002");
    // Advancing exactly `kCodeLifetime` after the code was issued is enough for it to count as
    // expired.
    fnd::Clock::advance(AccountHandlers::kCodeLifetime);
    auto expired = login("13800000002", code);
    EXPECT_EQ(expired.code, AccountHandlers::kExpiredCode);
    EXPECT_EQ(expired.msg, "验证码已过期");
}

TEST_F(AccountHandlersTest, UserInfoIsTheSignedInUsersWithoutSession) {
    // Anonymous links do not reach it.
    EXPECT_EQ(ask("translate.Interpreter.User.getUserInfo", fnd::Json::object()).code, svc::LocalService::kSignInError);
    presentSession();
    auto a = ask("translate.Interpreter.User.getUserInfo", fnd::Json::object());
    ASSERT_EQ(a.state, 0u);
    EXPECT_EQ(a.data["user_id"], 10001);
    EXPECT_FALSE(a.data.contains("session_id"));
    // The reply leaves out the session, and it carries the seller block and a photo URL whose
    // bytes the service's own file host holds.
    EXPECT_EQ(a.data["sellerInfo"]["service_id"], AccountHandlers::kServiceUid);
    const std::string photo = a.data["profile_photo"];
    EXPECT_TRUE(service->fileBytes(photo).has_value());
}

// The cases run in order against one profile: the nickname is set and the seller block removed,
// and every refused body leaves both as they were.
TEST_F(AccountHandlersTest, ControlUserValidatesItsBody) {
    struct Case {
        const char* name;
        const char* body;
        long status;
    };
    const Case cases[] = {
        {"nickname", R"({"uid":10001,"nickname":"新"})", 200},
        {"seller removed", R"({"uid":10001,"sellerInfo":null})", 200},
        {"balance as number", R"({"uid":10001,"balance":12})", 400},
        {"unknown field", R"({"uid":10001,"password":"x"})", 400},
        {"unknown user", R"({"uid":5,"nickname":"x"})", 400},
        {"not an object", R"([1])", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vs::controlFetch(*service, "POST", "user", c.body).status, c.status);
    }
    // The nickname is still "新" after the refused "unknown user" body, so that body wrote nothing.
    auto profile = *service->accounts().profile(10001);
    EXPECT_EQ(profile["nickname"], "新");
    EXPECT_FALSE(profile.contains("sellerInfo"));
}

}  // namespace
