// Guessing a one-time code: how often the service lets anyone ask for a code or check
// one, and where its codes and sessions come from.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Clock.h"
#include "service/AccountHandlers.h"
#include "service/LocalService.h"
#include "service/SignInLimiter.h"
#include "service/TestLink.h"
#include "support/TestSupport.h"

namespace vs {
namespace {

using svc::AccountHandlers;
using nlohmann::json;

constexpr const char* kPhone = "13800000001";
constexpr uint64_t kUid = 10001;

class SignInLimitsTest : public TestCase {
protected:
    void SetUp() override {
        TestCase::SetUp();
        useVirtualClock();
        ASSERT_TRUE(service.start());
    }
    std::unique_ptr<TestLink> link() {
        auto l = std::make_unique<TestLink>(reactor, service.imUrl());
        EXPECT_TRUE(waitFor([&] { return l->isOpen(); }));
        return l;
    }
    json ask(TestLink& l, const std::string& cmd, const json& params) {
        const uint64_t id = l.send(cmd, params);
        std::optional<json> r;
        EXPECT_TRUE(waitFor([&] { return (r = l.reply(id)).has_value(); })) << cmd;
        return r ? *r : json();
    }
    json askCode(TestLink& l) { return ask(l, "translate.User.Login.smsCode", {{"phone", kPhone}, {"country", "CN"}}); }
    json check(TestLink& l, const std::string& code) {
        return ask(l, "translate.User.Login.mobileLogin", {{"phone", kPhone}, {"verification_code", code}});
    }
    static std::string wrongFor(const std::string& code) { return code == "0000" ? "1111" : "0000"; }

