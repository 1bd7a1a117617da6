// The call screen's tiles, floating window, controls and overlay on the virtual clock,
// with a scripted media client: the arrangement tables, the transitions between full
// screen and floating, the taps on the tiles, the panel's presses and the overlay's own
// hiding.
#include <gtest/gtest.h>

#include <mutex>

#include "DVAssistiveTouchView.h"
#include "DVFacetimeInfoView.h"
#include "DVFacetimeMenuView.h"
#include "DVRTCVideoAssistiveTouchView.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLFaceTimeManager.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLMessageParserManager.h"
#include "KLScreenMetrics.h"
#include "KLSuspendFaceTimeWindow.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "foundation/Clock.h"
#include "kits/CaptureAuthorization.h"
#include "media/rtc/RtcScriptedClient.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Testing.h"
#include "ui/TouchDriver.h"

namespace {

using Which = DVFacetimeMenuView::Which;
using Screen = KLFaceTimeController;
// The signal interface that SetUp registers with a handler always replying ok, so the screen's
// requests succeed without a call service.
constexpr const char* kSignal = "translate.Msg.sendRequestVideo";
constexpr double kEps = 0.02;  // an animation's completion waits for the next frame

// The fixture installs a factory that creates an RtcScriptedClient each time the screen asks for a
// media client. The tests then drive the delegate's events by hand and read back the recorded
// client calls.
class CallLayoutTest : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>()));
        window_->makeKeyAndVisible();
        KLFaceTimeManager::sharedManager().resetForTesting();
        media::RtcClient::resetForTesting();
        // The newest client replaces client_ under m_. client() reads it under the same lock, so a
        // client made by the factory is seen whole by the test.
        media::RtcClient::setFactory([this] {
            auto c = std::make_shared<media::RtcScriptedClient>();
            std::lock_guard<std::mutex> lock(m_);
            client_ = c;
            return c;
        });
        kits::CaptureAuthorization::resetForTesting();
        service->registerHandler(kSignal, [](const svc::Request&) -> svc::Reply { return svc::Reply::ok({}); });
        // W and H are the main screen's size, read after the UI reset.
        W = ui::Screen::main().bounds().size.width;
        H = ui::Screen::main().bounds().size.height;
    }
    void TearDown() override {
        KLFaceTimeManager::sharedManager().resetForTesting();
        fnd::RunLoop::main().drain();
        media::RtcClient::resetForTesting();
        kits::CaptureAuthorization::resetForTesting();
        window_.reset();
        ui::resetForTesting();
        MessageServiceTest::TearDown();
    }

    // The most recently created scripted client, or null before the screen has made one.
    std::shared_ptr<media::RtcScriptedClient> client() {
        std::lock_guard<std::mutex> lock(m_);
        return client_;
    }
    static void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }
    // The event is delivered through the scripted client and awaited. The main run loop is then
    // drained, so the screen's main-thread reaction has run before the caller asserts.
    void fire(std::function<void(media::RtcClientDelegate&)> event) {
        client()->fire(std::move(event));
        client()->waitDelivered();
        fnd::RunLoop::main().drain();
    }
    // An answered voice call, connected and five seconds into its talk.
    std::shared_ptr<Screen> connectedCall(int64_t facetimeType = 1) {
        // Record 123, room 55 and a service address on port 1. Contact 9001 matches the id passed
        // to onChatStart below.
        auto c = std::make_shared<KLFaceTimeConfig>();
        c->setRecordId(std::string("123"));
        c->setRoomId(std::string("55"));
        c->setService(std::string("127.0.0.1:1"));
        auto u = std::make_shared<KLContactItem>();
        u->setContactId(9001);
        u->setNickname(std::string("Ann"));
        auto& m = KLFaceTimeManager::sharedManager();
        // false makes the interpreter the callee. facetimeType 1 is voice, the default here.
        m.showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(u, false, facetimeType, c);
        auto screen = m.currentScreen();
        // Loads the view, then the 0.31 s advance lets the presentation finish before the client
        // reports the join.
        screen->view();
        advance(0.31);
        fire([](media::RtcClientDelegate& d) { d.onJoin(0); });
        fire([](media::RtcClientDelegate& d) { d.onChatStart(9001); });
        // Five one-second steps, so the talk timer has run five ticks.
        for (int i = 0; i < 5; ++i) advance(1.0);
        EXPECT_TRUE(m.isFacetimeDisplaying()) << "the call ended while it connected";
        return screen;
    }
    // On sends the peer's media start and its first frame; off sends the stop. Both use data 1,
    // which rearranges at once.
    void peerVideo(bool on) {
        if (on) {
            fire([](media::RtcClientDelegate& d) { d.notifyMediaStart(true, 1); });
            fire([](media::RtcClientDelegate& d) { d.onFirstFrame(); });
        } else {
            fire([](media::RtcClientDelegate& d) { d.notifyMediaStop(true, 1); });
        }
        advance(KLFaceTimeController::kMessageSeconds);  // the message goes, and with it its hold on touches
    }
    // existing() returns null when the current menu status has no such button. press asserts it is
    // there, and the test at status 5 relies on the missing microphone button.
    static std::shared_ptr<DVCenterMixButton> button(const std::shared_ptr<Screen>& s, Which which) {
        return s->menuContainerView()->bottomMenuView()->existing(which);
    }
    static void press(const std::shared_ptr<Screen>& s, Which which) {
        auto b = button(s, which);
        ASSERT_TRUE(b) << static_cast<int>(which);
        b->sendActionsForControlEvents(ui::TouchUpInside);
        fnd::RunLoop::main().drain();
    }
    static int64_t status(const std::shared_ptr<Screen>& s) { return s->menuContainerView()->bottomMenuView()->menuStatus(); }
    // Empty once the call's window is gone: a call that ended under a test fails it, not the program.
    static gfx::Rect windowFrame(const std::shared_ptr<Screen>& s) {
        auto window = s->faceTimeWindow();
        return window ? window->frame() : gfx::Rect{};
    }
    // A screenshot minimises a full-screen call. `s` is unused because the application-wide event
    // finds the screen itself.
    static void minimise(const std::shared_ptr<Screen>& s) {
        ui::Application::shared().userDidTakeScreenshot();
        fnd::RunLoop::main().drain();
        advance(Screen::kSpreadLayoutDuration + kEps);
        (void)s;
    }
    // Index of a view among the screen view's subviews (-1 when not there).
    static long indexIn(const std::shared_ptr<Screen>& s, const std::shared_ptr<ui::View>& v) {
        const auto& subs = s->view()->subviews();
        for (size_t i = 0; i < subs.size(); ++i)
            if (subs[i] == v) return static_cast<long>(i);
        return -1;
    }
    // `from` is clamped to the list size, so a start past the end gives an empty list instead of
    // an invalid range.
    std::vector<std::string> callsSince(size_t from) {
        auto all = client()->calls();
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }

    gfx::Rect full() const { return {0, 0, W, H}; }
    double W = 0, H = 0;
    std::shared_ptr<ui::Window> window_;
    std::mutex m_;
    std::shared_ptr<media::RtcScriptedClient> client_;
};

