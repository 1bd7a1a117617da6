// Scroll views: the delegate's calls for drags, glides, bounces and animated scrolls, paging,
// nested scroll views and the observers of size and offset.
#include <gtest/gtest.h>

#include <functional>

#include "Ui2Test.h"
#include "ui/ScrollDriver.h"
#include "ui/Animation.h"
#include "ui/ScrollView.h"
#include "ui/Snapshot.h"
#include "ui/TouchDriver.h"

using ui2test::Ui2Test;

namespace {

// Writes the delegate's calls into a log; a run of didScroll calls is one "didScroll*".
class Recorder : public ui::ScrollViewDelegate {
public:
    // Counts every call and keeps every offset, but logs only one "didScroll*" for a run of calls.
    // Any other entry in between starts a new run, so the log reads as a sequence of phases. The
    // onScroll hook runs last, so it sees the log and counters already updated.
    void scrollViewDidScroll(ui::ScrollView& sv) override {
        ++scrolls;
        offsets.push_back(sv.contentOffset());
        if (log.empty() || log.back() != "didScroll*") log.push_back("didScroll*");
        if (onScroll) onScroll(sv);
    }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { log.push_back("willBeginDragging"); }
    // Stores the velocity and the target as the scroll view announced them. A subclass that calls
    // this first and then moves the target, as Snap does, still leaves the original target in
    // `target`.
    void scrollViewWillEndDragging(ui::ScrollView&, gfx::Point v, gfx::Point& target) override {
        log.push_back("willEndDragging");
        velocity = v;
        this->target = target;
    }
    void scrollViewDidEndDragging(ui::ScrollView& sv, bool decelerate) override {
        log.push_back(std::string("didEndDragging(") + (decelerate ? "1" : "0") + ")");
        // Captures isDragging at the moment the drag is reported over.
        // FlickGlidesToTheTargetItAnnounced expects true here when a glide follows.
        draggingAtEnd = sv.isDragging();
    }
    void scrollViewWillBeginDecelerating(ui::ScrollView&) override { log.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { log.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { log.push_back("didEndScrollingAnimation"); }

    std::vector<std::string> log;
    std::vector<gfx::Point> offsets;
    int scrolls = 0;
    gfx::Point velocity, target;
    bool draggingAtEnd = false;
    // Optional hook run on each didScroll. TurningThePanOffAndOnEndsTheDrag uses it to act in the
    // middle of a drag.
    std::function<void(ui::ScrollView&)> onScroll;
};

using Log = std::vector<std::string>;

}  // namespace

// A 375x400 view placed at y 100 over 2000-point content, so without insets the vertical offset
// ranges from 0 to 2000 - 400 = 1600. The recorder is installed before show(), so it sees every
// call after the view is on screen.
class ScrollViewTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        sv = std::make_shared<ui::ScrollView>(gfx::Rect{0, 100, 375, 400});
        sv->setContentSize({375, 2000});
        rec = std::make_shared<Recorder>();
        sv->setDelegate(rec);
        show(sv);
    }
    std::shared_ptr<ui::ScrollView> sv;
    std::shared_ptr<Recorder> rec;
};

TEST_F(ScrollViewTest, DragReleasedAtRestEndsWithoutGliding) {
    // The finger moves up 150 points, so the content offset becomes +150. The 0.2 s rest before
    // lifting makes the release velocity zero, so didEndDragging reports no deceleration.
    ui::drive::dragScroll(*sv, {0, -150}, {.restBeforeLift = 0.2});
    EXPECT_EQ(rec->log, (Log{"willBeginDragging", "didScroll*", "willEndDragging", "didEndDragging(0)"}));
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 150}));
    EXPECT_EQ(rec->velocity, (gfx::Point{0, 0}));
    EXPECT_EQ(rec->target, (gfx::Point{0, 150}));
    EXPECT_FALSE(sv->isDragging());
    EXPECT_FALSE(sv->isDecelerating());
    // Two seconds of frames with no further calls proves that nothing was left running after the
    // release.
    advance(2);
    EXPECT_EQ(rec->log.size(), 4u) << "nothing after a release at rest";
}

