// The call's views on the virtual clock: the call window's drag and snap, the draggable
// tiles, the in-call panel's button sets and presses, the call-time text, the peer's info
// view and the incoming-call banner. The phone is the tall one (375 × 812, status bar 44,
// bottom safe area 34).
#include <gtest/gtest.h>

#include <map>

#include "DVAssistiveTouchView.h"
#include "DVFacetimeInfoView.h"
#include "DVFacetimeMenuView.h"
#include "DVRTCVideoAssistiveTouchView.h"
#include "KLCallMiniView.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLSuspendFaceTimeWindow.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "support/DrawnText.h"
#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/ImageCache.h"
#include "ui/ImageView.h"
#include "ui/InputTesting.h"
#include "ui/StatusBar.h"
#include "ui/Testing.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"

namespace {

using ui::GestureState;
using Which = DVFacetimeMenuView::Which;

// Fixture giving each test a fresh key window with an empty root controller on the virtual clock,
// so snaps, spreads and timers move only when a test advances time.
class CallViewsTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        // The virtual clock is switched on before the UI and input resets, so anything they
        // schedule runs on test time.
        useVirtualClock();
        ui::resetForTesting();
        ui::resetInputForTesting();
        root_ = std::make_shared<ui::ViewController>();
        main_ = std::make_shared<ui::Window>();
        main_->setRootViewController(root_);
        main_->makeKeyAndVisible();
        // Marking the application active lets windows and gesture recognizers respond as they
        // would in the foreground.
        ui::Application::shared().becomeActive();
    }
    // Undoes SetUp in reverse order: the main window is released first, then UI and input state
    // are reset before the base teardown.
    void TearDown() override {
        main_.reset();
        ui::resetForTesting();
        ui::resetInputForTesting();
        vs::TestCase::TearDown();
    }
    // Moves test time forward and then runs everything queued on the main run loop. The
    // half-second default covers the snap and spread animations awaited here, since frames are
    // checked right after it.
    static void settle(double seconds = 0.5) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Window> main_;
};

// ---- the call window