// The expected frame, the hidden flag and whether the tile can be dragged.
struct TileState {
    gfx::Rect frame;
    bool hidden;
    bool draggable;
};

void expectTile(const DVAssistiveTouchView& tile, const TileState& want, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(tile.frame(), want.frame);
    EXPECT_EQ(tile.isHidden(), want.hidden);
    EXPECT_EQ(tile.isPanEnable(), want.draggable);
}

// ---------------------------------------------------------------- arrangement tables

TEST_F(CallLayoutTest, ArrangementTablesForFullScreenAndFloating) {
    // whole is a picture filling the 90×166 tile, and inner is the 30×50 picture at (57, 3) inside
    // it.
    const gfx::Rect small = Screen::defaultSmallVideoFrame();
    const gfx::Rect whole{0, 0, 90, 166}, inner{57, 3, 30, 50};
    // The corner tile is 105 points from the right edge (90 wide with a 15-point margin) and 15
    // below the status bar. On a 375-wide screen it starts at x = 270.
    EXPECT_EQ(small, (gfx::Rect{W - 105, KLStatusBarHeight() + 15.0, 90, 166}));
    struct Case {
        const char* name;
        bool own, peer;
        TileState camera, remote;
        bool cameraAbove;
        int64_t status;
        TileState floatingCamera, floatingRemote;
        bool floatingCameraAbove;
    };
    // At full screen, the peer's video takes the full frame whenever it is on, and the own tile is
    // the small draggable one. The status is 2 with the peer only and 5 once the own camera is on.
    // Floating, the full-screen picture becomes whole and the other becomes inner.
    const Case cases[] = {
        {"peer only", false, true, {small, true, true}, {full(), false, false}, true, 2,
         {inner, true, false}, {whole, false, false}, true},
        {"own only", true, false, {full(), false, false}, {small, true, true}, true, 5,
         {whole, false, false}, {inner, true, false}, false},
        {"both", true, true, {small, false, true}, {full(), false, false}, true, 5,
         {inner, false, false}, {whole, false, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts a new call, and the reset at the end of the loop removes it so the
        // next case starts clean.
        auto screen = connectedCall();
        if (c.own) press(screen, Which::CameraOpen);
        if (c.peer) peerVideo(true);
        ASSERT_TRUE(screen->isDisplayVideoStatus());
        auto camera = screen->loadedCameraView();
        auto remote = screen->loadedRemoteView();
        ASSERT_TRUE(camera && remote);
        expectTile(*camera, c.camera, "camera");
        expectTile(*remote, c.remote, "peer");
        EXPECT_EQ(screen->isMyCameraOnFront(), c.cameraAbove);
        EXPECT_EQ(status(screen), c.status);
        EXPECT_TRUE(screen->infoView()->isHidden());
        // The overlay, the info view and the minimise button stay above the pictures.
        const long top = static_cast<long>(screen->view()->subviews().size()) - 1;
        EXPECT_EQ(indexIn(screen, screen->loadedSmallZoomBtn()), top);
        EXPECT_EQ(indexIn(screen, screen->infoView()), top - 1);
        EXPECT_EQ(indexIn(screen, screen->menuContainerView()), top - 2);

        minimise(screen);
        ASSERT_FALSE(screen->isSpreadFullScreen());  // what follows needs the floating window
        EXPECT_EQ(windowFrame(screen), small);
        EXPECT_TRUE(screen->menuContainerView()->isHidden());
        EXPECT_TRUE(screen->faceTimeWindow()->panGesture()->isEnabled());
        EXPECT_FALSE(screen->loadedSmallZoomBtn()->isHidden());
        // After 5 s the corner button and the inner picture fade away.
        advance(Screen::kSmallHideDelay - 0.01);
        EXPECT_FALSE(screen->loadedSmallZoomBtn()->isHidden());
        advance(0.01 + kEps);
        advance(Screen::kMenuDuration + kEps);  // the fade starts when the wait ends
        EXPECT_TRUE(screen->loadedSmallZoomBtn()->isHidden());
        // The inner picture is the camera when the peer shows, and otherwise the peer tile.
        EXPECT_TRUE((c.peer ? camera : std::static_pointer_cast<DVAssistiveTouchView>(remote))->isHidden());

        // The arrangement of a floating video call.
        screen->updateCaptureDisplayWithChangeSide(false);
        advance(Screen::kArrangeDuration + kEps);
        EXPECT_EQ(windowFrame(screen), small);
        expectTile(*camera, c.floatingCamera, "floating camera");
        expectTile(*remote, c.floatingRemote, "floating peer");
        EXPECT_EQ(screen->isMyCameraOnFront(), c.floatingCameraAbove);
        EXPECT_FALSE(screen->loadedSmallZoomBtn()->isHidden());
        KLFaceTimeManager::sharedManager().resetForTesting();
        fnd::RunLoop::main().drain();
    }
}

TEST_F(CallLayoutTest, TheSmallFrameComesFromTheTilesThenTheRememberedRectThenTheCorner) {
    auto screen = connectedCall();
    // A voice call made its camera tile at the corner at connecting.
    EXPECT_EQ(screen->currentSmallViewFrame(), Screen::defaultSmallVideoFrame());
    press(screen, Which::CameraOpen);  // own video fills the screen, the hidden peer tile is small
    // The own video fills the screen, so the peer tile is the small one, and its frame is returned
    // as it stands.
    screen->loadedRemoteView()->setFrame({20, 300, 90, 166});
    EXPECT_EQ(screen->currentSmallViewFrame(), (gfx::Rect{20, 300, 90, 166}));
    screen->loadedRemoteView()->setFrame(full());
    screen->setLastCameraRect({30, 200, 90, 166});
    EXPECT_EQ(screen->currentSmallViewFrame(), (gfx::Rect{30, 200, 90, 166}));
    // A remembered rect with the voice tile's 69×89 size is not taken, and the corner is returned
    // instead.
    screen->setLastCameraRect({30, 200, 69, 89});
    EXPECT_EQ(screen->currentSmallViewFrame(), Screen::defaultSmallVideoFrame());
}

TEST_F(CallLayoutTest, ADraggedFloatingTileKeepsItsPlaceAcrossFullScreenAndARearrangementReturnsItToTheCorner) {
    auto screen = connectedCall();
    peerVideo(true);
    minimise(screen);
    auto window = screen->faceTimeWindow();
    // Drags 200 left and 150 down, then ends the gesture. The snap puts x at 6, the left edge.
    window->dragBy({-200, 150}, ui::GestureState::Changed);
    window->dragBy({0, 0}, ui::GestureState::Ended);
    advance(KLSuspendFaceTimeWindow::kSnapDuration);
    const gfx::Rect dragged = window->frame();
    ASSERT_NE(dragged, Screen::defaultSmallVideoFrame());
    EXPECT_EQ(dragged.origin.x, 6);  // snapped to the left edge

    // Full screen takes the whole window, disables dragging and shows the menu again. Minimising
    // again must restore the dragged frame.
    ui::drive::tap(*screen->loadedRemoteView());  // back to full screen
    advance(Screen::kSpreadLayoutDuration);
    EXPECT_TRUE(screen->isSpreadFullScreen());
    EXPECT_EQ(window->frame(), full());
    EXPECT_FALSE(window->panGesture()->isEnabled());
    EXPECT_FALSE(screen->menuContainerView()->isHidden());

    minimise(screen);
    EXPECT_EQ(window->frame(), dragged);

    // The peer's video comes again while the window is a 90-wide tile: back to the corner.
    screen->updateCaptureDisplayWithChangeSide(false);
    advance(Screen::kArrangeDuration);
    EXPECT_EQ(window->frame(), Screen::defaultSmallVideoFrame());
}

// ---------------------------------------------------------------- taps

TEST_F(CallLayoutTest, TapsOnTheTilesSwapThemAndTheBigPictureTogglesTheOverlay) {
    auto screen = connectedCall();
    press(screen, Which::CameraOpen);
    peerVideo(true);  // own tile small on top, the peer's picture full
    auto camera = screen->loadedCameraView();
    auto remote = screen->loadedRemoteView();
    const gfx::Rect small = camera->frame();
    ASSERT_EQ(small.size.width, 90);

    // A tap on the small tile swaps the pictures. Dragging follows the tile that is small.
    screen->didTapCameraView();  // the small own tile: swap
    EXPECT_EQ(camera->frame(), full());
    EXPECT_EQ(remote->frame(), small);
    EXPECT_FALSE(screen->isMyCameraOnFront());
    EXPECT_FALSE(camera->isPanEnable());
    EXPECT_TRUE(remote->isPanEnable());

    screen->didTapRemoteView();  // the small peer tile while own video is full: swap back
    EXPECT_EQ(camera->frame(), small);
    EXPECT_EQ(remote->frame(), full());
    EXPECT_TRUE(screen->isMyCameraOnFront());

    auto menu = screen->menuContainerView();
    ASSERT_FALSE(menu->isHidden());
    // A tap on the big picture hides the overlay and the status bar, and a second tap brings both
    // back, with no swap.
    screen->didTapRemoteView();  // the big picture under the own tile: the overlay goes
    advance(Screen::kMenuDuration);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_TRUE(screen->prefersStatusBarHidden());
    screen->didTapRemoteView();
    advance(Screen::kMenuDuration);
    EXPECT_FALSE(menu->isHidden());
    EXPECT_FALSE(screen->prefersStatusBarHidden());
    EXPECT_EQ(remote->frame(), full());  // no swap on the big picture

    // A voice call's tiles do nothing; a tap on the call that is still connecting does nothing.
    auto voice = screen;
    // The peer's video goes off, and the second CameraOpen press turns the own camera off. Without
    // video, taps on the tiles leave the overlay shown.
    peerVideo(false);
    press(screen, Which::CameraOpen);
    ASSERT_FALSE(screen->isDisplayVideoStatus());
    screen->didTapCameraView();
    screen->didTapRemoteView();
    advance(Screen::kMenuDuration);
    EXPECT_FALSE(menu->isHidden());
}

TEST_F(CallLayoutTest, FloatingTapsAndTheZoomButtonReturnToFullScreen) {
    auto screen = connectedCall();
    press(screen, Which::CameraOpen);  // own video only
    minimise(screen);
    // Floating with only the own video, the own picture fills the tile, so tapping it opens the
    // call.
    screen->didTapCameraView();  // own picture fills the tile: a tap opens the call
    advance(Screen::kSpreadLayoutDuration);
    EXPECT_TRUE(screen->isSpreadFullScreen());
    EXPECT_EQ(screen->loadedCameraView()->frame(), full());

    peerVideo(true);
    minimise(screen);
    // With the peer's video on, the own picture is the inner one, and tapping it keeps the call
    // floating. The corner zoom button opens it instead.
    screen->didTapCameraView();  // the inner own picture over the peer's: nothing
    advance(Screen::kSpreadLayoutDuration);
    EXPECT_FALSE(screen->isSpreadFullScreen());
    ui::drive::tap(*screen->loadedSmallZoomBtn());
    advance(Screen::kSpreadLayoutDuration);
    EXPECT_TRUE(screen->isSpreadFullScreen());
    EXPECT_EQ(screen->faceTimeWindow()->frame(), full());
    EXPECT_EQ(screen->loadedRemoteView()->frame(), full());
}

// ---------------------------------------------------------------- voice

TEST_F(CallLayoutTest, AFloatingVideoCallSwitchedToVoiceShowsTheVoiceTileWithTheCallTime) {
    auto screen = connectedCall();
    peerVideo(true);
    minimise(screen);
    ASSERT_EQ(windowFrame(screen).size.width, 90);
    // A handletype 15 notification for record 123 switches to voice. The floating window becomes
    // the 69×89 voice tile, 74 from the right edge, just under the status bar, and both video
    // tiles are released.
    fnd::NotificationCenter::defaultCenter().post(DVNotificationKeyForVideoCallbackNoti,
                                                  std::make_shared<fnd::Json>(fnd::Json{{"record_id", "123"}, {"handletype", "15"}}));
    advance(Screen::kSpreadLayoutDuration);
    EXPECT_EQ(windowFrame(screen), Screen::defaultVoiceWindowFrame());
    EXPECT_EQ(windowFrame(screen), (gfx::Rect{W - 74, KLStatusBarHeight(), 69, 89}));
    EXPECT_FALSE(screen->loadedCameraView());
    EXPECT_FALSE(screen->loadedRemoteView());
    auto tile = screen->loadedVoiceGrideView();
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->isHidden());
    // The voice tile's title is the formatted talk time and goes up by one each second.
    EXPECT_EQ(tile->title(), KLFaceTimeMenuContainerView::timeText(screen->chattingTime()));
    const int32_t before = screen->chattingTime();
    advance(1.0);
    EXPECT_EQ(tile->title(), KLFaceTimeMenuContainerView::timeText(before + 1));  // the call time keeps counting

    // A tap on the voice tile returns to full screen. The tile hides and the window's tap gesture
    // is disabled.
    ui::drive::tap(*tile);  // back to the full voice screen
    advance(Screen::kSpreadLayoutDuration);
    EXPECT_TRUE(screen->isSpreadFullScreen());
    EXPECT_EQ(windowFrame(screen), full());
    EXPECT_TRUE(tile->isHidden());
    EXPECT_FALSE(screen->menuContainerView()->isHidden());
    EXPECT_FALSE(screen->faceTimeWindow()->tapGesture()->isEnabled());
}

TEST_F(CallLayoutTest, AScreenshotMinimisesAFullScreenVoiceCallToItsTile) {
    auto screen = connectedCall();
    minimise(screen);
    EXPECT_FALSE(screen->isSpreadFullScreen());
    EXPECT_EQ(windowFrame(screen), Screen::defaultVoiceWindowFrame());
    // Floating, the voice tile is fully opaque and the menu fully transparent. The window's tap
    // gesture is on, and a second screenshot changes nothing.
    EXPECT_EQ(screen->loadedVoiceGrideView()->alpha(), 1.0);
    EXPECT_EQ(screen->menuContainerView()->alpha(), 0.0);
    EXPECT_TRUE(screen->faceTimeWindow()->tapGesture()->isEnabled());
    ui::Application::shared().userDidTakeScreenshot();  // already floating: nothing
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(screen->isSpreadFullScreen());
}

TEST_F(CallLayoutTest, ThePeersVideoStoppingDuringTheSpreadRearrangesForVoiceAtTheEnd) {
    auto screen = connectedCall();
    peerVideo(true);
    minimise(screen);
    // The tap starts the spread back to full screen. The stop arrives 0.2 s into it.
    screen->didTapRemoteView();
    advance(0.2);
    // A stop that does not re-arrange at once (its data is neither 1 nor 2).
    fire([](media::RtcClientDelegate& d) { d.notifyMediaStop(true, 0); });
    ASSERT_TRUE(screen->loadedCameraView());
    // Only once the spread ends does the voice layout apply: the tiles are gone, the info view and
    // menu show, and the status is 2.
    advance(Screen::kSpreadLayoutDuration - 0.2);
    EXPECT_FALSE(screen->loadedCameraView());
    EXPECT_FALSE(screen->loadedRemoteView());
    EXPECT_FALSE(screen->infoView()->isHidden());
    EXPECT_FALSE(screen->menuContainerView()->isHidden());
    EXPECT_EQ(status(screen), 2);
}

// ---------------------------------------------------------------- overlay

TEST_F(CallLayoutTest, TheOverlayHidesItselfOnlyInAConnectedFullScreenVideoCall) {
    auto screen = connectedCall();
    auto menu = screen->menuContainerView();
    // Voice: muting and unmuting never starts the wait.
    press(screen, Which::Silence);
    press(screen, Which::Silence);
    advance(30);
    EXPECT_FALSE(menu->isHidden());
    EXPECT_FALSE(screen->isPending(Screen::kHideMenuCall));

    peerVideo(true);
    // Showing the overlay in a video call starts the hide wait. It stays just before
    // kMenuHideDelay and is hidden after the delay and the fade.
    screen->operateMenuContainerIsDisplay(true, true);  // shown: the 10 s wait starts
    advance(Screen::kMenuHideDelay - 0.01);
    EXPECT_FALSE(menu->isHidden());
    advance(0.01 + kEps);
    advance(Screen::kMenuDuration + kEps);  // the fade starts when the wait ends
    EXPECT_TRUE(menu->isHidden());

    screen->operateMenuContainerIsDisplay(true, false);
    advance(6);
    // The press comes 6 s after the overlay is shown again and restarts the full wait, so the
    // overlay lasts a whole kMenuHideDelay from the press.
    press(screen, Which::Playback);  // a press restarts the wait
    advance(Screen::kMenuHideDelay - 0.01);
    EXPECT_FALSE(menu->isHidden());
    advance(0.01 + kEps);
    advance(Screen::kMenuDuration + kEps);  // the fade starts when the wait ends
    EXPECT_TRUE(menu->isHidden());

    // Once floating, showing the overlay schedules no hide.
    minimise(screen);  // floating: no wait
    screen->operateMenuContainerIsDisplay(true, false);
    EXPECT_FALSE(screen->isPending(Screen::kHideMenuCall));
}

TEST_F(CallLayoutTest, AVideoCallHidesTheOverlayTenSecondsAfterConnecting) {
    // With both captures authorized, a video call (facetimeType 0) opens the own camera as the
    // scripted client's preview before the join.
    kits::CaptureAuthorization::setStatusForTesting(kits::CaptureKind::Video, kits::CaptureAuthorizationStatus::Authorized);
    kits::CaptureAuthorization::setStatusForTesting(kits::CaptureKind::Audio, kits::CaptureAuthorizationStatus::Authorized);
    auto c = std::make_shared<KLFaceTimeConfig>();
    c->setRecordId(std::string("123"));
    auto& m = KLFaceTimeManager::sharedManager();
    m.showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(std::make_shared<KLContactItem>(), false, 0, c);
    auto screen = m.currentScreen();
    screen->view();
    advance(0.31);
    // The callee with own video on is at status 4 before the join and at status 5 after it. The
    // hide wait counts from the join.
    EXPECT_EQ(status(screen), 4);  // callee, own video on
    EXPECT_EQ(client()->preview(), screen->loadedCameraView());
    fire([](media::RtcClientDelegate& d) { d.onJoin(0); });
    EXPECT_EQ(status(screen), 5);
    advance(Screen::kMenuHideDelay - 0.01);
    EXPECT_FALSE(screen->menuContainerView()->isHidden());
    advance(0.01 + kEps);
    advance(Screen::kMenuDuration + kEps);  // the fade starts when the wait ends
    EXPECT_TRUE(screen->menuContainerView()->isHidden());
}

// ---------------------------------------------------------------- controls

TEST_F(CallLayoutTest, CameraOnStartsAudioWhenMutedAndCameraOffBringsTheInfoViewBackOnlyWithoutPeerVideo) {
    auto screen = connectedCall();
    press(screen, Which::Silence);  // microphone off
    size_t from = client()->calls().size();
    // With the microphone muted, turning the camera on resumes sending audio first, then starts
    // capture, sets the beauty level and sends video. The loudspeaker turns on as well.
    press(screen, Which::CameraOpen);
    EXPECT_EQ(callsSince(from), (std::vector<std::string>{"startSendAudio 2", "startCapture", "setBeautyLevel 0.4",
                                                          "startSendVideo 2"}));
    EXPECT_EQ(client()->preview(), screen->loadedCameraView());
    EXPECT_FALSE(button(screen, Which::Silence));  // status 5 has no microphone button
    EXPECT_EQ(status(screen), 5);
    EXPECT_TRUE(screen->infoView()->isHidden());
    EXPECT_TRUE(runUntilWithClock([] { return media::RtcClient::isLoudSpeaker(); }, 0.0));

    peerVideo(true);
    from = client()->calls().size();
    // Turning the camera off while the peer's video shows only stops capture and sending. The info
    // view stays hidden, the status drops to 2 and Playback stays selected.
    press(screen, Which::CameraOpen);  // off while the peer's video shows
    EXPECT_EQ(callsSince(from), (std::vector<std::string>{"stopCapture", "stopSendVideo 2"}));
    EXPECT_TRUE(screen->infoView()->isHidden());
    EXPECT_EQ(status(screen), 2);
    EXPECT_TRUE(button(screen, Which::Playback)->isSelected());

    press(screen, Which::CameraOpen);
    peerVideo(false);
    // Turning the camera off with no peer video shows the info view again and releases the camera
    // tile.
    press(screen, Which::CameraOpen);  // off with no peer video: the info view returns
    EXPECT_FALSE(screen->infoView()->isHidden());
    EXPECT_FALSE(screen->isDisplayVideoStatus());
    EXPECT_FALSE(screen->loadedCameraView());
}

TEST_F(CallLayoutTest, SwitchCameraAlternatesFromTheFront) {
    auto screen = connectedCall();
    press(screen, Which::CameraOpen);
    const size_t from = client()->calls().size();
    // Three presses starting from the front camera give back, front, back, so the call ends on the
    // back camera.
    for (int i = 0; i < 3; ++i) press(screen, Which::ChangeCamera);
    EXPECT_EQ(callsSince(from), (std::vector<std::string>{"useBackCamera 1", "useBackCamera 0", "useBackCamera 1"}));
    EXPECT_FALSE(screen->frontCamera());
}

TEST_F(CallLayoutTest, VoiceAnswerDropsTheCameraAndTheSpeaker) {
    auto screen = connectedCall();
    press(screen, Which::CameraOpen);
    ASSERT_TRUE(runUntilWithClock([] { return media::RtcClient::isLoudSpeaker(); }, 0.0));
    const size_t from = client()->calls().size();
    // A voice answer stops capture and video sending and clears the remote renderer, in that
    // order. It then turns the loudspeaker off.
    screen->clickVoicePickUpBtn();
    EXPECT_EQ(callsSince(from), (std::vector<std::string>{"stopCapture", "stopSendVideo 2", "setRemoteRenderer null"}));
    EXPECT_FALSE(screen->isMySideVideoOpen());
    EXPECT_FALSE(screen->loadedCameraView());
    EXPECT_TRUE(runUntilWithClock([] { return !media::RtcClient::isLoudSpeaker(); }, 0.0));
}

}  // namespace