TEST_F(ScrollViewTest, FlickGlidesToTheTargetItAnnounced) {
    // No rest before lifting: 150 points in 0.1 s over 5 steps is a flick, so the release carries
    // velocity and starts a glide.
    ui::drive::dragScroll(*sv, {0, -150}, {.steps = 5, .seconds = 0.1});
    EXPECT_EQ(rec->log, (Log{"willBeginDragging", "didScroll*", "willEndDragging", "didEndDragging(1)",
                             "willBeginDecelerating"}));
    EXPECT_GT(rec->velocity.y, 0) << "content moves towards its end";
    EXPECT_GT(rec->target.y, 150);
    EXPECT_TRUE(sv->isDecelerating());
    EXPECT_TRUE(rec->draggingAtEnd);
    EXPECT_TRUE(sv->isDragging()) << "still dragging while it glides, as on the phone";
    // After this the glide has ended, as the second log shows. It ends with one more didScroll run
    // and then didEndDecelerating.
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(rec->log, (Log{"willBeginDragging", "didScroll*", "willEndDragging", "didEndDragging(1)",
                             "willBeginDecelerating", "didScroll*", "didEndDecelerating"}));
    // The glide must stop exactly on the target passed to willEndDragging, not near it.
    EXPECT_EQ(sv->contentOffset(), rec->target);
    EXPECT_FALSE(sv->isDragging());
    EXPECT_FALSE(sv->isDecelerating());
}

TEST_F(ScrollViewTest, AnimatedScrollDuringAGlideEndsTheGlide) {
    // What a refresh header does when a pull is released: the glide back gives way to an
    // animated scroll to the header's resting place.
    ui::drive::dragScroll(*sv, {0, -150}, {.steps = 5, .seconds = 0.1});
    ASSERT_TRUE(sv->isDecelerating());
    // An animated scroll set during the glide cancels it at once, clearing both flags. The
    // sequence then ends with didEndScrollingAnimation, not didEndDecelerating.
    sv->setContentOffset({0, 40}, true);
    EXPECT_FALSE(sv->isDecelerating());
    EXPECT_FALSE(sv->isDragging());
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 40}));
    EXPECT_EQ(rec->log.back(), "didEndScrollingAnimation");
}

TEST_F(ScrollViewTest, DelegateMovesTheTargetOfTheGlide) {
    // Calls the recorder first so the original target is logged. It then writes through the
    // reference, and the scroll view has to glide to the changed y of 300.
    struct Snap : Recorder {
        void scrollViewWillEndDragging(ui::ScrollView& s, gfx::Point v, gfx::Point& t) override {
            Recorder::scrollViewWillEndDragging(s, v, t);
            t.y = 300;
        }
    };
    auto snap = std::make_shared<Snap>();
    // The fixture's recorder no longer gets calls; the log is read from snap.
    sv->setDelegate(snap);
    ui::drive::dragScroll(*sv, {0, -100}, {.steps = 5, .seconds = 0.1});
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 300}));
    EXPECT_EQ(snap->log.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, PullPastTheTopBouncesBack) {
    // lift = false keeps the finger down so the stretched offset can be read before release.
    // Dragging 120 points down from offset 0 goes past the top, scaled by kRubberBandFactor.
    ui::drive::dragScroll(*sv, {0, 120}, {.restBeforeLift = 0.2, .lift = false});
    EXPECT_EQ(sv->contentOffset().y, -120 * ui::ScrollView::kRubberBandFactor) << "past the top, with resistance";
    // Releasing past the edge counts as decelerating even with no velocity: the bounce back to 0
    // is reported as didEndDragging(1) and a glide.
    ui::drive::touchUp(ui::drive::centerOf(*sv));
    EXPECT_EQ(rec->target, (gfx::Point{0, 0}));
    EXPECT_EQ(rec->log, (Log{"willBeginDragging", "didScroll*", "willEndDragging", "didEndDragging(1)",
                             "willBeginDecelerating"}));
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 0}));
    EXPECT_EQ(rec->log.back(), "didEndDecelerating");

    // Without bouncing the content stops at its edge and nothing glides.
    rec->log.clear();
    // With bounces off the offset is clamped at 0 and never changes, so no didScroll run is logged
    // and the release does not decelerate.
    sv->setBounces(false);
    ui::drive::dragScroll(*sv, {0, 120}, {.restBeforeLift = 0.2});
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 0}));
    EXPECT_EQ(rec->log, (Log{"willBeginDragging", "willEndDragging", "didEndDragging(0)"}));
}

