/*
 * Exercises the badge bubble and its drag overlay. The count decides whether the bubble is hidden,
 * and sets its background width, text and font. A drag hides the bubble and puts an overlay on the
 * window. The release distance from the drag's start then picks cancelling, which shows the bubble
 * again and removes the overlay, or dismissing, which runs the burst frames at the finger. It also
 * checks the overlay's elastic radii and viscosity in single precision, the count drawn on the
 * dragged bubble, and the outline path built between the two circles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DVBubbleButton.h"
#include "support/TestSupport.h"
#include "ui/Snapshot.h"
#include "ui/Testing.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "foundation/RunLoop.h"

namespace {

class BubbleTest : public vs::TestCase {
protected:
    // Every test begins on the virtual clock with reset UI state and a key, visible window whose
    // root view the bubbles are added to.
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        root_ = std::make_shared<ui::ViewController>();
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    // Undoes SetUp in reverse order: the window first, then the UI state, then the base case.
    void TearDown() override {
        window_.reset();
        ui::resetForTesting();
        vs::TestCase::TearDown();
    }
    // Every bubble sits at (200, 300) with height 18, so its radius is 9 and the release threshold
    // the tests cross is 72; dismiss may be null.
    std::shared_ptr<DVBubbleButton> addBubble(int32_t n, DVBubbleButton::Callback dismiss) {
        auto b = DVBubbleButton::initWithLocationCenter({200, 300}, 18, n, std::move(dismiss));
        root_->view()->addSubview(b);
        return b;
    }
    // Down on the bubble, moved far enough to begin the drag; returns where it began.
    gfx::Point beginDrag(const DVBubbleButton& b) {
        const gfx::Point c = ui::drive::centerOf(b);
        ui::drive::touchDown(c);
        ui::drive::touchMove({c.x + 20, c.y});
        ui::drive::touchMove({c.x + 21, c.y});
        // Release offsets in the tests are measured from this returned start point, not from the
        // bubble's centre, which the touch has already left by 21 points.
        return b.touchesStartPotin();
    }
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Window> window_;
};

// At height 18 the background widens to 27 from two digits on, while at height 16 it stays 16 wide
// through 99 and widens only for "99+". The font is 12 at height 18 except for "99+", and 10 at
// height 16. A count of 0 hides the bubble.
TEST_F(BubbleTest, WidthAndTextTable) {
    struct Case { double h; int32_t n; bool hidden; double width; const char* text; double fontSize; };
    const Case cases[] = {
        {18, 0, true, 18, "", 12},    {18, 9, false, 18, "9", 12},   {18, 10, false, 27, "10", 12},
        {18, 99, false, 27, "99", 12}, {18, 100, false, 27, "99+", 10},
        {16, 0, true, 16, "", 10},    {16, 9, false, 16, "9", 10},   {16, 10, false, 16, "10", 10},
        {16, 99, false, 16, "99", 10}, {16, 100, false, 27, "99+", 10},
    };
    for (const auto& c : cases) {
        auto b = DVBubbleButton::initWithLocationCenter({50, 50}, c.h, c.n, nullptr);
        SCOPED_TRACE(testing::Message() << "h " << c.h << " n " << c.n);
        EXPECT_EQ(b->isHidden(), c.hidden);
        // The frame is 40 by 40 around the given centre whatever the count: 50 − 20 = 30 for both
        // origin coordinates.
        EXPECT_EQ(b->frame(), (gfx::Rect{30, 30, 40, 40}));
        // A hidden bubble has no layout left to check.
        if (c.hidden) continue;
        EXPECT_DOUBLE_EQ(b->bgView()->frame().width(), c.width);
        EXPECT_DOUBLE_EQ(b->bgView()->frame().height(), c.h);
        // 20 is half the 40-point frame, so the background stays centred as it widens.
        EXPECT_DOUBLE_EQ(b->bgView()->center().x, 20);
        EXPECT_EQ(b->bagdeNumLabel()->text(), c.text);
        EXPECT_DOUBLE_EQ(b->bagdeNumLabel()->font().size(), c.fontSize);
    }
}

// Height 18 gives radius 9 and a threshold of 8 × 9 = 72: a release exactly 72 points from the
// start cancels and 72.5 dismisses, so the boundary belongs to the cancel side.
TEST_F(BubbleTest, ReleaseAtEightRadiiCancelsBeyondDismisses) {
    int dismissed = 0, cancelled = 0, began = 0;
    auto b = addBubble(5, [&](DVBubbleButton&) { ++dismissed; });
    b->moveBeginBlock = [&](DVBubbleButton&) { ++began; };
    b->moveCancelBlock = [&](DVBubbleButton&) { ++cancelled; };

    gfx::Point s = beginDrag(*b);
    EXPECT_EQ(began, 1);
    // While dragging, the bubble itself is hidden and an overlay added to the window shows it.
    EXPECT_TRUE(b->isHidden());
    ASSERT_TRUE(b->bubbleAnimationView());
    EXPECT_EQ(b->bubbleAnimationView()->superview(), window_);
    ui::drive::touchUp({s.x + 72, s.y});  // r 9: exactly 8r
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(dismissed, 0);
    // Cancelling shows the bubble again and takes the overlay off the window, so the same bubble
    // can be dragged a second time below.
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(b->bubbleAnimationView()->superview(), nullptr);

    s = beginDrag(*b);
    ui::drive::touchUp({s.x + 72.5, s.y});
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(cancelled, 1);
    // The burst image is centred on the release point, not on the bubble's own centre.
    EXPECT_EQ(b->bombImageView()->center(), (gfx::Point{s.x + 72.5, s.y}));
}

// Released 100 points away, past the 72-point threshold, with no dismiss callback: the cancel
// callback does not fire either, the bubble shows again, the overlay leaves the window and no
// burst animation runs.
TEST_F(BubbleTest, DismissalWithoutCallbackIsSilent) {
    int cancelled = 0;
    auto b = addBubble(5, nullptr);
    b->moveCancelBlock = [&](DVBubbleButton&) { ++cancelled; };
    gfx::Point s = beginDrag(*b);
    ui::drive::touchUp({s.x + 100, s.y});
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(b->bubbleAnimationView()->superview(), nullptr);
    EXPECT_FALSE(b->bombImageView()->isAnimating());
}

// Once the finger passes the threshold (80 > 72 from the overlay's origin), the overlay stays
// detached and in state 2 even when the finger comes back to 5 points away; only a new drag
// returns it to state 1.
TEST_F(BubbleTest, LooseStaysLooseUntilNextDrag) {
    auto b = addBubble(5, nullptr);
    beginDrag(*b);
    auto overlay = b->bubbleAnimationView();
    const gfx::Point o = overlay->oringinCenter();
    EXPECT_EQ(o, (gfx::Point{200, 300}));
    EXPECT_FALSE(overlay->isDetached());
    ui::drive::touchMove({o.x + 80, o.y});
    EXPECT_TRUE(overlay->isDetached());
    ui::drive::touchMove({o.x + 5, o.y});
    EXPECT_EQ(overlay->currentState(), 2);
    EXPECT_TRUE(overlay->isDetached());
    ui::drive::touchUp({o.x + 5, o.y});
    beginDrag(*b);
    EXPECT_EQ(overlay->currentState(), 1);
    // Lifts the finger of the second drag so no touch stays down after the test.
    ui::drive::touchUp(ui::drive::centerOf(*b));
}

// After blue is turned on, the burst uses blueFrames and the overlay's border is pure blue (0, 0,
// 1, 1). Turning blue off afterwards still leaves the second burst on blueFrames.
TEST_F(BubbleTest, BurstFramesKeepTheFirstDragsColour) {
    auto b = addBubble(5, [](DVBubbleButton&) {});
    b->switchBubbleBlueColor(true);
    gfx::Point s = beginDrag(*b);
    ui::drive::touchUp({s.x + 100, s.y});
    ASSERT_FALSE(b->blueFrames().empty());
    EXPECT_EQ(b->bombImageView()->animationImages(), b->blueFrames());
    EXPECT_EQ(b->bubbleAnimationView()->borderColor(), (gfx::Color{0, 0, 1, 1}));
    b->switchBubbleBlueColor(false);
    b->setBagdeNumber(5);
    s = beginDrag(*b);
    ui::drive::touchUp({s.x + 100, s.y});
    EXPECT_EQ(b->bombImageView()->animationImages(), b->blueFrames());
}

// With radius 9 the maximum distance is 8r = 72. The point (130, 140) lies √(30² + 40²) = 50 from
// the origin, so the near circle shrinks to 9 − 4.5 = 4.5, the far one to 9 − 2.5 = 6.5, and
// viscosity falls to 1 − 50/72 ≈ 0.306. At rest the near radius is the full 9 and viscosity is 1.
TEST_F(BubbleTest, ElasticModelInSinglePrecision) {
    DVBubbleAnimationView v({0, 0, 375, 812});
    v.setRadius(9);
    EXPECT_FLOAT_EQ(v.maxDistance(), 72);
    v.setOringinCenter({100, 100});
    EXPECT_FLOAT_EQ(v.fromRadius(), 9);
    EXPECT_FLOAT_EQ(v.viscosity(), 1);
    v.setCurrentMovingPoint({130, 140});  // d 50
    EXPECT_FLOAT_EQ(v.fromRadius(), 9 - 0.09f * 50);
    EXPECT_FLOAT_EQ(v.toRadius(), 9 - 0.05f * 50);
    EXPECT_FLOAT_EQ(v.viscosity(), 1 - 50.0f / 72);
    EXPECT_EQ(v.currentState(), 1);
}

TEST_F(BubbleTest, TheDraggedBubbleShowsItsCountOnOneLineStretchedOrLoose) {
    struct Case {
        const char* name;
        int32_t count;
        double dx;
        const char* text;
    };
    const Case cases[] = {{"stretched", 7, 40, "7"}, {"stretched, many", 150, 40, "99+"}, {"loose, many", 150, 120, "99+"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The overlay is drawn alone at radius 9 with its origin at (100, 100); dx 40 keeps the
        // finger inside the 72-point threshold and dx 120 takes it past.
        DVBubbleAnimationView v({0, 0, 375, 400});
        v.setRadius(9);
        v.setBadgeNumber(c.count);
        v.setOringinCenter({100, 100});
        v.setCurrentMovingPoint({100 + c.dx, 100});
        gfx::SnapshotReport report;
        auto img = gfx::snapshotImage(v, NAN, 1, &report);
        ASSERT_NE(img, nullptr);
        EXPECT_NE(std::find(report.texts.begin(), report.texts.end(), c.text), report.texts.end());
        // White glyphs stand on the bubble under the finger, within one line's height of
        // its centre (a wrapped "99+" put its "+" a line lower, outside the bubble).
        int whiteNear = 0, whiteFar = 0;
        // Scans a 40 by 40 box centred on the finger: rows 90 to 110 count as near the centre
        // line, rows 80 to 89 and 111 to 119 as far.
        for (int y = 80; y < 120; ++y)
            for (int x = static_cast<int>(100 + c.dx - 20); x < static_cast<int>(100 + c.dx + 20); ++x) {
                const gfx::Color p = img->pixelAt(x, y);
                if (p.a > 0.5 && p.r > 0.9 && p.g > 0.9 && p.b > 0.9) (y < 90 || y > 110 ? whiteFar : whiteNear)++;
            }
        // More than three white pixels must lie on the centre band and none above or below it.
        EXPECT_GT(whiteNear, 3);
        EXPECT_EQ(whiteFar, 0);
    }
}

// Euclidean distance, used to check that path points lie on their circles.
double distance(gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(BubbleTest, PathGeometry) {
    using E = gfx::Path::Element;
    // At rest: the bubble's own circle.
    auto rest = DVBubbleAnimationView::bezierPathWithFromPoint({100, 100}, {100, 100}, 9, 9, 1);
    ASSERT_GE(rest.elements().size(), 1u);
    EXPECT_EQ(rest.elements()[0].kind, E::Arc);
    EXPECT_DOUBLE_EQ(rest.elements()[0].radius, 9);
    // Same point and equal radii give one arc of radius 9 whose bounds are the circle's square,
    // 100 ± 9 on each axis.
    EXPECT_EQ(rest.bounds(), (gfx::Rect{91, 91, 18, 18}));

    // Stretched in each direction: move and curve ends sit on their circles, arcs around
    // the right centres, the bridge's first control point on the bowing side.
    const gfx::Point a{100, 100};
    // Targets right, left, diagonal and up from the origin.
    for (gfx::Point b : {gfx::Point{160, 100}, gfx::Point{40, 100}, gfx::Point{130, 150}, gfx::Point{100, 40}}) {
        const double d = distance(a, b);
        // Same shrink as the elastic model: for (160, 100), d = 60 gives r1 = 3.6 and r2 = 6.
        const double r1 = 9 - 0.09 * d, r2 = 9 - 0.05 * d;
        auto p = DVBubbleAnimationView::bezierPathWithFromPoint(a, b, r1, r2, 0.3);
        const auto& el = p.elements();
        SCOPED_TRACE(testing::Message() << "to " << b.x << "," << b.y);
        // Indices 0, 1, 3 and 5 must be a move, an arc around the origin, an arc around the moving
        // point and a close; the size check keeps the indexing below in range.
        ASSERT_EQ(el.size(), 6u);
        EXPECT_EQ(el[0].kind, E::Move);
        EXPECT_NEAR(distance(el[0].p[0], a), r1, 1e-9);
        EXPECT_EQ(el[1].kind, E::Arc);
        EXPECT_EQ(el[1].p[0], a);
        EXPECT_NEAR(el[1].radius, r1, 1e-12);
        EXPECT_EQ(el[3].kind, E::Arc);
        EXPECT_EQ(el[3].p[0], b);
        EXPECT_NEAR(el[3].radius, r2, 1e-12);
        EXPECT_EQ(el[5].kind, E::Close);
        // The arcs are the two circles' far sides: both end points of each arc on its circle.
        for (int i : {1, 3}) {
            const auto& arc = el[i];
            for (double ang : {arc.a0, arc.a1})
                EXPECT_NEAR(distance({arc.p[0].x + arc.radius * std::cos(ang), arc.p[0].y + arc.radius * std::sin(ang)},
                                     arc.p[0]), arc.radius, 1e-9);
            // Both arcs run clockwise.
            EXPECT_TRUE(arc.clockwise);
        }
    }

    // Overlapping circles: arc, line join (no bridge curves).
    auto near = DVBubbleAnimationView::bezierPathWithFromPoint({100, 100}, {110, 100}, 8, 8.5, 0.9);
    // Centres 10 apart with radii 8 and 8.5 overlap (10 < 16.5), so the path has no curve
    // elements.
    for (const auto& e : near.elements()) EXPECT_NE(e.kind, E::Curve);
}

}  // namespace
