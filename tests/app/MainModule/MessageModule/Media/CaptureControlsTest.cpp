// The camera page's controls and record button, driven by touches on the virtual clock:
// zoom by pinch and by dragging while recording, the focus square, the icon turns, photo
// only, and the record button's reports, press animation and ring.
#include <gtest/gtest.h>

#include <cmath>

#include "DVShortVideoView.h"
#include "DVSwitchProgressView.h"
#include "foundation/Queue.h"
#include "platform/ui/UiTest.h"
#include "ui/Animation.h"
#include "ui/Snapshot.h"
#include "ui/TouchDriver.h"

namespace {

// Records each delegate call in order so tests can compare actions, zoom factors and focus points.
class Reports : public DVShortVideoViewDelegate {
public:
    void shortVideoViewAction(DVShortVideoView&, int64_t action) override { actions.push_back(action); }
    void shortVideoViewZoomLens(DVShortVideoView&, double factor) override { zooms.push_back(factor); }
    void shortVideoViewFocusAtPoint(DVShortVideoView&, gfx::Point p) override { focus.push_back(p); }
    std::vector<int64_t> actions;
    std::vector<double> zooms;
    std::vector<gfx::Point> focus;
};

class CaptureControlsTest : public uitest::UiTest {
protected:
    // The controls fill the root view, so frames are in screen points; the layout test's numbers
    // imply a 375 × 812 screen.
    void SetUp() override {
        uitest::UiTest::SetUp();
        auto root = std::make_shared<ui::ViewController>();
        showWindow(root);
        controls = std::make_shared<DVShortVideoView>();
        controls->setFrame(root->view()->bounds());
        root->view()->addSubview(controls);
        reports = std::make_shared<Reports>();
        controls->setDelegate(reports);
        controls->layoutIfNeeded();
    }
    gfx::Point record() const { return ui::drive::centerOf(*controls->controlView()); }
    // Down on the record button until the hold begins.
    void beginHold() {
        ui::drive::touchDown(record());
        ui::drive::wait(0.6);
    }
    std::shared_ptr<DVShortVideoView> controls;
    std::shared_ptr<Reports> reports;
};

TEST_F(CaptureControlsTest, LayoutOnTheTallPhone) {
    // The 74-point record button is centred, (375 − 74) / 2 = 150.5, and sits 50 points above the
    // bottom.
    EXPECT_EQ(controls->controlView()->frame(), (gfx::Rect{150.5, 812 - 50 - 74, 74, 74}));
    EXPECT_EQ(controls->swapBtn()->frame(), (gfx::Rect{375 - 49, 44, 44, 44}));
    EXPECT_EQ(controls->cameraView()->convertPointTo(
                  {controls->cameraView()->bounds().midX(), controls->cameraView()->bounds().midY()}, controls.get()),
              (gfx::Point{345, 22 + 29}));
    // Back sits a quarter across, 18 points left of that, level with the record button's centre.
    EXPECT_EQ(controls->backBtn()->center(), (gfx::Point{375 / 4.0 - 18, 812 - 50 - 37}));
    EXPECT_TRUE(controls->revokeBtn()->isHidden());
    EXPECT_EQ(controls->revokeBtn()->center(), controls->controlView()->center());
    EXPECT_DOUBLE_EQ(controls->tipLabel()->frame().maxY(), 812 - 50 - 74 - 25);
    EXPECT_DOUBLE_EQ(controls->gestureView()->frame().maxY(), controls->tipLabel()->frame().y());
    // The gesture view is the lowest subview, so the buttons above it take their own touches.
    EXPECT_EQ(controls->subviews().front(), controls->gestureView());

    // Confirm mode hides the tip and record button and spreads redo and confirm 40 points in from
    // each side.
    controls->showConfirmView(true);
    EXPECT_TRUE(controls->tipLabel()->isHidden());
    EXPECT_FALSE(controls->confirmBtn()->isHidden());
    EXPECT_TRUE(controls->controlView()->isHidden());
    EXPECT_DOUBLE_EQ(controls->revokeBtn()->frame().x(), 40);
    EXPECT_DOUBLE_EQ(controls->confirmBtn()->frame().maxX(), 375 - 40);
    controls->showConfirmView(false);
    // Leaving confirm mode puts confirm back under the record button and shows back again.
    EXPECT_EQ(controls->confirmBtn()->center(), controls->controlView()->center());
    EXPECT_FALSE(controls->backBtn()->isHidden());
}

TEST_F(CaptureControlsTest, PinchesCompoundAndAreClampedAndReportedOnChangeOnly) {
    gfx::Point middle = ui::drive::centerOf(*controls->gestureView());
    // Scales compound: 100 → 200 gives 2, then 100 → 150 multiplies by 1.5 to give 3.
    ui::drive::pinch(middle, 100, 200);
    EXPECT_DOUBLE_EQ(controls->effectiveScale(), 2.0);
    ui::drive::pinch(middle, 100, 150);
    EXPECT_DOUBLE_EQ(controls->effectiveScale(), 3.0);
    ASSERT_FALSE(reports->zooms.empty());
    EXPECT_DOUBLE_EQ(reports->zooms.back(), 3.0);
    // 40 → 300 would make 22.5, so the factor is clamped to 8.
    ui::drive::pinch(middle, 40, 300);
    EXPECT_DOUBLE_EQ(reports->zooms.back(), 8.0);
    size_t count = reports->zooms.size();
    // A pinch that leaves the clamped value unchanged reports nothing.
    ui::drive::pinch(middle, 100, 250);  // already at 8
    EXPECT_EQ(reports->zooms.size(), count);
    for (double z : reports->zooms) {
        EXPECT_GE(z, 1.0);
        EXPECT_LE(z, 8.0);
    }
    EXPECT_TRUE(reports->actions.empty());
}

TEST_F(CaptureControlsTest, DragWhileRecordingZoomsAndTheEndResetsSilently) {
    beginHold();
    EXPECT_EQ(reports->actions, (std::vector<int64_t>{DVShortVideoViewActionBeginRecord}));
    EXPECT_TRUE(controls->backBtn()->isHidden());
    // The held button is enlarged: its top edge is above the resting one.
    const double t = controls->controlView()->frame().y();
    EXPECT_LT(t, 812 - 50 - 74);
    // Five points below the top edge is no drag at all, so no zoom is reported.
    ui::drive::touchMove({record().x, t + 5});
    EXPECT_TRUE(reports->zooms.empty());
    // Halfway to the screen top gives 3 and the top itself gives 5, rising from 1 at the edge.
    ui::drive::touchMove({record().x, t / 2});
    ASSERT_EQ(reports->zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(reports->zooms[0], 3.0);
    ui::drive::touchMove({record().x, 0});
    EXPECT_DOUBLE_EQ(reports->zooms.back(), 5.0);
    ui::drive::touchUp({record().x, 0});
    EXPECT_EQ(reports->actions.back(), DVShortVideoViewActionEndRecord);
    // The release reports EndRecord and resets the zoom to 1 without a zoom report; swap and
    // record hide until confirm or redo.
    EXPECT_EQ(reports->zooms.size(), 2u);  // the reset is not reported
    EXPECT_DOUBLE_EQ(controls->effectiveScale(), 1.0);
    EXPECT_DOUBLE_EQ(controls->preScaleNum(), 1.0);
    EXPECT_TRUE(controls->swapBtn()->isHidden());
    EXPECT_TRUE(controls->controlView()->isHidden());
}

TEST_F(CaptureControlsTest, PhotoOnlyIgnoresHoldsAndATapHidesBackEvenWithoutDelegate) {
    controls->setOnlyTakePhoto(true);
    // Photo-only mode changes the tip text; the longer text returns when the mode is turned off.
    EXPECT_EQ(controls->tipLabel()->text(), "轻触拍照");
    beginHold();
    ui::drive::touchMove({record().x, 0});
    ui::drive::touchUp({record().x, 0});
    // The hold and the drag report nothing, and the controls stay as they were.
    EXPECT_TRUE(reports->actions.empty());
    EXPECT_TRUE(reports->zooms.empty());
    EXPECT_FALSE(controls->backBtn()->isHidden());
    EXPECT_FALSE(controls->controlView()->isHidden());
    ui::drive::wait(1);
    ui::drive::tap(record());
    EXPECT_EQ(reports->actions, (std::vector<int64_t>{DVShortVideoViewActionTakePhoto}));

    controls->showConfirmView(false);
    controls->setDelegate(nullptr);
    ui::drive::wait(1);
    ui::drive::tap(record());
    // A tap hides back even when no delegate is set to hear it.
    EXPECT_TRUE(controls->backBtn()->isHidden());
    controls->setOnlyTakePhoto(false);
    EXPECT_EQ(controls->tipLabel()->text(), "轻触拍照，按住摄像");
}

TEST_F(CaptureControlsTest, FocusSquareDropsRequestsWhileAnimatingAndTapsReportPoints) {
    controls->showFocusImageAtPoint({100, 200});
    auto square = controls->focusImageView();
    ASSERT_TRUE(square);
    EXPECT_EQ(square->center(), (gfx::Point{100, 200}));
    EXPECT_DOUBLE_EQ(square->alpha(), 1);
    // A request while the square is animating is dropped; the square stays at the first point.
    controls->showFocusImageAtPoint({300, 300});
    EXPECT_EQ(square->center(), (gfx::Point{100, 200}));
    advance(0.5);
    EXPECT_TRUE(controls->isShowFocus());
    // The square is gone after one second in all, with alpha 0, and a new request then moves it.
    advance(0.5);
    EXPECT_FALSE(controls->isShowFocus());
    EXPECT_DOUBLE_EQ(square->alpha(), 0);
    controls->showFocusImageAtPoint({300, 300});
    EXPECT_EQ(square->center(), (gfx::Point{300, 300}));

    ui::drive::tap(gfx::Point{120, 240});
    // A tap in the gesture view reports its point to the delegate.
    EXPECT_EQ(reports->focus, (std::vector<gfx::Point>{{120, 240}}));
}

TEST_F(CaptureControlsTest, SwapIconTurnsWithTheDevice) {
    struct Case { int64_t orientation; double angle; };
    // Each call sets the angle outright, not by adding: 2, 3 and 4 give π, π/2 and −π/2; 0, 1, 5
    // and 6 give 0 whatever came before.
    for (auto c : {Case{2, M_PI}, Case{3, M_PI_2}, Case{4, -M_PI_2}, Case{0, 0}, Case{3, M_PI_2}, Case{1, 0},
                   Case{4, -M_PI_2}, Case{5, 0}, Case{2, M_PI}, Case{6, 0}}) {
        controls->cameraImageRotateToOrientation(c.orientation);
        EXPECT_NEAR(controls->cameraView()->transform().rotationAngle(), c.angle, 1e-9) << c.orientation;
    }
}

TEST_F(CaptureControlsTest, TipShowsAtOnceAndFadesBetweenOneEightAndTwoEight) {
    const double start = ui::mediaTime();
    controls->tipLabelAnimation();
    auto alphaAt = [&](double t) {
        return controls->tipLabel()->presentationValue("opacity", start + t)->number();
    };
    // Opacity holds at 1 until about 1.8 s, is partway down at 2.3 and reaches 0 by 2.81.
    advance(0.8);  // the first step ends; the fade is queued behind it
    EXPECT_DOUBLE_EQ(alphaAt(1.0), 1);
    EXPECT_DOUBLE_EQ(alphaAt(1.79), 1);
    EXPECT_NEAR(alphaAt(2.3), 0.5, 0.3);
    EXPECT_DOUBLE_EQ(alphaAt(2.81), 0);
}

class ButtonReports : public DVSwitchProgressViewDelegate {
public:
    // Logs the recognizer's kind and state, keeps the recognizer itself and the button's
    // horizontal scale at report time.
    void switchProgressViewGestureRecognizer(DVSwitchProgressView& view, ui::GestureRecognizer& r) override {
        bool tap = dynamic_cast<ui::TapGestureRecognizer*>(&r) != nullptr;
        log.push_back(std::string(tap ? "tap " : "hold ") + ui::toString(r.state()));
        recognizers.push_back(&r);
        scales.push_back(view.transform().scaleX());
    }
    std::vector<std::string> log;
    std::vector<ui::GestureRecognizer*> recognizers;
    std::vector<double> scales;
};

TEST_F(CaptureControlsTest, RecordButtonReportsAndAnimates) {
    auto button = std::make_shared<DVSwitchProgressView>();
    button->setFrame({100, 300, 74, 74});
    window_->rootViewController()->view()->addSubview(button);
    button->layoutIfNeeded();
    auto delegate = std::make_shared<ButtonReports>();
    button->setDelegate(delegate);
    const gfx::Point c = ui::drive::centerOf(*button);

    ui::drive::tap(c);
    // A tap reports only its end, with no press animation left behind.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"tap ended"}));
    EXPECT_TRUE(button->transform().isIdentity());
    EXPECT_TRUE(button->animationKeys().empty());

    delegate->log.clear();
    delegate->recognizers.clear();
    ui::drive::wait(1);
    ui::drive::touchDown(c);
    ui::drive::wait(0.6);
    // During a hold the button and its inner disc take their held scales.
    EXPECT_DOUBLE_EQ(button->transform().scaleX(), kDVSwitchProgressHeldScale);
    EXPECT_DOUBLE_EQ(button->topView()->transform().scaleX(), kDVSwitchProgressHeldDiscScale);
    ui::drive::touchMove({c.x, c.y - 30});
    ui::drive::touchUp({c.x, c.y - 30});
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"hold began", "hold changed", "hold ended"}));
    // One recognizer reports began and ended; began arrives while the scale is still 1.
    EXPECT_EQ(delegate->recognizers[0], delegate->recognizers[2]);
    EXPECT_DOUBLE_EQ(delegate->scales[0], 1.0);  // reported before the animation
    EXPECT_TRUE(button->transform().isIdentity());
    // After release the button is back to identity and its original frame.
    EXPECT_EQ(button->frame(), (gfx::Rect{100, 300, 74, 74}));

    // A cancelled hold also brings the button back.
    ui::drive::wait(1);
    ui::drive::touchDown(c);
    ui::drive::wait(0.6);
    ui::drive::touchCancel();
    EXPECT_EQ(delegate->log.back(), "hold cancelled");
    // Cancel restores both the button and the disc, like a normal release.
    EXPECT_TRUE(button->transform().isIdentity());
    EXPECT_TRUE(button->topView()->transform().isIdentity());
}

TEST_F(CaptureControlsTest, HalfProgressDrawsTheRightHalfOfTheRingAtOnce) {
    auto button = std::make_shared<DVSwitchProgressView>();
    button->setFrame({0, 0, 74, 74});
    button->layoutIfNeeded();
    // Setting progress writes strokeEnd at once, with no animation to wait for.
    button->setCurrentProgress(0.5);
    EXPECT_DOUBLE_EQ(button->progressLayer()->strokeEnd(), 0.5);
    EXPECT_TRUE(button->progressLayer()->animationKeys().empty());
    auto image = gfx::snapshotImage(*button, ui::mediaTime(), 1);
    ASSERT_TRUE(image);
    // On the ring (radius 35.25 around 37, 37): right side green, left side grey.
    auto green = image->pixelAt(72, 37), grey = image->pixelAt(2, 37);
    EXPECT_GT(green.g, 0.75);
    EXPECT_LT(green.r, 0.6);
    EXPECT_GT(grey.r, 0.75);
    // The top of the ring is green, so the stroke starts there; grey has red and green about
    // equal.
    EXPECT_GT(image->pixelAt(37, 1).g, green.r);  // the top is where it starts
    EXPECT_NEAR(grey.r, grey.g, 0.05);
}

}  // namespace
