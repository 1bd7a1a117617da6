// What the camera page needs of the UI layer: the pinch recogniser and its driver, the
// display link on the virtual clock, device orientation and the player's view.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "foundation/NotificationCenter.h"
#include "ui/DisplayLink.h"
#include "ui/Device.h"
#include "ui/GestureRecognizer.h"
#include "ui/PlayerView.h"
#include "ui/TouchDriver.h"

namespace {

// The fixture adds nothing to uitest::UiTest. The tests here use its window and virtual-clock
// helpers, showWindow and advance.
class CameraSupportTest : public uitest::UiTest {};

// This delegate counts each time the recogniser asks to begin and answers with allow. That lets a
// test both refuse a gesture and check that there was a single ask.
class Refuser : public ui::GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override {
        ++asked;
        return allow;
    }
    bool allow = true;
    int asked = 0;
};

TEST_F(CameraSupportTest, PinchReportsScaleAndAsksBeforeBeginning) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    auto area = std::make_shared<ui::View>(gfx::Rect{0, 0, 375, 600});
    root->view()->addSubview(area);
    std::vector<std::string> log;
    double lastScale = 0, lastVelocity = 0;
    auto pinch = ui::makeGesture<ui::PinchGestureRecognizer>([&](ui::PinchGestureRecognizer& p) {
        log.push_back(ui::toString(p.state()));
        lastScale = p.scale();
        lastVelocity = p.velocity();
    });
    auto delegate = std::make_shared<Refuser>();
    pinch->setDelegate(delegate);
    area->addGestureRecognizer(pinch);

    // Two fingers spread from 100 to 200 apart around the point in 10 steps. The final scale is
    // their ratio, 200 / 100 = 2.0, and the velocity is positive because the fingers move apart.
    ui::drive::pinch({187, 300}, 100, 200, 10);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "began");
    EXPECT_EQ(log.back(), "ended");
    EXPECT_DOUBLE_EQ(lastScale, 2.0);
    EXPECT_GT(lastVelocity, 0);
    // The delegate is asked once per gesture, before began, and not again on each move.
    EXPECT_EQ(delegate->asked, 1);

    log.clear();
    // Pinching in from 200 to 100 gives 100 / 200 = 0.5 and a negative velocity.
    ui::drive::pinch({187, 300}, 200, 100, 5);
    EXPECT_DOUBLE_EQ(lastScale, 0.5);
    EXPECT_LT(lastVelocity, 0);

    // Refused: no report at all; one finger alone never pinches.
    log.clear();
    delegate->allow = false;
    ui::drive::pinch({187, 300}, 100, 300, 5);
    ui::drive::drag({100, 100}, {300, 100});
    EXPECT_TRUE(log.empty());
}

TEST_F(CameraSupportTest, DisplayLinkStepsSixtyTimesASecondWhileRunning) {
    int steps = 0;
    auto link = ui::DisplayLink::make([&](ui::DisplayLink&) { ++steps; });
    // The link is paused before it is scheduled, so the one second advanced next must produce no
    // steps.
    link->setPaused(true);
    link->addToMainRunLoop();
    advance(1);
    EXPECT_EQ(steps, 0);
    link->setPaused(false);
    // The loop advances in ticks of 1/60 s until 600 steps or a 20 s guard. At 60 steps a second,
    // 600 steps must take exactly 10 s of virtual time.
    double start = fnd::Clock::monotonic();
    while (steps < 600 && fnd::Clock::monotonic() - start < 20) advance(1.0 / 60);
    EXPECT_EQ(steps, 600);
    EXPECT_NEAR(fnd::Clock::monotonic() - start, 10, 1e-6);
    EXPECT_DOUBLE_EQ(link->duration(), 1.0 / 60);
    // Pausing again stops the steps but keeps the link. Unpausing resumes at the next tick, which
    // gives step 601.
    link->setPaused(true);
    advance(1);
    EXPECT_EQ(steps, 600);
    link->setPaused(false);
    advance(1.0 / 60);
    EXPECT_EQ(steps, 601);
    // After invalidate no tick fires and isValid turns false.
    link->invalidate();
    for (int i = 0; i < 10; ++i) advance(1.0 / 60);
    EXPECT_EQ(steps, 601);
    EXPECT_FALSE(link->isValid());
}

TEST_F(CameraSupportTest, OrientationIsReportedOnlyWhileGenerated) {
    auto& device = ui::Device::currentDevice();
    std::vector<int64_t> seen;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::Device::kOrientationDidChangeNotification, [&](const fnd::Notification&) { seen.push_back(device.orientation()); });
    device.setOrientationForTesting(ui::Device::OrientationPortrait);
    device.setOrientationForTesting(ui::Device::OrientationLandscapeLeft);
    // Values set before generation begins are stored, but orientation() reports Unknown and no
    // notification is seen.
    EXPECT_EQ(device.orientation(), ui::Device::OrientationUnknown);
    // Begin is called twice, so the first end below does not stop the reports; begin and end calls
    // are counted.
    device.beginGeneratingDeviceOrientationNotifications();
    device.beginGeneratingDeviceOrientationNotifications();
    // Once generating, the device reports the last value set while it was not.
    EXPECT_EQ(device.orientation(), ui::Device::OrientationLandscapeLeft);
    device.setOrientationForTesting(ui::Device::OrientationFaceUp);
    // The repeated FaceUp changes nothing and adds no second report. The three expected entries
    // come from the first FaceUp, the value 9 and the upside-down portrait. The final Portrait is
    // set after the second end and is not seen.
    device.setOrientationForTesting(ui::Device::OrientationFaceUp);
    device.setOrientationForTesting(9);  // not an orientation
    device.endGeneratingDeviceOrientationNotifications();
    device.setOrientationForTesting(ui::Device::OrientationPortraitUpsideDown);
    device.endGeneratingDeviceOrientationNotifications();
    device.setOrientationForTesting(ui::Device::OrientationPortrait);
    EXPECT_EQ(seen, (std::vector<int64_t>{5, 0, 2}));
    EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
}

TEST_F(CameraSupportTest, PlayerViewFitsThePictureByGravity) {
    ui::PlayerView view({0, 0, 300, 600});
    gfx::Size wide{160, 90};
    // Aspect gravity, the default, fits 160×90 into a width of 300. The height is 300 × 90 / 160 =
    // 168.75, centred vertically at 300 − 84.375.
    EXPECT_EQ(view.videoRect(wide), (gfx::Rect{0, 300 - 84.375, 300, 168.75}));
    // Fill scales the picture to cover the view. The height is 600 and the width 600 × 160 / 90 ≈
    // 1066.667, centred so that midX stays at 150.
    view.setVideoGravity(ui::VideoGravity::ResizeAspectFill);
    auto fill = view.videoRect(wide);
    EXPECT_DOUBLE_EQ(fill.height(), 600);
    EXPECT_NEAR(fill.width(), 1066.667, 1e-3);
    EXPECT_NEAR(fill.midX(), 150, 1e-9);
    // Resize ignores the aspect ratio and takes the whole bounds.
    view.setVideoGravity(ui::VideoGravity::Resize);
    EXPECT_EQ(view.videoRect(wide), (gfx::Rect{0, 0, 300, 600}));
    view.setVideoGravity(ui::VideoGravity::ResizeAspect);
    // A picture of zero size falls back to the whole bounds.
    EXPECT_EQ(view.videoRect({}), (gfx::Rect{0, 0, 300, 600}));
}

}  // namespace
