// What tells a host that draws only changed screens to keep drawing: content that moves by
// itself (no task announces its next frame) and requests to lay out a view.
#include <gtest/gtest.h>

#include <cmath>

#include "UiTest.h"
#include "foundation/MainQueueActivity.h"
#include "foundation/Queue.h"
#include "graphics/Image.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/ProgressView.h"
#include "ui/ScreenUpdates.h"

namespace {

using ui::ScreenUpdates;

class ScreenUpdatesTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        showWindow(std::make_shared<ui::ViewController>());
        page = window_->rootViewController()->view();
        drain();
    }
    std::shared_ptr<ui::View> page;
};

TEST_F(ScreenUpdatesTest, MovingContentIsSeenUntilItStops) {
    EXPECT_FALSE(ScreenUpdates::somethingMoves());

    auto box = ui::View::make(gfx::Rect{0, 0, 40, 40});
    page->addSubview(box);
    box->addAnimation(ui::PropertyAnimation::basic("opacity", 1.0, 0.0, 1.0), "fade");
    EXPECT_TRUE(ScreenUpdates::somethingMoves());
    // Paused (speed 0): the same frame until it is resumed.
    box->setSpeed(0);
    EXPECT_FALSE(ScreenUpdates::somethingMoves());
    box->setSpeed(1);
    // Hidden content moves nowhere on screen.
    box->setHidden(true);
    EXPECT_FALSE(ScreenUpdates::somethingMoves());
    box->setHidden(false);
    advance(1.1);
    EXPECT_FALSE(ScreenUpdates::somethingMoves());

    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Large);
    page->addSubview(spinner);
    spinner->startAnimating();
    EXPECT_TRUE(ScreenUpdates::somethingMoves());
    spinner->stopAnimating();
    EXPECT_FALSE(ScreenUpdates::somethingMoves());
}

// A host sleeps until what moves looks different: a GIF at its next frame, anything else
// at the next display frame.
TEST_F(ScreenUpdatesTest, NextChangeIsAGifsNextFrameOrAtOnce) {
    EXPECT_EQ(ScreenUpdates::secondsUntilNextChange(), INFINITY);
    auto gif = gfx::Image::named("ui_sample_ring");  // eight frames of 0.1 s, looping
    ASSERT_NE(gif, nullptr);
    auto iv = std::make_shared<ui::ImageView>(gif);
    page->addSubview(iv);
    EXPECT_NEAR(ScreenUpdates::secondsUntilNextChange(), 0.1, 1e-6);
    advance(0.03);
    EXPECT_NEAR(ScreenUpdates::secondsUntilNextChange(), 0.07, 1e-6);
    advance(0.75);
    EXPECT_NEAR(ScreenUpdates::secondsUntilNextChange(), 0.02, 1e-6);
    iv->setHidden(true);
    EXPECT_EQ(ScreenUpdates::secondsUntilNextChange(), INFINITY);
    iv->setHidden(false);
    // A fade over the GIF changes every display frame.
    iv->addAnimation(ui::PropertyAnimation::basic("opacity", 1.0, 0.0, 1.0), "fade");
    EXPECT_EQ(ScreenUpdates::secondsUntilNextChange(), 0);
}

TEST_F(ScreenUpdatesTest, LayoutRequestsAndMainQueueWorkAreCounted) {
    const uint64_t generation = ScreenUpdates::generation();
    page->setNeedsLayout();
    EXPECT_GT(ScreenUpdates::generation(), generation);
    drain();  // the layout pass it queued

    const uint64_t tasks = fnd::mainQueueTasksRun();
    fnd::RunLoop::main().post([] {});
    drain();
    EXPECT_EQ(fnd::mainQueueTasksRun(), tasks + 1);
}

// What a headless screenshot waits for: work already under way that would change the
// screen, and a delayed call due soon (one due later is not waited for).
TEST_F(ScreenUpdatesTest, NothingPendingOnceWorkAndSoonDueCallsAreDone) {
    constexpr double kSoon = 0.15;
    drain();
    ASSERT_TRUE(ScreenUpdates::nothingPending(kSoon));

    fnd::RunLoop::main().post([] {});
    EXPECT_FALSE(ScreenUpdates::nothingPending(kSoon));
    drain();
    EXPECT_TRUE(ScreenUpdates::nothingPending(kSoon));

    fnd::after(10.0, [] {});
    EXPECT_TRUE(ScreenUpdates::nothingPending(kSoon));
    bool shown = false;
    fnd::after(0.1, [&] { shown = true; });
    EXPECT_FALSE(ScreenUpdates::nothingPending(kSoon));
    advance(0.1);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ScreenUpdates::nothingPending(kSoon));

    auto box = ui::View::make(gfx::Rect{0, 0, 40, 40});
    page->addSubview(box);
    box->addAnimation(ui::PropertyAnimation::basic("opacity", 1.0, 0.0, 1.0), "fade");
    EXPECT_FALSE(ScreenUpdates::nothingPending(kSoon));
    advance(1.1);
    EXPECT_TRUE(ScreenUpdates::nothingPending(kSoon));
}

}  // namespace