TEST_F(CallViewsTest, WindowDragClampsThenSnapsToTheNearerSide) {
    // Each case drags a 90 × 166 window from start by move, then ends the gesture in state. With
    // insets 44, 6, 34, 6 on the 375 × 812 screen, the far corner is x = 375 - 6 - 90 = 279 and y
    // = 812 - 34 - 166 = 612. A start of 142.5 puts the centre at 142.5 + 45 = 187.5, exactly half
    // the width, so the window snaps right; a start of 142 gives 187 and snaps left.
    struct Case {
        const char* name;
        gfx::Point start, move;
        GestureState state;
        gfx::Point end;  // after the snap
    } cases[] = {
        {"past the top left", {100, 300}, {-500, -500}, GestureState::Ended, {6, 44}},
        {"past the bottom right", {100, 300}, {500, 1000}, GestureState::Ended, {279, 612}},
        {"centre exactly at W/2 goes right", {142.5, 300}, {0, 0}, GestureState::Ended, {279, 300}},
        {"half a point left of it goes left", {142, 300}, {0, 0}, GestureState::Ended, {6, 300}},
        {"a cancelled drag still snaps", {100, 300}, {10, 5}, GestureState::Cancelled, {6, 305}},
        {"a failed one too", {250, 300}, {10, 0}, GestureState::Failed, {279, 300}},
        {"still moving: no snap", {100, 300}, {10, 5}, GestureState::Changed, {110, 305}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per case, so no case's last origin or move handle carries into the next.
        auto window = std::make_shared<KLSuspendFaceTimeWindow>(gfx::Rect{c.start, {90, 166}}, std::make_shared<ui::ViewController>());
        EXPECT_EQ(window->hoverEdgeInset(), (gfx::EdgeInsets{44, 6, 34, 6}));
        window->show();
        std::vector<gfx::Point> moved;
        window->setMoveWindowHandle([&](gfx::Point p) { moved.push_back(p); });
        // dragBy drives the pan as though the finger moved by move and the gesture then reached
        // state.
        window->dragBy(c.move, c.state);
        settle();
        EXPECT_EQ(window->frame(), (gfx::Rect{c.end, {90, 166}}));
        // Ended, Cancelled and Failed all snap and report the new origin exactly once through the
        // move handle. Changed only follows the finger, so nothing is reported and lastOrigin
        // stays at zero.
        const bool snapped = c.state != GestureState::Changed;
        EXPECT_EQ(moved, (snapped ? std::vector<gfx::Point>{c.end} : std::vector<gfx::Point>{}));
        EXPECT_EQ(window->lastOrigin(), (snapped ? c.end : gfx::Point{0, 0}));
        // Hidden again so that the next case's window is the only one shown.
        window->setHidden(true);
    }
}

// A tap on the small window spreads it to the full 375 × 812 screen and disables both recognizers.
// Collapsing returns it to the origin of the last snap, and show rebuilds the recognizers and
// forgets that origin.
TEST_F(CallViewsTest, WindowTapSpreadsATileButNothingWhenFullScreenAndShowStartsAfresh) {
    auto window = std::make_shared<KLSuspendFaceTimeWindow>(gfx::Rect{279, 100, 90, 166}, std::make_shared<ui::ViewController>());
    window->show();
    // The call window does not become the controller that decides the status bar's style.
    EXPECT_EQ(ui::StatusBar::decidingController(*window), nullptr);
    auto firstPan = window->panGesture();
    ui::drive::tap(*window);
    settle();
    EXPECT_EQ(window->frame(), (gfx::Rect{0, 0, 375, 812}));
    EXPECT_FALSE(window->panGesture()->isEnabled());
    EXPECT_FALSE(window->tapGesture()->isEnabled());

    int handled = 0;
    window->setTapGestureHandle([&] { ++handled; });
    ui::drive::tap(*window);  // recognizers are off while full screen
    settle();
    EXPECT_EQ(handled, 0);

    // The centre is at 100 + 45 = 145, left of 187.5, so the zero-length drag snaps the window to
    // x = 6 and records that origin.
    window->setFrame({100, 300, 90, 166});
    window->dragBy({0, 0}, GestureState::Ended);  // a snap records where the tile went
    settle();
    window->spreadFaceTimeWindow();
    settle();
    // Collapsing goes back to the snapped origin 6, 300 that the drag recorded before spreading.
    window->collapseToSmallWindow();
    settle();
    EXPECT_EQ(window->frame(), (gfx::Rect{6, 300, 90, 166}));
    EXPECT_TRUE(window->tapGesture()->isEnabled());
    ui::drive::tap(*window);  // a tap with a handle set goes there instead of spreading
    settle();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(window->frame().size, (gfx::Size{90, 166}));

    // Showing again replaces the pan recognizer with a new one, keeps exactly two recognizers and
    // resets the last origin to zero.
    window->show();
    EXPECT_EQ(window->lastOrigin(), (gfx::Point{0, 0}));
    EXPECT_NE(window->panGesture(), firstPan);
    EXPECT_EQ(window->gestureRecognizers().size(), 2u);
    EXPECT_TRUE(window->panGesture()->isEnabled());
}

// ---- the tiles

TEST_F(CallViewsTest, TilesSnapToTheNearerSideOfTheAppWindow) {
    // Tiles snap within their superview less the auto edge insets. With 39, 15, 49, 15 the right
    // stop is 375 - 15 - 90 = 270 and the bottom stop is 812 - 49 - 166 = 597. Unlike the call
    // window, a centre exactly at 187.5 goes left here; a one-point shift to 188.5 goes right.
    struct Case {
        const char* name;
        gfx::EdgeInsets insets;
        gfx::Point start, move;
        gfx::Point end;
    } cases[] = {
        {"centre exactly in the middle goes left", {39, 15, 49, 15}, {142.5, 300}, {0, 0}, {15, 300}},
        {"one point right of it goes right", {39, 15, 49, 15}, {143.5, 300}, {0, 0}, {270, 300}},
        {"above the top margin comes down", {39, 15, 49, 15}, {50, 100}, {0, -80}, {15, 39}},
        {"below the bottom margin comes up", {39, 15, 49, 15}, {250, 500}, {0, 300}, {270, 597}},
        {"zero insets snap flush left", {}, {10, 300}, {0, 0}, {0, 300}},
        {"zero insets snap flush right", {}, {300, 300}, {0, 0}, {285, 300}},
        {"partly off screen: x does not follow", {}, {-20, 300}, {100, 20}, {0, 320}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tile = std::make_shared<DVAssistiveTouchView>(gfx::Rect{c.start, {90, 166}});
        root_->view()->addSubview(tile);
        tile->setAutoEdgeInset(c.insets);
        // A cancelled drag ends the gesture, and ending is what snaps. In the last case the tile
        // starts at x = -20 and is moved by 100, 20: its x ignores the drag and snaps to 0, while
        // y follows to 320.
        tile->dragBy(c.move, GestureState::Cancelled);
        settle();
        EXPECT_EQ(tile->frame(), (gfx::Rect{c.end, {90, 166}}));
        tile->removeFromSuperview();
    }
}

// The video tile disables its tap recognizer for the whole drag and clamps to the margins while
// still moving. Its tap-enable flag gates the callback separately from the recognizer's enabled
// state.
TEST_F(CallViewsTest, TileTapIsOffWhileDraggingAndMarginsPullItBack) {
    auto tile = std::make_shared<DVRTCVideoAssistiveTouchView>(gfx::Rect{200, 300, 90, 166});
    root_->view()->addSubview(tile);
    tile->setAutoEdgeInset({39, 15, 49, 15});
    int taps = 0;
    tile->setDidTapAssistiveTouchViewCallback([&] { ++taps; });
    EXPECT_FALSE(tile->isTapEnable());
    EXPECT_TRUE(tile->tapGes()->isEnabled());  // the flags only record what was set

    tile->dragBy({0, 0}, GestureState::Began);
    EXPECT_FALSE(tile->tapGes()->isEnabled());
    tile->dragBy({100, 0}, GestureState::Changed);  // 300 + 90 > 375 - 15
    settle();
    // The move asks for x = 300, but 300 + 90 = 390 passes 375 - 15 = 360, so the tile is held at
    // 360 - 90 = 270 before the drag has ended.
    EXPECT_EQ(tile->frame().origin, (gfx::Point{270, 300}));
    tile->dragBy({0, 0}, GestureState::Ended);
    settle();
    // Ending the drag turns the recognizer back on, so the following tap reaches the callback.
    EXPECT_TRUE(tile->tapGes()->isEnabled());
    ui::drive::tap(*tile);
    EXPECT_EQ(taps, 1);
    // With the flag cleared, the next tap no longer calls the callback and the count stays at one.
    tile->setIsTapEnable(false);
    ui::drive::tap(*tile);
    EXPECT_EQ(taps, 1);
}

// The blurred backdrop comes only from images already in the shared image cache. With nothing
// cached under the avatar address, the image is filled with the theme's common background colour,
// compared within 0.01 per channel.
TEST_F(CallViewsTest, BlurredAvatarComesFromTheCacheOnly) {
    auto peer = std::make_shared<KLContactItem>();
    peer->setAvatarUrl(std::string("http://127.0.0.1:1/avatar.png"));
    auto plain = std::make_shared<DVRTCVideoAssistiveTouchView>(gfx::Rect{0, 0, 375, 812});
    plain->setChatUser(peer);
    auto image = plain->blurImageView()->image();
    ASSERT_TRUE(image);
    const gfx::Color got = image->pixelAt(0, 0), want = UIColor::commonBackgroundColor();
    EXPECT_NEAR(got.r, want.r, 0.01);
    EXPECT_NEAR(got.g, want.g, 0.01);
    EXPECT_NEAR(got.b, want.b, 0.01);
    // The image view gets its frame only in layout, so it has zero width until layoutIfNeeded, and
    // then it fills the bounds.
    EXPECT_EQ(plain->blurImageView()->frame().size.width, 0);  // laid out with the view
    plain->layoutIfNeeded();
    EXPECT_EQ(plain->blurImageView()->frame(), plain->bounds());

    // Once an image is stored in memory under the avatar address, a new tile given the same peer
    // shows that very image object.
    auto cached = gfx::Image::solidColor(gfx::Color{1, 0, 0, 1}, {4, 4});
    ui::ImageCache::shared().storeImageInMemory(cached, *peer->avatarUrl());
    auto other = std::make_shared<DVRTCVideoAssistiveTouchView>();
    other->setChatUser(peer);
    EXPECT_EQ(other->blurImageView()->image(), cached);
}

// ---- the panel

struct Placed {
    // Frames of the panel's buttons keyed by role, so whole layouts can be compared in one check.
    std::map<Which, gfx::Rect> frames;
};

// Asks the menu for each of the nine roles. existing returns nothing for roles that have no
// button, and each button it does return must be a direct subview of the menu.
Placed placed(DVFacetimeMenuView& menu) {
    Placed out;
    for (Which w : {Which::ChangeVoice, Which::VoicePickup, Which::Silence, Which::Hangup, Which::Pickup,
                    Which::VideoPickup, Which::Playback, Which::ChangeCamera, Which::CameraOpen})
        if (auto b = menu.existing(w)) {
            EXPECT_EQ(b->superview().get(), &menu);
            out.frames[w] = b->frame();
        }
    return out;
}

// Each status builds its own set of 90 × 94 buttons in a 250-high panel pinned to the bottom, at y
// = 812 - 250 = 562. Columns are left 23, right 375 - 23 - 90 = 262 and centre (375 - 90) / 2 =
// 142.5; two-button rows use 50 and 375 - 50 - 90 = 235.
TEST_F(CallViewsTest, EachMenuStatusPlacesItsButtons) {
    // Panel 375 × 250; the bottom row at 250 - 60 - 94 = 96, the upper row 25 above it.
    const double bottom = 96, upper = 96 - 25 - 94;
    const double left = 23, centre = 142.5, right = 262, left50 = 50, right50 = 235;
    auto at = [](double x, double y) { return gfx::Rect{x, y, 90, 94}; };
    struct Case {
        int64_t status;
        std::map<Which, gfx::Rect> frames;
    } cases[] = {
        {0, {{Which::Silence, at(left, bottom)}, {Which::Hangup, at(centre, bottom)}, {Which::Playback, at(right, bottom)}}},
        {1, {{Which::Hangup, at(left50, bottom)}, {Which::Pickup, at(right50, bottom)}}},
        {2, {{Which::Hangup, at(centre, bottom)}, {Which::Silence, at(left, upper)}, {Which::Playback, at(centre, upper)},
             {Which::CameraOpen, at(right, upper)}}},
        {3, {{Which::ChangeCamera, at(left, bottom)}, {Which::Hangup, at(centre, bottom)}, {Which::ChangeVoice, at(right, bottom)}}},
        {4, {{Which::Hangup, at(left50, bottom)}, {Which::VideoPickup, at(right50, bottom)},
             {Which::VoicePickup, at(right50, upper)}}},
        {5, {{Which::ChangeCamera, at(left, bottom)}, {Which::Hangup, at(centre, bottom)}, {Which::CameraOpen, at(right, bottom)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A fresh container per status, so buttons left over from another status cannot appear
        // among the placed frames.
        auto container = std::make_shared<KLFaceTimeMenuContainerView>(gfx::Rect{0, 0, 375, 812});
        root_->view()->addSubview(container);
        auto menu = container->bottomMenuView();
        // Both flags are false here, so no camera state changes the selections or buttons being
        // measured.
        menu->configMenuViewStatus(c.status, false, false);
        container->layoutIfNeeded();
        menu->layoutIfNeeded();
        EXPECT_EQ(menu->frame(), (gfx::Rect{0, 812 - 250, 375, 250}));
        EXPECT_EQ(placed(*menu).frames, c.frames);
        // menuStatus reports back the status that was last configured.
        EXPECT_EQ(menu->menuStatus(), c.status);
        container->removeFromSuperview();
    }
}

TEST_F(CallViewsTest, MenuButtonsMadeAgainStartInTheirInitialState) {
    auto menu = std::make_shared<DVFacetimeMenuView>();
    menu->setFrame({0, 562, 375, 250});
    root_->view()->addSubview(menu);

    menu->configMenuViewStatus(1, false, false);
    auto pickup = menu->existing(Which::Pickup);
    EXPECT_FALSE(pickup->isEnabled());
    EXPECT_TRUE(pickup->imageView()->isAnimating());
    // On status 1 the pickup button starts disabled and animating a 12-frame sequence over one
    // second.
    EXPECT_EQ(pickup->imageView()->animationImages().size(), 12u);
    EXPECT_EQ(pickup->imageView()->animationDuration(), 1.0);

    menu->configMenuViewStatus(0, false, false);
    menu->silenceBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    menu->playbackBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    // The silence button starts selected and playback starts unselected, so one press each flips
    // them. After status 5 drops both buttons, status 0 makes them again in that starting state
    // rather than restoring the presses.
    EXPECT_FALSE(menu->isSilenceSelected());
    EXPECT_TRUE(menu->isPlaybackSelected());
    menu->configMenuViewStatus(5, true, false);  // drops both
    EXPECT_FALSE(menu->existing(Which::Silence));
    EXPECT_TRUE(menu->existing(Which::CameraOpen)->isSelected());  // follows own video
    menu->configMenuViewStatus(0, false, false);
    EXPECT_TRUE(menu->isSilenceSelected());
    EXPECT_FALSE(menu->isPlaybackSelected());

    menu->configMenuViewStatus(4, true, false);
    menu->layoutIfNeeded();
    // Tapping video pickup disables it. Leaving status 4 and coming back makes a new button that
    // is enabled and not animating.
    ui::drive::tap(*menu->existing(Which::VideoPickup));
    EXPECT_FALSE(menu->existing(Which::VideoPickup)->isEnabled());
    menu->configMenuViewStatus(5, true, false);
    menu->configMenuViewStatus(4, true, false);
    EXPECT_TRUE(menu->existing(Which::VideoPickup)->isEnabled());
    EXPECT_FALSE(menu->existing(Which::VideoPickup)->imageView()->isAnimating());

    // Status 2 selects hands-free when a camera is on, and leaves it when both are off; the
    // camera button follows own video without being made for it.
    menu->configMenuViewStatus(2, false, true);
    EXPECT_TRUE(menu->isPlaybackSelected());
    EXPECT_FALSE(menu->existing(Which::CameraOpen)->isSelected());
    // With false as the second argument, hands-free is cleared without reporting, so the next
    // status 2 with no camera can be seen to leave it off.
    menu->configPlaybackSelected(false, false);
    menu->configMenuViewStatus(2, false, false);
    EXPECT_FALSE(menu->isPlaybackSelected());
    // A menu configured only with status 0 has no camera button, even with both video flags on.
    auto fresh = std::make_shared<DVFacetimeMenuView>();
    fresh->configMenuViewStatus(0, true, true);
    EXPECT_FALSE(fresh->existing(Which::CameraOpen));
}

// Each report holds the callback's name and the menu status at the time, plus the new selection
// for toggles, so the final check compares the whole order of calls.
TEST_F(CallViewsTest, PressesReportTheStatusAndTheNewSelection) {
    auto menu = std::make_shared<DVFacetimeMenuView>();
    menu->setFrame({0, 562, 375, 250});
    root_->view()->addSubview(menu);
    std::vector<std::string> reports;
    // one and two wrap a label into a callback that appends the label, the status and, for two, on
    // or off to reports.
    auto one = [&](const char* name) { return [&reports, name](int64_t s) { reports.push_back(std::string(name) + " " + std::to_string(s)); }; };
    auto two = [&](const char* name) {
        return [&reports, name](int64_t s, bool on) { reports.push_back(std::string(name) + " " + std::to_string(s) + (on ? " on" : " off")); };
    };
    // Without callbacks a press changes only the button.
    menu->configMenuViewStatus(0, false, false);
    menu->silenceBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_FALSE(menu->isSilenceSelected());
    menu->didHangupBtnClickBlock = one("hangup");
    menu->didPickupBtnClickBlock = one("pickup");
    menu->didSilenceBtnClickBlock = two("mic");
    menu->didPlaybackBtnClickBlock = two("speaker");
    menu->didOpenCameraBtnClickBlock = two("camera");
    // Once the callback is set, this silence press reports on with status 0; the earlier press
    // without callbacks left no report.
    menu->silenceBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    menu->hangupBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    menu->configPlaybackSelected(false, true);  // reports what it applied
    menu->configPlaybackSelected(true, true);
    // With false as the second argument the change is applied silently, so only two speaker
    // reports appear.
    menu->configPlaybackSelected(false, false);
    menu->removeFromSuperview();
    // The answer button reports once: it disables itself.
    auto answer = std::make_shared<DVFacetimeMenuView>();
    answer->setFrame({0, 562, 375, 250});
    root_->view()->addSubview(answer);
    answer->didPickupBtnClickBlock = one("pickup");
    // The pickup callback is set before status 4 is configured, and the buttons made by that call
    // report through it.
    answer->configMenuViewStatus(4, false, false);
    answer->layoutIfNeeded();
    ui::drive::tap(*answer->existing(Which::VideoPickup));
    // The second tap reaches a button the first tap disabled, so reports hold a single pickup 4.
    ui::drive::tap(*answer->existing(Which::VideoPickup));
    EXPECT_TRUE(answer->existing(Which::VideoPickup)->imageView()->isAnimating());
    EXPECT_EQ(reports, (std::vector<std::string>{"mic 0 on", "hangup 0", "speaker 0 off", "speaker 0 on", "pickup 4"}));

    // On the earlier menu, which already has a playback button, disabling playback acts on that
    // button at once.
    menu->configPlaybackEnable(false);
    EXPECT_FALSE(menu->existing(Which::Playback)->isEnabled());
    // On a menu with no playback button, configPlaybackEnable makes none; a later status that does
    // make the button creates it already disabled.
    auto later = std::make_shared<DVFacetimeMenuView>();
    later->configPlaybackEnable(false);
    EXPECT_FALSE(later->existing(Which::Playback));  // not made for it
    later->configMenuViewStatus(2, false, false);
    EXPECT_FALSE(later->existing(Which::Playback)->isEnabled());  // but made with it
}

// timeText gives mm:ss under an hour and hh:mm:ss from 3600. From 86400 on it adds a day-count
// prefix, and the remainder again uses one of those two forms. So 86465 is one day plus 65 s,
// shown as 01:05, and 90061 is one day plus 3661 s, shown as 01:01:01.
TEST_F(CallViewsTest, CallTimeText) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "00:00"},       {5, "00:05"},        {59, "00:59"},       {65, "01:05"},         {3599, "59:59"},
        {3600, "01:00:00"}, {3725, "01:02:05"}, {36000, "10:00:00"}, {86465, "1天 01:05"}, {90061, "1天 01:01:01"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(KLFaceTimeMenuContainerView::timeText(t), text) << t;
    KLFaceTimeMenuContainerView container({0, 0, 375, 812});
    // A new container shows 00:01 before any time has been set.
    EXPECT_EQ(container.facetimeChatTime(), "00:01");
    // configMenuTimeLabelWithTime uses the same formatting: 3725 is 1 h 2 min 5 s.
    container.configMenuTimeLabelWithTime(3725);
    EXPECT_EQ(container.facetimeChatTime(), "01:02:05");
}

// The full-screen container lies over the root view, yet hit testing passes through wherever no
// control is drawn: above the panel and in the panel's empty area. A visible button still takes
// the touch.
TEST_F(CallViewsTest, TheOverlayLetsTouchesThroughWhereItShowsNothing) {
    auto container = std::make_shared<KLFaceTimeMenuContainerView>(gfx::Rect{0, 0, 375, 812});
    root_->view()->addSubview(container);
    container->bottomMenuView()->configMenuViewStatus(0, false, false);
    main_->layoutIfNeeded();
    container->layoutIfNeeded();
    container->bottomMenuView()->layoutIfNeeded();
    EXPECT_EQ(main_->hitTest({187, 300}, nullptr), root_->view());
    EXPECT_EQ(main_->hitTest({187, 600}, nullptr), root_->view());  // the panel's empty part
    auto hangup = container->bottomMenuView()->existing(Which::Hangup);
    EXPECT_EQ(main_->hitTest(ui::drive::centerOf(*hangup), nullptr), hangup);
    int zooms = 0;
    container->clickZoomBtnBlock = [&] { ++zooms; };
    // didClickZoomBtn calls the zoom block once and hides the zoom button.
    container->didClickZoomBtn();
    EXPECT_EQ(zooms, 1);
    EXPECT_TRUE(container->zoomBtn()->isHidden());
}

// ---- the info view and the banner

std::shared_ptr<KLContactItem> peer(std::optional<std::string> avatar = std::nullopt) {
    // A contact with id 20001 and a nickname. With no avatar address, the views fall back to the
    // named default avatar image.
    auto c = std::make_shared<KLContactItem>();
    c->setContactId(20001);
    c->setNickname(std::string("林悦"));
    c->setAvatarUrl(std::move(avatar));
    return c;
}

// The status label shows text for statuses 0 and 1 and is blank for 2 and 7.
// configInfoViewWithFacetimeType shows the invite text after status 7, keeps the waiting text for
// status 0, and leaves status 2 blank.
TEST_F(CallViewsTest, InfoViewTexts) {
    DVFacetimeInfoView info;
    info.setFrame({0, 203, 375, 190});
    const std::pair<int64_t, const char*> statuses[] = {{0, "正在等待对方接受邀请..."}, {1, "正在连接..."}, {2, ""}, {7, ""}};
    for (const auto& [status, text] : statuses) {
        info.setStatus(status);
        EXPECT_EQ(info.statusLabel()->text(), text) << status;
        EXPECT_EQ(info.status(), status);
    }
    info.configInfo(peer(), 1);
    EXPECT_EQ(info.nameLabel()->text(), "林悦");
    EXPECT_EQ(info.avatarView()->image(), gfx::Image::named("icon_common_avatar_boy"));
    info.configInfoViewWithFacetimeType(1, false);
    EXPECT_EQ(info.statusLabel()->text(), "邀请你语音通话");
    info.layoutIfNeeded();
    // In the voice layout the labels are inset 15 on each side, 375 - 30 = 345 wide. The 120-point
    // avatar is centred at (375 - 120) / 2 = 127.5.
    EXPECT_EQ(info.nameLabel()->frame(), (gfx::Rect{15, 136, 345, 24}));
    EXPECT_EQ(info.statusLabel()->frame(), (gfx::Rect{15, 168, 345, 17}));
    EXPECT_EQ(info.avatarView()->frame(), (gfx::Rect{127.5, 0, 120, 120}));
    info.configInfoViewWithFacetimeType(0, true);
    EXPECT_EQ(info.statusLabel()->text(), "邀请你视频通话");
    EXPECT_TRUE(info.isDisplayingVideoInfo());
    info.layoutIfNeeded();
    // The video variant narrows the side insets to 10, widening the name label to 355.
    EXPECT_EQ(info.nameLabel()->frame(), (gfx::Rect{10, 136, 355, 24}));
    info.setStatus(0);
    info.configInfoViewWithFacetimeType(0, true);
    EXPECT_EQ(info.statusLabel()->text(), "正在等待对方接受邀请...");
    info.setStatus(2);
    info.configInfoViewWithFacetimeType(1, false);
    EXPECT_EQ(info.statusLabel()->text(), "");
}

// The banner picks its tip text and pickup image from the video flag and keeps the config's record
// id, which is empty without a config. Its pickup press reports that config together with the
// contact.
TEST_F(CallViewsTest, BannerTextsImagesAndReports) {
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(std::string("9001"));
    auto video = std::make_shared<KLCallMiniView>(gfx::Rect{8, 46, 359, 102}, peer(), true, config);
    auto voice = std::make_shared<KLCallMiniView>(gfx::Rect{8, 46, 359, 102}, peer(), false, nullptr);
    EXPECT_EQ(video->tipLabel()->text(), "邀请你视频通话...");
    EXPECT_EQ(voice->tipLabel()->text(), "邀请你语音通话...");
    EXPECT_EQ(video->nameLabel()->text(), "林悦");
    EXPECT_EQ(video->avatarView()->image(), gfx::Image::named("icon_common_avatar_boy"));
    EXPECT_EQ(video->pickupBtn()->image(), gfx::Image::named("btn_videochat_callmini_videoPick_normal"));
    EXPECT_EQ(voice->pickupBtn()->image(), gfx::Image::named("btn_videochat_callmini_audioPick_normal"));
    EXPECT_EQ(video->currentRecordId(), std::optional<std::string>("9001"));
    EXPECT_EQ(voice->currentRecordId(), std::nullopt);

    // Switching to audio swaps only the pickup button's normal and highlighted images; the tip
    // keeps its video text.
    video->updateToAudioStatus();
    EXPECT_EQ(video->tipLabel()->text(), "邀请你视频通话...");
    EXPECT_EQ(video->pickupBtn()->image(), gfx::Image::named("btn_videochat_callmini_audioPick_normal"));
    EXPECT_EQ(video->pickupBtn()->image(ui::ControlStateHighlighted), gfx::Image::named("btn_videochat_callmini_audioPick_high"));

    video->layoutIfNeeded();
    // Pickup ends 359 - 298 - 40 = 21 in from the right, hang-up sits 32 to its left, and the name
    // label stops at 216, 10 short of hang-up.
    EXPECT_EQ(video->pickupBtn()->frame(), (gfx::Rect{298, 31, 40, 40}));
    EXPECT_EQ(video->hangupBtn()->frame(), (gfx::Rect{226, 31, 40, 40}));
    EXPECT_EQ(video->nameLabel()->frame(), (gfx::Rect{71, 31, 145, 20}));

    // Clicks made before any block is set are ignored, so the seen list later starts with the
    // banner click.
    video->clickMiniView();  // no callbacks: nothing
    video->clickPickupBtn();
    std::vector<std::string> seen;
    video->clickMiniViewBlock = [&] { seen.push_back("banner"); };
    video->clickHangupBtnBlock = [&] { seen.push_back("hangup"); };
    video->clickPickupBtnBlock = [&](std::shared_ptr<KLFaceTimeConfig> c, std::shared_ptr<KLContactItem> u) {
        seen.push_back("pickup " + c->recordId().value_or("") + " " + std::to_string(u->contactId()));
    };
    video->clickMiniView();
    video->hangupBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    video->pickupBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(seen, (std::vector<std::string>{"banner", "hangup", "pickup 9001 20001"}));
}

// The banner's tip ("invites you to a video call...") keeps clear of the hang-up button in
// every language: a long one wraps onto a second line inside the banner instead of running
// under the button. The Chinese tip keeps its one line.
TEST_F(CallViewsTest, TheBannerTipStaysClearOfTheHangUpButtonInEveryLanguage) {
    // Each language and call kind gets a freshly laid-out banner. The drawn text rectangle, not
    // the label frame, must end left of hang-up, stay within the banner's height and start below
    // the name.
    for (const char* language : {"zh", "en", "th"}) {
        vs::InterfaceLanguage lang(language);
        for (bool isVideo : {true, false}) {
            SCOPED_TRACE(std::string(language) + (isVideo ? " video" : " voice"));
            auto banner = std::make_shared<KLCallMiniView>(gfx::Rect{8, 46, 359, 102}, peer(), isVideo, nullptr);
            banner->layoutIfNeeded();
            const auto& tip = *banner->tipLabel();
            const gfx::Rect text = vs::drawnTextRect(tip, *banner);
            EXPECT_FALSE(tip.layoutInBounds().isTruncated()) << tip.text();
            EXPECT_LE(text.maxX(), banner->hangupBtn()->frame().minX()) << "runs under the hang-up button";
            EXPECT_LE(text.maxY(), banner->bounds().height());
            EXPECT_GE(text.minY(), banner->nameLabel()->frame().maxY());
            // Only the Chinese tip is held to a fixed geometry: a 17-high label at y = 55 with a
            // single laid-out line.
            if (std::string(language) == "zh") {
                EXPECT_EQ(tip.frame().height(), 17);
                EXPECT_EQ(tip.frame().y(), 55);
                EXPECT_EQ(tip.layoutInBounds().lines().size(), 1u);
            }
        }
    }
}

}  // namespace
