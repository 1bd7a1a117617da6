// Scroll-view zooming (scale, limits, content size, zoom to a rectangle, the delegate's
// order), turning the interface (notification, swapped sides, the top page's say, the
// coordinator's blocks), and the share sheet over the key window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTest.h"
#include "foundation/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/DVShareSheetView.h"
#include "ui/Device.h"
#include "ui/InterfaceOrientation.h"
#include "ui/ProgressSpinnerView.h"
#include "ui/ScrollView.h"
#include "ui/TouchDriver.h"

using uitest::UiTest;

namespace {

// Gives the scroll view its content as the view to zoom and logs the callbacks it gets. A run of
// zoom reports is kept as one "zoom" entry, and each end of zooming adds "end" and stores the
// final scale, so tests check the order of reports rather than how many frames an animation took.
struct ZoomDelegate : ui::ScrollViewDelegate {
    std::shared_ptr<ui::View> content;
    std::vector<std::string> calls;
    double endScale = 0;
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override { return content; }
    void scrollViewDidZoom(ui::ScrollView&) override {
        // A "zoom" entry is added only after something else, so repeated reports while the scale
        // changes leave a single entry.
        if (calls.empty() || calls.back() != "zoom") calls.push_back("zoom");
    }
    void scrollViewDidEndZooming(ui::ScrollView&, ui::View*, double scale) override {
        calls.push_back("end");
        endScale = scale;
    }
};

class ZoomOrientationShareTest : public UiTest {};

TEST_F(ZoomOrientationShareTest, ZoomScalesTheViewAndTheContentWithinTheLimits) {
    auto scroll = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 300, 400});
    auto delegate = std::make_shared<ZoomDelegate>();
    delegate->content = std::make_shared<ui::View>(gfx::Rect{0, 0, 600, 800});
    scroll->addSubview(delegate->content);
    EXPECT_EQ(scroll->zoomScale(), 1);  // no delegate, no zooming view
    scroll->setDelegate(delegate);
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(2);

    // Content of 600 by 800 at scale 0.5 gives a 300 by 400 frame and content size, exactly the
    // bounds.
    scroll->setZoomScale(0.5);
    EXPECT_EQ(scroll->zoomScale(), 0.5);
    EXPECT_EQ(delegate->content->frame(), (gfx::Rect{0, 0, 300, 400}));
    EXPECT_EQ(scroll->contentSize(), (gfx::Size{300, 400}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"zoom"}));

    scroll->setZoomScale(9);  // clamped
    EXPECT_EQ(scroll->zoomScale(), 2);
    // At the clamped scale 2 the same 600 by 800 content becomes 1200 by 1600. The bounds' centre
    // (150, 200) was the unscaled content point (300, 400), which is (600, 800) at scale 2; less
    // half the bounds, that gives the offset (450, 600).
    EXPECT_EQ(scroll->contentSize(), (gfx::Size{1200, 1600}));
    // The centre of the bounds stayed on the same content point (150, 200 at 0.5).
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{450, 600}));

    // Zoom to a rectangle: it fills the bounds, centred, animated, then the end report.
    delegate->calls.clear();
    // The 300 by 400 rectangle matches the 300 by 400 bounds, so filling them needs scale 1,
    // inside the 0.5 to 2 limits, and the rectangle's origin (100, 100) becomes the offset.
    scroll->zoomToRect({100, 100, 300, 400}, true);
    // Halfway through the animation the zoom is still running.
    advance(ui::ScrollView::kAnimatedZoomDuration / 2);
    EXPECT_TRUE(scroll->isZooming());
    // A further full duration takes the clock past the end, 1.5 durations in all.
    advance(ui::ScrollView::kAnimatedZoomDuration);
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(scroll->contentOffset(), (gfx::Point{100, 100}));
    // The animation's many frames collapse into one "zoom", followed by a single "end" that
    // carries the final scale.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"zoom", "end"}));
    EXPECT_EQ(delegate->endScale, 1);
}