TEST_F(ScrollViewTest, PullPastTheTopKeepsTheTopInset) {
    // A top inset of 64 moves the resting top to offset -64. The bounce target must be that
    // offset, not 0.
    sv->setContentInset({64, 0, 0, 0});
    sv->setContentOffset({0, -64});
    ui::drive::dragScroll(*sv, {0, 100}, {.restBeforeLift = 0.2});
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(rec->target, (gfx::Point{0, -64}));
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, -64}));
}

TEST_F(ScrollViewTest, AnimatedOffsetReportsEachStepThenTheEnd) {
    // The animated scroll logs nothing until frames run. Two 1/60 s frames show it moving before
    // it reaches 500.
    sv->setContentOffset({0, 500}, true);
    EXPECT_TRUE(rec->log.empty()) << "nothing moves before the first frame";
    advance(1.0 / 60);
    advance(1.0 / 60);
    EXPECT_GT(rec->scrolls, 0);
    EXPECT_LT(sv->contentOffset().y, 500);
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(rec->log, (Log{"didScroll*", "didEndScrollingAnimation"}));
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 500}));

    // Not animated: one didScroll per change, none without one.
    rec->log.clear();
    rec->scrolls = 0;
    // The second call sets the same offset, so it must not report a scroll.
    sv->setContentOffset({0, 20});
    sv->setContentOffset({0, 20});
    EXPECT_EQ(rec->scrolls, 1);
}

TEST_F(ScrollViewTest, ObserversSeeOldAndNewValues) {
    std::vector<std::pair<gfx::Size, gfx::Size>> sizes;
    std::vector<std::pair<gfx::Point, gfx::Point>> offsets;
    // The size observer's id is kept so removeObserver can drop it. The offset observer's id is
    // ignored, so that observer stays registered.
    uint64_t a = sv->addContentSizeObserver([&](gfx::Size o, gfx::Size n) { sizes.push_back({o, n}); });
    sv->addContentOffsetObserver([&](gfx::Point o, gfx::Point n) { offsets.push_back({o, n}); });
    // Setting the same size twice fires the observer once, with the old 2000 and the new 2500.
    sv->setContentSize({375, 2500});
    sv->setContentSize({375, 2500});
    sv->setContentOffset({0, 40});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].first, (gfx::Size{375, 2000}));
    EXPECT_EQ(sizes[0].second, (gfx::Size{375, 2500}));
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0].second, (gfx::Point{0, 40}));
    sv->removeObserver(a);
    // Once removed, the observer misses this change and the count stays 1.
    sv->setContentSize({375, 100});
    EXPECT_EQ(sizes.size(), 1u);
}

TEST_F(ScrollViewTest, PagingSettlesOnOnePagePerSwipe) {
    // Four pages of 300 in 1200 points of content, so page offsets are 0, 300, 600 and 900.
    auto pager = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 300, 200});
    pager->setPagingEnabled(true);
    pager->setContentSize({1200, 200});
    // Added straight into the root view rather than through show(), so the fixture's own scroll
    // view stays on screen too.
    window_->rootViewController()->view()->addSubview(pager);
    struct Case {
        double finger;
        double rest;
        double page;
    };
    // A slow drag settles on the nearest page; a flick goes one page on, never more.
    for (Case c : {Case{-100, 0.2, 0}, Case{-200, 0.2, 1}, Case{-60, 0, 1}, Case{-290, 0, 1}}) {
        pager->setContentOffset({0, 0});
        ui::drive::dragScroll(*pager, {c.finger, 0}, {.steps = 4, .seconds = 0.08, .restBeforeLift = c.rest});
        ui::drive::finishScrolling(*pager);
        EXPECT_EQ(pager->contentOffset().x, c.page * 300) << "finger " << c.finger << " rest " << c.rest;
    }
}

