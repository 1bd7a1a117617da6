// A tap handed over at launch while signed out: nothing until the sign-in, nothing while a
// page is presented over the main page, then the same payload once, whatever sign-ins
// follow; a dropped token drops the tap.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KLIMClientManager.h"
#include "LaunchPushTap.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"
#include "ui/UserNotificationCenter.h"

namespace {

struct Taps : ui::UserNotificationCenterDelegate {
    std::vector<fnd::Json> seen;
    void didReceiveNotificationResponse(ui::UserNotificationCenter&, const ui::NotificationResponse& r,
                                        std::function<void()> completion) override {
        seen.push_back(r.notification.userInfo);
        completion();
    }
};

class LaunchPushTap : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        ui::UserNotificationCenter::current().resetForTesting();
        ui::UserNotificationCenter::current().setDelegate(taps);
    }
    void TearDown() override {
        ui::UserNotificationCenter::current().resetForTesting();
        vs::TestCase::TearDown();
    }
    static void signIn() { fnd::NotificationCenter::defaultCenter().post(KLUserDidUDPLoginSuccessNotification); }
    std::shared_ptr<Taps> taps = std::make_shared<Taps>();
    const fnd::Json payload = fnd::Json{{"aps", {{"alert", "x"}, {"klPush", {{"pushUrl", "{\"page\":\"KLMineController\"}"}}}}}};
};

TEST_F(LaunchPushTap, HeldUntilTheSignInThenDeliveredOnce) {
    auto token = deliverPushTapAfterSignIn(payload, 0.05, [] { return true; });
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(taps->seen.empty()) << "no tap before anyone has signed in";

    signIn();
    ASSERT_TRUE(waitFor([&] { return !taps->seen.empty(); }, 10));
    EXPECT_EQ(taps->seen.front(), payload);

    // A kick-out and a second sign-in later: the launch tap is not tapped again.
    signIn();
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(taps->seen.size(), 1u);
}

TEST_F(LaunchPushTap, WaitsForThePageOverTheMainPageToGo) {
    bool consentShown = true;
    auto token = deliverPushTapAfterSignIn(payload, 0.05, [&] { return !consentShown; });
    signIn();
    fnd::RunLoop::main().runUntil([] { return false; }, 0.6);
    EXPECT_TRUE(taps->seen.empty()) << "the router drops a tap while a page is presented";
    consentShown = false;
    ASSERT_TRUE(waitFor([&] { return !taps->seen.empty(); }, 10));
    EXPECT_EQ(taps->seen.front(), payload);
}

TEST_F(LaunchPushTap, ADroppedHoldDeliversNothing) {
    { auto token = deliverPushTapAfterSignIn(payload, 0.05, [] { return true; }); }
    signIn();
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(taps->seen.empty());
}

}  // namespace