TEST_F(ZoomOrientationShareTest, APinchZoomsAroundTheFingersWithinTheLimits) {
    auto root = std::make_shared<ui::ViewController>();
    // The controller is shown in a window so that driven touches reach the scroll view added
    // below.
    showWindow(root);
    drain();
    auto scroll = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 300, 400});
    auto delegate = std::make_shared<ZoomDelegate>();
    delegate->content = std::make_shared<ui::View>(gfx::Rect{0, 0, 300, 400});
    scroll->addSubview(delegate->content);
    scroll->setDelegate(delegate);
    EXPECT_FALSE(scroll->pinchGestureRecognizer());  // nothing to zoom between
    // A maximum of 3, above the default minimum, gives a range to zoom over, and with it a pinch
    // recogniser.
    scroll->setMaximumZoomScale(3);
    ASSERT_TRUE(scroll->pinchGestureRecognizer());
    root->view()->addSubview(scroll);
    // The fingers are centred on (150, 200), the middle of the bounds, and spread from 100 to 200
    // apart; the expected scale follows that ratio, about 2.
    ui::drive::pinch({150, 200}, 100, 200);
    drain();
    EXPECT_NEAR(scroll->zoomScale(), 2, 0.05);
    // The middle stayed under the fingers.
    EXPECT_NEAR(scroll->contentOffset().x, 150 * scroll->zoomScale() - 150, 1);
    // The pinch's steps are logged as one "zoom" entry, then one "end".
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"zoom", "end"}));
    // A spread from 50 to 400 would be a factor of 8, so the scale stops at the maximum of 3.
    ui::drive::pinch({150, 200}, 50, 400);
    drain();
    EXPECT_EQ(scroll->zoomScale(), 3);
}

// A page whose answer to turning is set by the test through autorotate and mask. It logs every
// size it is told to take and, through the coordinator, when its alongside and completion blocks
// run.
class TurningPage : public ui::ViewController {
public:
    bool autorotate = true;
    // Upside-down portrait is left out by default, which the test uses for a refused turn.
    uint64_t mask = ui::InterfaceOrientationMaskAllButUpsideDown;
    std::vector<gfx::Size> sizes;
    std::vector<std::string> blocks;
    bool shouldAutorotate() const override { return autorotate; }
    uint64_t supportedInterfaceOrientations() const override { return mask; }
    void viewWillTransitionToSizeWithTransitionCoordinator(
        gfx::Size size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override {
        sizes.push_back(size);
        // The test shows the alongside block running within the change call itself, and the
        // completion block running only after kRotationDuration.
        coordinator->animateAlongsideTransitionCompletion([this](ui::TransitionCoordinator&) { blocks.push_back("alongside"); },
                                                          [this](ui::TransitionCoordinator&) { blocks.push_back("done"); });
    }
};

TEST_F(ZoomOrientationShareTest, TurningTheInterfaceAsksTheTopPageAndSwapsTheWindowsSides) {
    auto page = std::make_shared<TurningPage>();
    // The window is kept so that its bounds can be checked after each turn.
    auto window = showWindow(page);
    drain();
    std::vector<int64_t> announced;
    // The observer records the orientation carried by each will-change notification, so refused
    // turns can be shown to post nothing.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationWillChangeStatusBarOrientationNotification, [&](const fnd::Notification& n) {
            announced.push_back(n.userInfo[ui::kApplicationStatusBarOrientationUserInfoKey].get<int64_t>());
        });
    auto& device = ui::Device::currentDevice();
    auto& app = ui::Application::shared();
    EXPECT_EQ(app.statusBarOrientation(), ui::InterfaceOrientationPortrait);

    EXPECT_FALSE(device.changeInterfaceOrientationTo(ui::InterfaceOrientationPortraitUpsideDown));  // not supported
    page->autorotate = false;
    // The turn is refused too when the top page declines to autorotate, even though its mask
    // allows landscape left.
    EXPECT_FALSE(device.changeInterfaceOrientationTo(ui::InterfaceOrientationLandscapeLeft));
    page->autorotate = true;
    EXPECT_TRUE(announced.empty());

    ASSERT_TRUE(device.changeInterfaceOrientationTo(ui::InterfaceOrientationLandscapeLeft));
    EXPECT_EQ(announced, (std::vector<int64_t>{ui::InterfaceOrientationLandscapeLeft}));
    EXPECT_EQ(app.statusBarOrientation(), ui::InterfaceOrientationLandscapeLeft);
    // Portrait's 375 by 812 has its sides swapped to 812 by 375 for landscape, for both the window
    // and the page's view.
    EXPECT_EQ(window->bounds().size, (gfx::Size{812, 375}));
    EXPECT_EQ(page->view()->bounds().size, (gfx::Size{812, 375}));
    EXPECT_EQ(page->sizes, (std::vector<gfx::Size>{{812, 375}}));
    EXPECT_EQ(page->blocks, (std::vector<std::string>{"alongside"}));
    // The completion block runs only once the rotation's duration has passed.
    advance(ui::kRotationDuration);
    EXPECT_EQ(page->blocks, (std::vector<std::string>{"alongside", "done"}));

    // Left to right: no change of size, but the change is still announced.
    ASSERT_TRUE(device.changeInterfaceOrientationTo(ui::InterfaceOrientationLandscapeRight));
    EXPECT_EQ(page->sizes.size(), 1u);
    EXPECT_EQ(announced.size(), 2u);
    // Asking for the orientation already in place is refused.
    EXPECT_FALSE(device.changeInterfaceOrientationTo(ui::InterfaceOrientationLandscapeRight));
    ASSERT_TRUE(device.changeInterfaceOrientationTo(ui::InterfaceOrientationPortrait));
    // Going back to portrait swaps the sides again.
    EXPECT_EQ(window->bounds().size, (gfx::Size{375, 812}));
}