TEST_F(ScrollViewTest, InnerScrollViewTakesItsOwnDirection) {
    // The outer view pages across two screens 375 wide. The inner view is as wide as its content,
    // so it can only scroll vertically.
    auto outer = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 375, 600});
    outer->setPagingEnabled(true);
    outer->setContentSize({750, 600});
    auto inner = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 375, 600});
    inner->setContentSize({375, 3000});
    outer->addSubview(inner);
    window_->rootViewController()->view()->addSubview(outer);
    drain();
    // A vertical drag on the inner view moves only the inner view.
    ui::drive::dragScroll(*inner, {0, -200}, {.restBeforeLift = 0.2});
    EXPECT_EQ(inner->contentOffset(), (gfx::Point{0, 200}));
    EXPECT_EQ(outer->contentOffset(), (gfx::Point{0, 0}));
    // A horizontal drag on the inner view, which cannot scroll sideways, moves the outer view
    // instead. 250 points is past half of 375, so the outer view settles on its second page while
    // the inner view keeps its 200.
    ui::drive::dragScroll(*inner, {-250, 0}, {.restBeforeLift = 0.2});
    ui::drive::finishScrolling(*outer);
    EXPECT_EQ(outer->contentOffset(), (gfx::Point{375, 0}));
    EXPECT_EQ(inner->contentOffset(), (gfx::Point{0, 200}));
}

TEST_F(ScrollViewTest, TurningThePanOffAndOnEndsTheDrag) {
    // The home container's one-page-per-swipe rule ends a drag this way.
    rec->onScroll = [](ui::ScrollView& s) {
        if (s.isTracking() && s.contentOffset().y >= 100) {
            s.panGestureRecognizer()->setEnabled(false);
            s.panGestureRecognizer()->setEnabled(true);
        }
    };
    // 300 points over 15 steps; if the steps are even, each is 20, so the hook fires at 100. The
    // 130 bound leaves room for the step that crossed it.
    ui::drive::dragScroll(*sv, {0, -300}, {.steps = 15, .seconds = 0.3, .restBeforeLift = 0.2});
    ASSERT_GE(rec->log.size(), 4u);
    EXPECT_EQ(rec->log[2], "willEndDragging");
    EXPECT_EQ(rec->log[3], "didEndDragging(0)");
    EXPECT_LT(sv->contentOffset().y, 130) << "the rest of the finger's movement no longer scrolls";
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeast) {
    // The rect spans 600 to 650. Moving the least brings its bottom to the view's bottom: 650 -
    // 400 = 250.
    sv->scrollRectToVisible({0, 600, 100, 50}, false);
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 250}));
    // 300 to 350 already lies within the visible 250 to 650, so nothing moves.
    sv->scrollRectToVisible({0, 300, 100, 50}, false);
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 250})) << "already visible";
    // The rect is above the visible area, so its top is aligned to the view's top.
    sv->scrollRectToVisible({0, 100, 100, 50}, false);
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 100}));
    // Aligning the bottom at 2040 would need 1640, so the offset is clamped to the largest one,
    // 2000 - 400 = 1600.
    sv->scrollRectToVisible({0, 1990, 100, 50}, false);
    EXPECT_EQ(sv->contentOffset(), (gfx::Point{0, 1600})) << "kept inside the content";
}

