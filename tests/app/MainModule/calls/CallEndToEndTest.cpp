// A call from end to end: the local service offers a scripted customer's call over the IM
// link, the banner answers it, the screen joins the room on the service's relay with the
// real engine, and the customer (a real client in the service) talks, notifies, hangs up
// or drops.
#include <gtest/gtest.h>

#include "DVAssistiveTouchView.h"
#include "DVFacetimeInfoView.h"
#include "DVFacetimeMenuView.h"
#include "DVRTCVideoAssistiveTouchView.h"
#include "KLCallMiniView.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLFaceTimeManager.h"
#include "KLMessageParserManager.h"
#include "KLSuspendFaceTimeWindow.h"
#include "KLUdpNetwork.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "app/MainModule/calls/CallServiceTestSupport.h"
#include "foundation/Clock.h"
#include "media/AudioPlayer.h"
#include "media/rtc/RtcClient.h"
#include "service/CallHandlers.h"
#include "service/HomeHandlers.h"
#include "service/TestHttp.h"
#include "ui/Hud.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"
#include "ui/Testing.h"

namespace {

using msgtest::kUid;
constexpr uint64_t kCustomer = 77;

class CallEndToEndTest : public calltest::CallServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        media::RtcClient::resetForTesting();
        media::AudioPlayer::clearPlayLog();
        KLFaceTimeManager::sharedManager().resetForTesting();
        service->addUser({kCustomer, "sess-77", "13900000077", "Ann", ""});
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>()));
        window_->makeKeyAndVisible();
        startCallService();
    }
    void TearDown() override {
        KLFaceTimeManager::sharedManager().resetForTesting();
        fnd::RunLoop::main().drain();
        calls_.reset();
        window_.reset();
        ui::resetForTesting();
        media::RtcClient::resetForTesting();
        MessageServiceTest::TearDown();
    }

    std::string placeCall() {
        auto res = vs::controlFetch(*service, "POST", "calls", R"({"customer":77,"mediaType":1,"duration":60})");
        EXPECT_EQ(res.status, 200) << res.body;
        return fnd::parseJson(res.body).value("record_id", "");
    }
    int control(const std::string& record, const std::string& action, const std::string& extra = "") {
        return static_cast<int>(vs::controlFetch(*service, "POST", "call",
                                                 R"({"record_id":")" + record + R"(","action":")" + action + "\"" + extra + "}")
                                    .status);
    }
    static std::string hudText(const std::shared_ptr<ui::View>& v) {
        auto h = v ? ui::Hud::current(*v) : nullptr;
        return h ? h->text() : "";
    }
    // Answers the banner of `record` and waits until the call is connected and counting.
    std::shared_ptr<KLFaceTimeController> answer(const std::string& record) {
        auto& m = KLFaceTimeManager::sharedManager();
        EXPECT_TRUE(runUntilWithClock([&] { return m.quickEntryRecordId() == record; }));
        m.callMiniView()->clickPickupBtn();
        std::shared_ptr<KLFaceTimeController> screen;
        EXPECT_TRUE(runUntilWithClock([&] {
            screen = m.currentScreen();
            return screen && screen->callStatus() == 2 && screen->isChattingTimerRunning();
        }, 0.0, 10.0));
        return screen;
    }
    void expectClosesAfter(const std::shared_ptr<KLFaceTimeController>& screen, const char* text, double seconds) {
        ASSERT_TRUE(runUntilWithClock([&] { return hudText(screen->view()) == text; }, 0.0, 10.0));
        auto& m = KLFaceTimeManager::sharedManager();
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
        fnd::Clock::advance(1.0);
        fnd::RunLoop::main().drain();
        EXPECT_TRUE(m.curFaceTimeWindow());
        fnd::Clock::advance(0.3);
        fnd::RunLoop::main().drain();
        EXPECT_FALSE(m.curFaceTimeWindow());
        EXPECT_FALSE(m.isFacetimeDisplaying());
    }

    int64_t customerFrames(const std::string& record) {
        for (const auto& c : fnd::parseJson(vs::controlFetch(*service, "GET", "calls").body))
            if (c.value("record_id", "") == record) return c.value("customer_frames", int64_t{0});
        return -1;
    }
    static void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(CallEndToEndTest, AnsweredCallConnectsCountsPlaysThePromptAndEndsOnTheCustomersHangUp) {
    const std::string record = placeCall();
    auto screen = answer(record);
    ASSERT_TRUE(screen);
    auto& m = KLFaceTimeManager::sharedManager();
    EXPECT_FALSE(m.isQuickEntryShowing());
    auto signals = fnd::parseJson(vs::controlFetch(*service, "GET", "calls").body)[0]["signals"];
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0]["handletype"], "2");
    EXPECT_EQ(signals[0]["toid"], "77");

    const int before = screen->chattingTime();
    fnd::Clock::advance(1.0);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(screen->chattingTime(), before + 1);

    ASSERT_EQ(control(record, "notify", R"(,"text":"{\"type\":0}")"), 200);
    ASSERT_TRUE(runUntilWithClock([] { return !media::AudioPlayer::playLog().empty(); }, 0.0, 10.0));
    EXPECT_NE(media::AudioPlayer::playLog().back().find("voice_otherside_call.m4a"), std::string::npos);

    ASSERT_EQ(control(record, "hangup"), 200);
    expectClosesAfter(screen, "通话结束", 1.0);
}

TEST_F(CallEndToEndTest, TheCustomerDroppingEndsTheCallAndASignOutClosesAnother) {
    auto screen = answer(placeCall());
    ASSERT_TRUE(screen);
    ASSERT_EQ(control(screen->config()->recordId().value_or(""), "drop"), 200);
    expectClosesAfter(screen, "对方已掉线", 1.2);

    auto second = answer(placeCall());
    ASSERT_TRUE(second);
    fnd::NotificationCenter::defaultCenter().post(KLUserDidUDPExistSuccessNotification);
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(KLFaceTimeManager::sharedManager().curFaceTimeWindow());
}

TEST_F(CallEndToEndTest, ACallTakenElsewhereShowsTheServicesMessageAndKeepsTheBanner) {
    const std::string record = placeCall();
    auto& m = KLFaceTimeManager::sharedManager();
    ASSERT_TRUE(runUntilWithClock([&] { return m.quickEntryRecordId() == record; }));
    ASSERT_EQ(control(record, "take"), 200);
    m.callMiniView()->clickPickupBtn();
    ASSERT_TRUE(runUntilWithClock([&] { return hudText(window_) == "该通话已被其他译员接听"; }, 0.0, 10.0));
    EXPECT_TRUE(m.isQuickEntryShowing());
    EXPECT_FALSE(m.isFacetimeDisplaying());
}

TEST_F(CallEndToEndTest, TheCustomersVideoFillsTheScreenOwnCameraReachesThemAndTheTileFloatsAndComesBack) {
    const std::string record = placeCall();
    auto screen = answer(record);
    ASSERT_TRUE(screen);
    const gfx::Rect full = ui::Screen::main().bounds();
    auto menu = screen->menuContainerView()->bottomMenuView();

    ASSERT_EQ(control(record, "video_on"), 200);
    ASSERT_TRUE(runUntilWithClock([&] {
        auto r = screen->loadedRemoteView();
        return screen->isOtherSideVideoOpen() && r && r->latestFrame();
    }, 0.03, 10.0));
    auto remote = screen->loadedRemoteView();
    EXPECT_EQ(remote->frame(), full);
    EXPECT_FALSE(remote->isHidden());
    EXPECT_TRUE(screen->infoView()->isHidden());
    EXPECT_EQ(menu->menuStatus(), 2);

    auto cameraButton = menu->existing(DVFacetimeMenuView::Which::CameraOpen);
    ASSERT_TRUE(cameraButton);
    cameraButton->sendActionsForControlEvents(ui::TouchUpInside);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(menu->menuStatus(), 5);
    auto camera = screen->loadedCameraView();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->frame().size, (gfx::Size{90, 166}));
    EXPECT_TRUE(screen->isMyCameraOnFront());
    EXPECT_TRUE(camera->isPanEnable());
    ASSERT_TRUE(runUntilWithClock([&] { return camera->latestFrame() && customerFrames(record) > 0; }, 0.03, 10.0));
    advance(KLFaceTimeController::kMessageSeconds);  // the messages go

    // A screenshot minimises the call to a tile over the home page; it drags and snaps.
    ui::Application::shared().userDidTakeScreenshot();
    fnd::RunLoop::main().drain();
    advance(KLFaceTimeController::kSpreadLayoutDuration + 0.02);
    auto window = screen->faceTimeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->frame(), KLFaceTimeController::defaultSmallVideoFrame());
    EXPECT_EQ(remote->frame(), (gfx::Rect{0, 0, 90, 166}));
    const gfx::Point from = ui::drive::centerOf(*window);
    ui::drive::drag(from, {from.x - 200, from.y + 200});
    advance(KLSuspendFaceTimeWindow::kSnapDuration + 0.02);
    const gfx::Rect snapped = window->frame();
    EXPECT_EQ(snapped.origin.x, window->hoverEdgeInset().left);
    EXPECT_GT(snapped.origin.y, KLFaceTimeController::defaultSmallVideoFrame().origin.y + 100);

    // A tap opens it full screen again; minimised once more it returns where it was left.
    ui::drive::tap(*window);
    advance(KLFaceTimeController::kSpreadLayoutDuration + 0.02);
    EXPECT_TRUE(screen->isSpreadFullScreen());
    EXPECT_EQ(window->frame(), full);
    EXPECT_EQ(remote->frame(), full);
    ui::Application::shared().userDidTakeScreenshot();
    fnd::RunLoop::main().drain();
    advance(KLFaceTimeController::kSpreadLayoutDuration + 0.02);
    EXPECT_EQ(window->frame(), snapped);

    // The customer's camera off: the floating tile shows the own picture whole.
    ASSERT_EQ(control(record, "video_off"), 200);
    ASSERT_TRUE(runUntilWithClock([&] { return !screen->isOtherSideVideoOpen(); }, 0.03, 10.0));
    EXPECT_EQ(camera->frame(), (gfx::Rect{0, 0, 90, 166}));
    EXPECT_TRUE(remote->isHidden());
}

}  // namespace