TEST_F(ZoomOrientationShareTest, TheShareSheetRunsTheTappedItemAfterHidingAndATapOutsideHidesIt) {
    auto root = std::make_shared<ui::ViewController>();
    auto window = showWindow(root);
    drain();
    int saved = 0, gone = 0;
    // The item's handler counts how often it runs, so the test can show it ran once from the tap
    // and not from the tap outside.
    auto item = DVShareSheetItem::itemWithTitleIconIconHighHandler("Save to\nphone", "btn_share_save",
                                                                   "btn_share_save_pressed", [&] { ++saved; });
    // The sheet gets no share items, one function item and a title.
    auto sheet = DVShareSheetView::shareViewWithShareItemsFunctionItemsTitleS({}, {item}, "分享");
    sheet->setDidShareSheetViewDisappearBlock([&] { ++gone; });
    sheet->setTranslucentEnable(false);
    sheet->show();
    // Showing twice in a row still leaves the sheet on the key window after one animation.
    sheet->show();
    advance(DVShareSheetView::kAnimationDuration);
    EXPECT_EQ(sheet->superview(), window);
    ASSERT_EQ(sheet->itemButtons().size(), 1u);
    // The item panel's bottom edge lies on the window's bottom.
    EXPECT_EQ(sheet->panel()->frame().maxY(), window->bounds().height());
    ui::drive::tap(*sheet->itemButtons()[0]);
    drain();
    // The item's handler has run once the main loop is drained.
    EXPECT_EQ(saved, 1);
    advance(DVShareSheetView::kAnimationDuration);
    // After the hide animation the sheet has left the window and its disappear block has run once.
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(gone, 1);

    // The same sheet can be shown again after it has hidden.
    sheet->show();
    advance(DVShareSheetView::kAnimationDuration);
    ui::drive::tap(gfx::Point{100, 100});  // on the dimmed area
    // The wait covers both the tap recogniser's maximum tap interval and the hide animation.
    advance(DVShareSheetView::kAnimationDuration + ui::TapGestureRecognizer::kMaxTapInterval);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(gone, 2);
    // A tap outside hides the sheet without running the item.
    EXPECT_EQ(saved, 1);
}

TEST_F(ZoomOrientationShareTest, TheSpinnerClampsItsProgress) {
    ui::ProgressSpinnerView spinner({0, 0, 40, 40});
    // Values in range pass through, values above 1 or below 0 go to the nearest limit, and NaN
    // becomes 0.
    for (auto [in, out] : std::vector<std::pair<double, double>>{{0.4, 0.4}, {1.5, 1}, {-2, 0}, {NAN, 0}}) {
        spinner.setProgress(in);
        // The input is streamed so that a failure names the case.
        EXPECT_EQ(spinner.progress(), out) << in;
    }
}

}  // namespace
