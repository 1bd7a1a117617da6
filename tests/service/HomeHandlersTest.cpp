// The order-taking switch of the service, asked over a signed-in link.
#include <gtest/gtest.h>

#include "app/MainModule/home/HomeTestSupport.h"
#include "service/AccountHandlers.h"
#include "service/HomeHandlers.h"

namespace {

// Fixture whose `ask` sends one order-taking switch request over the app's shared network and
// returns its state and message.
class HomeHandlers : public hometest::HomeServiceTest {
protected:
    // (state, msg) of one switch request.
    std::pair<uint64_t, std::string> ask(const fnd::Json& params) {
        std::optional<std::pair<uint64_t, std::string>> reply;
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            svc::kSetInterpreterOrderInterface, params,
            [&](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) { reply = {state, msg}; });
        EXPECT_TRUE(runUntilWithClock([&] { return reply.has_value(); }, 0.0));
        // If no reply arrives, the EXPECT fails and state 99 is returned.
        return reply.value_or(std::pair<uint64_t, std::string>{99, ""});
    }
};

TEST_F(HomeHandlers, StoresOnlyOneOrTwoForTheSignedInUid) {
    struct Case { const char* name; fnd::Json params; bool accepted; std::optional<int> stored; };
    // The cases run in order against one stored value. The number 1 and the number 2 are accepted
    // either as numbers or as text; 3, 0, a padded " 2" and a missing field are refused and leave
    // 1 in place.
    const Case cases[] = {
        {"text 2", {{"order_state", "2"}}, true, 2},
        {"number 1", {{"order_state", 1}}, true, 1},
        {"text 3", {{"order_state", "3"}}, false, 1},
        {"number 0", {{"order_state", 0}}, false, 1},
        {"padded", {{"order_state", " 2"}}, false, 1},
        {"missing", fnd::Json::object(), false, 1},
        {"number 2", {{"order_state", 2}}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [state, msg] = ask(c.params);
        EXPECT_EQ(state == 0, c.accepted) << msg;
        if (!c.accepted) {
            EXPECT_EQ(msg, "order_state must be 1 or 2");
        }
        EXPECT_EQ(svc::storedOrderState(*service, msgtest::kUid), c.stored);
    }
    // Only the signed-in uid's value is written; uid 10001 still has nothing stored.
    EXPECT_EQ(svc::storedOrderState(*service, 10001), std::nullopt) << "other interpreters keep theirs";
    // The profile the service answers to getUserInfo reports what was stored.
    auto profile = service->accounts().profile(msgtest::kUid);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ((*profile)["order_state"], 2);
}

TEST_F(HomeHandlers, ALinkNotSignedInIsRefused) {
    // After logout the service must see the link signed out before the request is sent.
    KLIMClientManager::shared().logout();
    ASSERT_TRUE(waitFor([&] { return !service->isSignedIn(msgtest::kUid); }));
    auto [state, msg] = ask({{"order_state", "1"}});
    EXPECT_NE(state, 0u);
    // The refused request stores nothing, so the uid still has no value.
    EXPECT_EQ(svc::storedOrderState(*service, msgtest::kUid), std::nullopt);
}

}  // namespace
