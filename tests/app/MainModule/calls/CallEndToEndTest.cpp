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
#include "media/AudioOutput.h"
#include "media/AudioPlayer.h"
#include "media/NullAudioOutput.h"
#include "media/rtc/RtcClient.h"
#include "service/CallHandlers.h"
#include "service/HomeHandlers.h"
#include "service/RtcRelay.h"
#include "service/TestHttp.h"
#include "ui/Hud.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"
#include "ui/Testing.h"

namespace {

using msgtest::kUid;
// The service user that SetUp registers as the scripted customer. placeCall's body names 77
// literally and the tests compare the signal's toid with "77", so all three must change together.
constexpr uint64_t kCustomer = 77;

// Each test runs on the virtual clock, with a key window whose root is a navigation controller, so
// the call screen and the HUDs have a window to appear in. SetUp and TearDown reset the call
// manager and the media client, so no call outlives a test.
class CallEndToEndTest : public calltest::CallServiceTest {
protected:
    // The virtual clock is turned on before anything is scheduled. The customer is added before
    // the call service starts and before placeCall names that customer.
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
    // The manager is reset and the run loop is drained first. Callbacks queued by the closing call
    // then run while the window and the service still exist. Only after that are the calls, the
    // window and the UI state released.
    void TearDown() override {
        KLFaceTimeManager::sharedManager().resetForTesting();
        fnd::RunLoop::main().drain();
        calls_.reset();
        window_.reset();
        ui::resetForTesting();
        media::RtcClient::resetForTesting();
        MessageServiceTest::TearDown();
    }

    // Asks the service's control endpoint to offer customer 77's call (mediaType 1, duration 60).
    // It returns the new record_id. On a non-200 reply it records a failure with the body and
    // returns "" when the field is missing.
    std::string placeCall() {
        auto res = vs::controlFetch(*service, "POST", "calls", R"({"customer":77,"mediaType":1,"duration":60})");
        EXPECT_EQ(res.status, 200) << res.body;
        return fnd::parseJson(res.body).value("record_id", "");
    }
    // `extra` is pasted before the closing brace, so it must start with a comma. For example,
    // control("r1", "hangup") posts {"record_id":"r1","action":"hangup"}. With extra
    // `,"text":"{\"type\":0}"` it adds a text field whose value is a JSON string. Only the HTTP
    // status is returned.
    int control(const std::string& record, const std::string& action, const std::string& extra = "") {
        return static_cast<int>(vs::controlFetch(*service, "POST", "call",
                                                 R"({"record_id":")" + record + R"(","action":")" + action + "\"" + extra + "}")
                                    .status);
    }
    // Returns "" when there is no view or no HUD on it. A wait that compares against a text then
    // just keeps polling.
    static std::string hudText(const std::shared_ptr<ui::View>& v) {
        auto h = v ? ui::Hud::current(*v) : nullptr;
        return h ? h->text() : "";
    }
    // Answers the banner of `record` and waits until the call is connected and counting.
    std::shared_ptr<KLFaceTimeController> answer(const std::string& record) {
        // The banner must show this record before its pickup button is pressed. Otherwise the
        // press could answer another call or nothing.
        auto& m = KLFaceTimeManager::sharedManager();
        EXPECT_TRUE(runUntilWithClock([&] { return m.quickEntryRecordId() == record; }));
        m.callMiniView()->clickPickupBtn();
        std::shared_ptr<KLFaceTimeController> screen;
        // Polls for up to 10 s until the current screen reports callStatus 2 with its talk timer
        // running. On timeout it records a failure and may return a null screen, which is why
        // every caller asserts it.
        EXPECT_TRUE(runUntilWithClock([&] {
            screen = m.currentScreen();
            return screen && screen->callStatus() == 2 && screen->isChattingTimerRunning();
        }, 0.0, 10.0));
        return screen;
    }
    // Pins the closing time. With seconds = 1.0, the window must still be there 2.0 s after the
    // HUD text appears and gone by 2.3 s. A call that closes earlier or later than that fails. The
    // HUD is awaited with up to 10 s of polling before the clock is moved by hand.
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