// The indicator: shown while the content moves under the finger or by itself, held half a
// second after the last move, then faded in 0.3 s; never for an offset set without
// animation; as long as the visible share of the content, where the offset is.
TEST_F(ScrollViewTest, IndicatorShowsWhileScrollingAndFadesAfter) {
    // The alpha is a function of the time passed in, so later moments can be checked without
    // running frames.
    const double t0 = ui::mediaTime();
    EXPECT_EQ(sv->scrollIndicatorAlpha(t0), 0);
    sv->setContentOffset({0, 300});
    EXPECT_EQ(sv->scrollIndicatorAlpha(ui::mediaTime()), 0) << "a set offset shows nothing";

    // Starting from 300, the drag leaves the offset at 450. The finger last moved 0.2 s before
    // release, because of the rest.
    ui::drive::dragScroll(*sv, {0, -150}, {.restBeforeLift = 0.2});
    const double released = ui::mediaTime();
    const double lastMove = released - 0.2;
    EXPECT_EQ(sv->scrollIndicatorAlpha(released), 1);
    EXPECT_EQ(sv->scrollIndicatorAlpha(lastMove + ui::ScrollView::kIndicatorHold - 0.001), 1);
    // 0.15 s is half of the 0.3 s fade, so the alpha is halfway from 1 to 0.
    EXPECT_NEAR(sv->scrollIndicatorAlpha(lastMove + ui::ScrollView::kIndicatorHold + 0.15), 0.5, 1e-9);
    EXPECT_EQ(sv->scrollIndicatorAlpha(lastMove + ui::ScrollView::kIndicatorHold + ui::ScrollView::kIndicatorFade), 0);
    EXPECT_TRUE(sv->scrollIndicatorsChangeAt(released));
    // One second after release is 1.2 s after the last move, beyond the 0.5 s hold plus the 0.3 s
    // fade, so the alpha no longer changes.
    EXPECT_FALSE(sv->scrollIndicatorsChangeAt(released + 1));

    // 400 of 2000 points visible: a fifth of the track, a quarter of the way down at 450.
    const gfx::Rect bar = sv->verticalScrollIndicatorFrame();
    // The track is the view's height less 3 points at each end, the same 3 used as the margin in
    // bar.y and maxX.
    const double track = 400 - 6;
    EXPECT_EQ(sv->contentOffset().y, 450);
    EXPECT_NEAR(bar.height(), track / 5, 1e-9);
    // The frame is in content coordinates, hence the added offset. The fraction is 450 / 1600 =
    // 0.28125 of the free track, so here y = 453 + 0.28125 x 315.2 = 541.65 and the height is 394
    // / 5 = 78.8.
    EXPECT_NEAR(bar.y(), 450 + 3 + 0.28125 * (track - track / 5), 1e-9);
    EXPECT_EQ(bar.maxX(), 375 - 3);
    EXPECT_EQ(sv->horizontalScrollIndicatorFrame(), gfx::Rect{}) << "the content is as wide as the view";

    // What the screen shows: the dark bar at the right edge, gone once faded.
    sv->setBackgroundColor(gfx::Color::white());
    // Renders the view at the given time and reads the red channel at the bar's centre.
    // Subtracting the offset turns the content-space frame into a point in the image.
    auto redAtBar = [&](double time) {
        auto image = gfx::snapshotImage(*sv, time, 1);
        return image->pixelAt(static_cast<int>(bar.midX()), static_cast<int>(bar.midY() - sv->contentOffset().y)).r;
    };
    EXPECT_LT(redAtBar(released), 0.9);
    EXPECT_GT(redAtBar(released + 1), 0.99);

    // While a finger rests on the content, it stays.
    const gfx::Point middle = ui::drive::centerOf(*sv);
    // The finger stays down after moving 40 points, so the view keeps tracking; even 5 s later the
    // indicator stays fully visible.
    ui::drive::touchDown(middle);
    ui::drive::touchMove({middle.x, middle.y + 20});
    ui::drive::touchMove({middle.x, middle.y + 40});
    ASSERT_TRUE(sv->isTracking());
    EXPECT_EQ(sv->scrollIndicatorAlpha(ui::mediaTime() + 5), 1);
    ui::drive::touchUp({middle.x, middle.y + 40});

    // Turning the vertical indicator off makes its frame empty.
    sv->setShowsVerticalScrollIndicator(false);
    EXPECT_EQ(sv->verticalScrollIndicatorFrame(), gfx::Rect{});
}