    im::detail::Reactor reactor{"test.signin"};
    svc::LocalService service;
};

TEST_F(SignInLimitsTest, TwentyWrongCodesFromOneLinkAreRefusedAfterTheLimitAndNeverSignIn) {
    auto guesser = link();
    ASSERT_EQ(askCode(*guesser)["code"], 0);
    const std::string code = *service.accounts().codeForPhone(kPhone);
    const std::string session = service.user(kUid)->session;

    std::vector<int64_t> codes;
    for (int i = 0; i < 20; ++i) codes.push_back(check(*guesser, wrongFor(code))["code"].get<int64_t>());
    std::vector<int64_t> expected(AccountHandlers::kMaxChecksPerWindow, AccountHandlers::kWrongCode);
    expected.resize(20, AccountHandlers::kTooManyChecks);
    EXPECT_EQ(codes, expected);

    // The right code is not even looked at now, and a second link from the same address
    // fares no better.
    auto refused = check(*guesser, code);
    EXPECT_EQ(refused["code"], AccountHandlers::kTooManyChecks);
    EXPECT_EQ(refused["msg"], "验证次数过多，请稍后再试");
    auto other = link();
    EXPECT_EQ(check(*other, code)["code"], AccountHandlers::kTooManyChecks);
    EXPECT_EQ(service.user(kUid)->session, session);

    // A minute after the checks they are allowed again; the code itself was voided by
    // its fifth wrong try.
    fnd::Clock::advance(AccountHandlers::kCheckWindow - 1);
    EXPECT_EQ(check(*guesser, code)["code"], AccountHandlers::kTooManyChecks);
    fnd::Clock::advance(1);
    EXPECT_EQ(check(*guesser, code)["code"], AccountHandlers::kWrongCode);
    EXPECT_EQ(service.user(kUid)->session, session);
}

// Every loopback source address (127.x.y.z) and every new link used to get ten checks of
// its own: a number now has its own ten, however the guesses arrive.
TEST(SignInLimiterTest, ANumberGetsItsChecksWhateverLinkOrAddressAsks) {
    svc::SignInLimiter limiter(60, 10, 60);
    int taken = 0;
    for (int i = 0; i < 50; ++i)
        taken += limiter.takeCheck(uint64_t(i), "127.0.0." + std::to_string(i + 1), kPhone, 100) ? 1 : 0;
    EXPECT_EQ(taken, 10);
    EXPECT_TRUE(limiter.takeCheck(999, "127.0.1.1", "13800000002", 100)) << "another number keeps its own";
    EXPECT_FALSE(limiter.takeCheck(1000, "127.0.1.2", kPhone, 159.9));
    EXPECT_TRUE(limiter.takeCheck(1000, "127.0.1.2", kPhone, 160.1)) << "the window has passed";
}

// The way around the limit that was open: void the code with five wrong tries and ask for
// a fresh one at once. The next code still waits for the minute of the last one.
TEST_F(SignInLimitsTest, ANewCodeWaitsAMinuteAfterTheLastWhateverBecameOfIt) {
    auto l = link();
    ASSERT_EQ(askCode(*l)["code"], 0);
    const std::string first = *service.accounts().codeForPhone(kPhone);
    for (int i = 0; i < AccountHandlers::kMaxWrongTries; ++i) check(*l, wrongFor(first));
    EXPECT_FALSE(service.accounts().codeForPhone(kPhone));

    auto tooSoon = askCode(*l);
    EXPECT_EQ(tooSoon["code"], AccountHandlers::kTooFrequent);
    EXPECT_NE(tooSoon["msg"].get<std::string>().find("频繁"), std::string::npos);
    EXPECT_FALSE(service.accounts().codeForPhone(kPhone));
    fnd::Clock::advance(AccountHandlers::kResendInterval - 1);
    EXPECT_EQ(askCode(*l)["code"], AccountHandlers::kTooFrequent);
    fnd::Clock::advance(1);
    ASSERT_EQ(askCode(*l)["code"], 0);

    // A used code counts the same.
    auto ok = check(*l, *service.accounts().codeForPhone(kPhone));
    ASSERT_EQ(ok["code"], 0) << ok.dump();
    EXPECT_EQ(askCode(*l)["code"], AccountHandlers::kTooFrequent);
}

// Codes and sessions are drawn afresh from the secret source for each one: with a
// scripted source they are exactly its bytes, and a source that fails hands out nothing.
TEST_F(SignInLimitsTest, CodesAndSessionsComeFromTheSecretSource) {
    std::vector<uint8_t> script = {
        3, 251, 7, 0, 9,                            // first code: 251 is drawn again -> "3709"
        14, 25, 36, 47,                             // second code -> "4567"
        0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,  // the session, 16 bytes
        0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff,
    };
    size_t next = 0, calls = 0;
    service.accounts().setSecretSource(svc::SecretSource([&](uint8_t* out, size_t n) {
        ++calls;
        if (next + n > script.size()) return false;
        std::copy_n(script.begin() + static_cast<long>(next), n, out);
        next += n;
        return true;
    }));
    auto l = link();
    ASSERT_EQ(askCode(*l)["code"], 0);
    EXPECT_EQ(service.accounts().codeForPhone(kPhone), "3709");
    fnd::Clock::advance(AccountHandlers::kResendInterval);
    ASSERT_EQ(askCode(*l)["code"], 0);
    EXPECT_EQ(service.accounts().codeForPhone(kPhone), "4567");
    auto ok = check(*l, "4567");
    ASSERT_EQ(ok["code"], 0) << ok.dump();
    EXPECT_EQ(ok["data"]["session_id"], "00112233445566778899aabbccddeeff");
    EXPECT_EQ(service.user(kUid)->session, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(calls, 4u);

    // Out of randomness: no code, and the number may ask again at once.
    fnd::Clock::advance(AccountHandlers::kResendInterval);
    auto none = askCode(*l);
    EXPECT_EQ(none["code"], AccountHandlers::kNoSecret);
    EXPECT_FALSE(service.accounts().codeForPhone(kPhone));
    script.insert(script.end(), {1, 2, 3, 4});
    ASSERT_EQ(askCode(*l)["code"], 0);
    EXPECT_EQ(service.accounts().codeForPhone(kPhone), "1234");
}

TEST(SecretSourceTest, DefaultSourceGivesWellFormedSecrets) {
    svc::SecretSource source;
    auto digits = source.digits(4);
    ASSERT_TRUE(digits);
    EXPECT_EQ(digits->size(), 4u);
    EXPECT_EQ(digits->find_first_not_of("0123456789"), std::string::npos);
    auto hex = source.hex(16);
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->size(), 32u);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
    // A source stuck on bytes that map to no digit fails rather than spinning.
    svc::SecretSource stuck([](uint8_t* out, size_t n) {
        std::fill_n(out, n, uint8_t(255));
        return true;
    });
    EXPECT_FALSE(stuck.digits(4));
}

}  // namespace
}  // namespace vs