    // Reads the service's call list. Returns -1 when the record is not listed and 0 when it has no
    // customer_frames field, so "> 0" means the customer really received frames.
    int64_t customerFrames(const std::string& record) {
        for (const auto& c : fnd::parseJson(vs::controlFetch(*service, "GET", "calls").body))
            if (c.value("record_id", "") == record) return c.value("customer_frames", int64_t{0});
        return -1;
    }
    // Moves the virtual clock, then runs everything that has come due. Timers fire in the same
    // step.
    static void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }
    // Returns an empty Json when no call in the list has this id.
    fnd::Json record(const std::string& id) {
        for (const auto& c : fnd::parseJson(vs::controlFetch(*service, "GET", "calls").body))
            if (c.value("record_id", "") == id) return c;
        return {};
    }
    // Answers `id` again from the signed-in interpreter, as the banner or the list would;
    // the reply's state and message.
    std::pair<uint64_t, std::string> answerAgain(const std::string& id, const std::string& customer) {
        // The request goes straight through KLUdpNetwork with handletype 2, the same value the
        // banner's answer records as its signal. This lets the test answer a call that the banner
        // never offered. A nonzero state is a refusal, and on timeout the result is {0, ""}.
        std::optional<std::pair<uint64_t, std::string>> got;
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            KLFaceTimeController::kSignalInterface,
            {{"record_id", id}, {"id", std::to_string(kUid)}, {"toid", customer}, {"handletype", "2"},
             {"client_type", "2"}, {"mediaType", "1"}},
            [&](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) { got.emplace(state, msg); });
        EXPECT_TRUE(runUntilWithClock([&] { return got.has_value(); }));
        return got.value_or(std::pair<uint64_t, std::string>{0, ""});
    }
    // The peer tile that fills the screen now, shown in the screen's view, receives new
    // pictures: the picture moves where the interpreter looks.
    ::testing::AssertionResult picturesMoveFullScreen(const std::shared_ptr<KLFaceTimeController>& screen) {
        // Three checks in order: a picture arrives (polling every 0.03 s), the tile is the
        // unhidden full-screen subview of the screen's view, and its frame index then grows by at
        // least 5. A single stale frame passes the first check but not the last.
        std::shared_ptr<DVRTCVideoAssistiveTouchView> remote;
        if (!runUntilWithClock([&] {
                remote = screen->loadedRemoteView();
                return screen->isOtherSideVideoOpen() && remote && remote->latestFrame();
            }, 0.03, 10.0))
            return ::testing::AssertionFailure() << "no picture in the peer tile";
        if (remote->superview() != screen->view() || remote->isHidden() || remote->frame() != ui::Screen::main().bounds())
            return ::testing::AssertionFailure() << "the peer tile is not the full screen";
        const int64_t first = remote->latestFrame()->index;
        if (!runUntilWithClock([&] { return remote->latestFrame()->index >= first + 5; }, 0.03, 10.0))
            return ::testing::AssertionFailure() << "the picture stands at " << first;
        return ::testing::AssertionSuccess();
    }

    // The key window whose HUD shows the service's message when an answer is refused before any
    // call screen exists.
    std::shared_ptr<ui::Window> window_;
};

TEST_F(CallEndToEndTest, AnsweredCallConnectsCountsPlaysThePromptAndEndsOnTheCustomersHangUp) {
    const std::string record = placeCall();
    auto screen = answer(record);
    ASSERT_TRUE(screen);
    auto& m = KLFaceTimeManager::sharedManager();
    // Answering takes the banner away.
    EXPECT_FALSE(m.isQuickEntryShowing());
    // Only one call exists in this test, so entry [0] is this call. Its single signal is the
    // answer, carrying handletype 2 and the customer's id.
    auto signals = fnd::parseJson(vs::controlFetch(*service, "GET", "calls").body)[0]["signals"];
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0]["handletype"], "2");
    EXPECT_EQ(signals[0]["toid"], "77");

    // The talk time grows by exactly one for each virtual second.
    const int before = screen->chattingTime();
    fnd::Clock::advance(1.0);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(screen->chattingTime(), before + 1);

    // The customer's notify with text {"type":0} must make the app play the prompt. The newest
    // play-log entry names that sound file.
    ASSERT_EQ(control(record, "notify", R"(,"text":"{\"type\":0}")"), 200);
    ASSERT_TRUE(runUntilWithClock([] { return !media::AudioPlayer::playLog().empty(); }, 0.0, 10.0));
    EXPECT_NE(media::AudioPlayer::playLog().back().find("voice_otherside_call.m4a"), std::string::npos);

    // The customer's hang-up shows its HUD text on the call screen, and the window then closes on
    // the 1 s schedule checked by expectClosesAfter.
    ASSERT_EQ(control(record, "hangup"), 200);
    expectClosesAfter(screen, "通话结束", 1.0);
}

TEST_F(CallEndToEndTest, TheCustomerDroppingEndsTheCallAndASignOutClosesAnother) {
    auto screen = answer(placeCall());
    ASSERT_TRUE(screen);
    // The record id is taken from the answered screen's config, because placeCall's return value
    // was not kept.
    ASSERT_EQ(control(screen->config()->recordId().value_or(""), "drop"), 200);
    // A drop shows a different text from a hang-up and waits 1.2 s instead of 1.0 s before the
    // same closing steps.
    expectClosesAfter(screen, "对方已掉线", 1.2);

    auto second = answer(placeCall());
    ASSERT_TRUE(second);
    // A sign-out closes the second call after a single drain, without any clock advance.
    fnd::NotificationCenter::defaultCenter().post(KLUserDidUDPExistSuccessNotification);
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(KLFaceTimeManager::sharedManager().curFaceTimeWindow());
}

TEST_F(CallEndToEndTest, ACallTakenElsewhereShowsTheServicesMessageAndKeepsTheBanner) {
    const std::string record = placeCall();
    auto& m = KLFaceTimeManager::sharedManager();
    ASSERT_TRUE(runUntilWithClock([&] { return m.quickEntryRecordId() == record; }));
    // The service marks the record as taken before the pickup. The refusal is then shown on the
    // main window's HUD, since no call screen opens, and the banner stays up.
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
    // The screen's bounds, used as the expected full-screen frame.
    const gfx::Rect full = ui::Screen::main().bounds();
    auto menu = screen->menuContainerView()->bottomMenuView();

    // With only the customer's video on, the peer tile fills the screen, the info view hides and
    // the bottom menu is in status 2.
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
    // Turning the own camera on moves the menu to status 5 and puts a 90×166 draggable own tile on
    // top.
    cameraButton->sendActionsForControlEvents(ui::TouchUpInside);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(menu->menuStatus(), 5);
    auto camera = screen->loadedCameraView();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->frame().size, (gfx::Size{90, 166}));
    EXPECT_TRUE(screen->isMyCameraOnFront());
    EXPECT_TRUE(camera->isPanEnable());
    // Waits until the own picture is drawn locally and the service counts frames at the customer,
    // which proves the camera reaches the peer.
    ASSERT_TRUE(runUntilWithClock([&] { return camera->latestFrame() && customerFrames(record) > 0; }, 0.03, 10.0));
    advance(KLFaceTimeController::kMessageSeconds);  // the messages go

    // A screenshot minimises the call to a tile over the home page; it drags and snaps.
    ui::Application::shared().userDidTakeScreenshot();
    fnd::RunLoop::main().drain();
    // The extra 0.02 s lets the layout animation's completion run on the next frame.
    advance(KLFaceTimeController::kSpreadLayoutDuration + 0.02);
    auto window = screen->faceTimeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->frame(), KLFaceTimeController::defaultSmallVideoFrame());
    // Floating, the peer picture fills the whole 90×166 tile.
    EXPECT_EQ(remote->frame(), (gfx::Rect{0, 0, 90, 166}));
    const gfx::Point from = ui::drive::centerOf(*window);
    // Drags 200 left and 200 down. The snap then puts the tile on the left edge's inset and keeps
    // most of the downward move.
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

TEST_F(CallEndToEndTest, TheCustomersCameraOffAndOnAgainMovesInTheShownTileAlsoAfterASwitchToVoice) {
    // The app and the service's customer in one process, as `vesparin` runs them: one
    // voice reaches the speakers.
    media::AudioOutput::install(nullptr);
    auto output = std::dynamic_pointer_cast<media::NullAudioOutput>(media::AudioOutput::shared());
    ASSERT_TRUE(output);
    const std::string id = placeCall();
    auto screen = answer(id);
    ASSERT_TRUE(screen);
    // The app and the service's customer share one process, yet only one stream is open.
    EXPECT_EQ(output->openStreams(), 1u);

    std::vector<std::shared_ptr<DVRTCVideoAssistiveTouchView>> dropped;
    // Two on/off rounds. Each tile is kept before its camera-off so the dropped object stays alive
    // for the final check that nothing draws into it.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(control(id, "video_on"), 200);
        ASSERT_TRUE(picturesMoveFullScreen(screen)) << "round " << round;
        ASSERT_EQ(control(id, "video_off"), 200);
        auto tile = screen->loadedRemoteView();
        ASSERT_TRUE(runUntilWithClock([&] { return !screen->isOtherSideVideoOpen(); }, 0.03, 10.0));
        EXPECT_FALSE(screen->loadedRemoteView());  // the voice state drops the tiles
        dropped.push_back(tile);
    }
    // The switch to voice turns the customer's camera off; when it comes back, so does the picture.
    ASSERT_EQ(control(id, "video_on"), 200);
    ASSERT_TRUE(picturesMoveFullScreen(screen));
    dropped.push_back(screen->loadedRemoteView());
    // Switching to voice must release the tiles and also turn the customer's camera off. After 1 s
    // it must still be off, and a later video_on brings a moving picture back.
    ASSERT_EQ(control(id, "voice"), 200);
    ASSERT_TRUE(runUntilWithClock([&] { return screen->facetimeType() == 1 && !screen->loadedRemoteView(); }, 0.03, 10.0));
    advance(1.0);
    EXPECT_FALSE(screen->isOtherSideVideoOpen()) << "the customer's camera stayed on";
    ASSERT_EQ(control(id, "video_on"), 200);
    ASSERT_TRUE(picturesMoveFullScreen(screen));

    // Own camera back on after the switch: its tile shows the moving own picture.
    auto menu = screen->menuContainerView()->bottomMenuView();
    // The own camera is turned on after the switch to voice. Its tile must belong to the screen's
    // view, be visible and keep receiving frames.
    auto cameraButton = menu->existing(DVFacetimeMenuView::Which::CameraOpen);
    ASSERT_TRUE(cameraButton);
    cameraButton->sendActionsForControlEvents(ui::TouchUpInside);
    fnd::RunLoop::main().drain();
    auto camera = screen->loadedCameraView();
    ASSERT_TRUE(camera);
    ASSERT_TRUE(runUntilWithClock([&] { return camera->latestFrame() != nullptr; }, 0.03, 10.0));
    const int64_t own = camera->latestFrame()->index;
    EXPECT_TRUE(runUntilWithClock([&] { return camera->latestFrame()->index >= own + 5; }, 0.03, 10.0));
    EXPECT_EQ(camera->superview(), screen->view());
    EXPECT_FALSE(camera->isHidden());

    // No dropped tile was drawn into once it went.
    std::vector<int64_t> last;
    // Records each dropped tile's last frame index, with -1 for a missing tile or frame. After 1 s
    // every index must be unchanged, and still only one audio stream may be open.
    for (const auto& t : dropped) last.push_back(t && t->latestFrame() ? t->latestFrame()->index : -1);
    advance(1.0);
    for (size_t i = 0; i < dropped.size(); ++i)
        EXPECT_EQ(dropped[i] && dropped[i]->latestFrame() ? dropped[i]->latestFrame()->index : -1, last[i]) << i;
    EXPECT_EQ(output->openStreams(), 1u);
}

TEST_F(CallEndToEndTest, TheCustomerHangingUpOnAFloatingVoiceCallShowsEndedOnTheTile) {
    const std::string id = placeCall();
    auto screen = answer(id);
    ASSERT_TRUE(screen);
    // The zoom button floats a voice call as the voice tile at the voice window frame.
    screen->didClickZoomBtn();
    advance(KLFaceTimeController::kSpreadLayoutDuration + 0.02);
    auto tile = screen->loadedVoiceGrideView();
    ASSERT_TRUE(tile);
    auto& m = KLFaceTimeManager::sharedManager();
    auto window = m.curFaceTimeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->frame(), KLFaceTimeController::defaultVoiceWindowFrame());

    // The extra handletype 3 goes with this hang-up. The tile's title must change to the ended
    // text and stop showing the ticking call time.
    ASSERT_EQ(vs::controlFetch(*service, "POST", "call", R"({"record_id":")" + id + R"(","action":"hangup","handletype":3})")
                  .status,
              200);
    ASSERT_TRUE(runUntilWithClock([&] { return tile->currentTitle() == std::optional<std::string>("已结束"); }, 0.0, 10.0));
    advance(1.0);  // the call time ticks no more onto the tile
    EXPECT_EQ(tile->currentTitle(), std::optional<std::string>("已结束"));
    // The title was seen at t, and 1 s has already passed. This step reaches t + kMessageSeconds +
    // 0.01, and the next one waits kHideDelay more, after which the window is gone.
    advance(KLFaceTimeController::kMessageSeconds - 1.0 + 0.01);
    advance(KLFaceTimeController::kHideDelay + 0.01);
    EXPECT_FALSE(m.curFaceTimeWindow());
    EXPECT_FALSE(m.isFacetimeDisplaying());
}

TEST_F(CallEndToEndTest, MinimisingDuringTheSlideInFloatsTheCallOnceTheWindowIsThere) {
    const std::string id = placeCall();
    auto& m = KLFaceTimeManager::sharedManager();
    ASSERT_TRUE(runUntilWithClock([&] { return m.quickEntryRecordId() == id; }));
    m.callMiniView()->clickPickupBtn();
    std::shared_ptr<KLFaceTimeController> screen;
    // The screen exists before its window does. The zoom press falls in the slide-in, and the call
    // must float once the slide hands the window over.
    ASSERT_TRUE(runUntilWithClock([&] { return (screen = m.currentScreen()) != nullptr; }, 0.0, 10.0));
    EXPECT_FALSE(screen->faceTimeWindow());  // still sliding in
    screen->didClickZoomBtn();
    advance(0.35);  // the slide ends and hands the window over
    advance(KLFaceTimeController::kSpreadLayoutDuration + 0.02);
    auto window = screen->faceTimeWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(screen->isSpreadFullScreen());
    EXPECT_EQ(window->frame(), KLFaceTimeController::defaultVoiceWindowFrame());
    // The floating window can be dragged.
    EXPECT_TRUE(window->panGesture()->isEnabled());
}

TEST_F(CallEndToEndTest, ACallIsAnsweredOnceAndOnlyByWhomItWasOffered) {
    // A request offered to another interpreter alone: this one's answer is refused, and
    // the record stays open for the one it was offered to.
    service->addUser({10003, "sess-10003", "13900010003", "Bo", ""});
    auto seeded = vs::controlFetch(*service, "POST", "call-requests",
                                   R"({"uid":10003,"requests":[{"customer":77,"duration":60}]})");
    ASSERT_EQ(seeded.status, 200) << seeded.body;
    const std::string foreign = fnd::parseJson(seeded.body)["record_ids"][0];
    // The signed-in interpreter answers a record offered to user 10003. It must be refused with
    // the service's message and change nothing: the record stays offered, with no signals and no
    // customer client.
    auto refused = answerAgain(foreign, "77");
    EXPECT_NE(refused.first, 0u);
    EXPECT_EQ(refused.second, "该通话不属于您");
    EXPECT_EQ(record(foreign)["state"], "offered");
    EXPECT_TRUE(record(foreign)["signals"].empty());
    EXPECT_FALSE(record(foreign)["customer_client"]);

    // A second answer from the interpreter who holds the call is refused and starts nothing.
    const std::string id = placeCall();
    auto screen = answer(id);
    ASSERT_TRUE(screen);
    // A repeat answer from the holder is refused. The relay room keeps exactly two members, the
    // interpreter and the customer, so the refused answer joined nothing.
    auto again = answerAgain(id, "77");
    EXPECT_NE(again.first, 0u);
    EXPECT_EQ(again.second, "您已接听该通话");
    const int32_t room = record(id)["room_id"].get<int32_t>();
    EXPECT_EQ(service->rtcRelay().memberCount(room), 2u);
    // The interpreter's hang-up ends the record, stops the customer client and empties the relay
    // room, each awaited for up to 10 s.
    screen->didHangupCall();
    ASSERT_TRUE(runUntilWithClock([&] { return !record(id)["customer_client"].get<bool>(); }, 0.0, 10.0));
    EXPECT_EQ(record(id)["state"], "ended");
    EXPECT_TRUE(runUntilWithClock([&] { return service->rtcRelay().memberCount(room) == 0; }, 0.0, 10.0));
}

}  // namespace
