// The countdown widgets' shared ticking (the label and the button) and the back-style
// load-more footer.
#include <gtest/gtest.h>

#include "Ui2Test.h"
#include "ui/BackLoadMoreFooter.h"
#include "ui/CountdownButton.h"
#include "ui/CountdownLabel.h"
#include "ui/ScrollDriver.h"
#include "ui/ScrollView.h"
#include "ui/TouchDriver.h"

namespace {

class Countdowns : public ui2test::Ui2Test {
protected:
    // Moves the test clock forward and drains the main run loop, so timers due by then fire before
    // the next check.
    static void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }
};

TEST_F(Countdowns, FormatGivesTheFirstFieldTheWholeRemainder) {
    struct Case { const char* format; int64_t seconds; const char* text; };
    // The first field absorbs everything above it: 4000 seconds as "ss" stays 4000, and 4500 as
    // "mm:ss" is 75 minutes. Fields are padded to two digits, negatives show as zero, and literal
    // text is kept.
    for (auto c : {Case{"ss", 75, "75"}, Case{"ss", 5, "05"}, Case{"ss", 0, "00"}, Case{"ss", -3, "00"},
                   Case{"ss", 4000, "4000"}, Case{"mm:ss", 75, "01:15"}, Case{"mm:ss", 4500, "75:00"},
                   Case{"HH:mm:ss", 3725, "01:02:05"}, Case{"ss s", 9, "09 s"}}) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(ui::CountdownLabel::format(c.format, c.seconds), c.text);
    }
}

TEST_F(Countdowns, LabelCountsWholeSecondsEndsOnceAndRestartsWithoutEnding) {
    auto label = std::make_shared<ui::CountdownLabel>();
    label->setTimeFormat("ss");
    std::vector<double> ends;
    // 3.9 seconds count as three whole seconds. The text stays "03" until a full second passes,
    // and the ending block is given 3.
    label->setCountDownTime(3.9);
    label->startWithEndingBlock([&](double t) { ends.push_back(t); });
    EXPECT_EQ(label->text(), "03");
    advance(0.999);
    EXPECT_EQ(label->text(), "03");
    advance(0.001);
    EXPECT_EQ(label->text(), "02");
    advance(2);
    EXPECT_EQ(label->text(), "00");
    EXPECT_EQ(ends, (std::vector<double>{3}));
    advance(5);
    EXPECT_EQ(ends.size(), 1u) << "the count stopped";

    // A restart replaces the running count: only the new one ends.
    label->setCountDownTime(10);
    label->startWithEndingBlock([&](double t) { ends.push_back(t); });
    advance(4);
    label->setCountDownTime(2);
    // Starting again with 2 seconds replaces the count that had 6 seconds left, so that one never
    // ends.
    label->start();
    EXPECT_EQ(label->text(), "02");
    advance(2);
    EXPECT_EQ(ends, (std::vector<double>{3, 2}));
    advance(10);
    EXPECT_EQ(ends.size(), 2u);

    label->setCountDownTime(-4);
    // A negative time ends at once when started and shows "00".
    label->start();
    EXPECT_EQ(ends.size(), 3u) << "nothing left ends at once";
    EXPECT_EQ(label->text(), "00");
}

TEST_F(Countdowns, EndingBlockMayDropTheLabel) {
    auto label = std::make_shared<ui::CountdownLabel>();
    std::weak_ptr<ui::CountdownLabel> weak = label;
    bool ended = false;
    label->setCountDownTime(1);
    label->startWithEndingBlock([&](double) {
        ended = true;
        // Drops the last strong reference from inside the ending block. The later advance keeps
        // ticking with the label gone.
        label.reset();
    });
    advance(1);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(weak.expired());
    advance(3);
}

TEST_F(Countdowns, ButtonKeepsItsOrderOnTheSharedTicking) {
    auto button = ui::CountdownButton::create();
    std::vector<std::string> titles;
    int ends = 0;
    // Called once per remaining second, 3, 2 and then 1. The ending replaces any tick for 0.
    button->setTickTitle([&](int64_t n) {
        titles.push_back(std::to_string(n));
        return titles.back();
    });
    button->setEndHandler([&](ui::CountdownButton& b) {
        ++ends;
        EXPECT_FALSE(b.isCounting());
    });
    button->startCountDownWithSecond(3);
    advance(3);
    EXPECT_EQ(titles, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(ends, 1);
    button->startCountDownWithSecond(60);
    // Stopping a running count also calls the end handler.
    button->stopCountDown();
    EXPECT_EQ(ends, 2);
    button->stopCountDown();
    EXPECT_EQ(ends, 2) << "stopping an ended count does nothing";
}

class LoadMore : public ui2test::Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        show(ui::View::make(gfx::Rect{}));
        // A 600-point view 100 down the window, 1500 of content and a 20-point bottom inset. The
        // footer counts each time its load action runs.
        sv = std::make_shared<ui::ScrollView>(gfx::Rect{0, 100, 375, 600});
        sv->setContentSize({375, 1500});
        sv->setContentInset({0, 0, 20, 0});
        window_->rootViewController()->view()->addSubview(sv);
        footer = ui::BackLoadMoreFooter::attach(sv, [this] { ++actions; });
    }
    std::shared_ptr<ui::ScrollView> sv;
    std::shared_ptr<ui::BackLoadMoreFooter> footer;
    int actions = 0;
};

TEST_F(LoadMore, BackFooterSitsBelowTheContentAndLoadsWhenPulledPastIt) {
    // The footer sits right at the end of the content and has its fixed height.
    EXPECT_EQ(footer->frame(), (gfx::Rect{0, 1500, 375, ui::BackLoadMoreFooter::kHeight}));
    sv->setContentSize({375, 1800});
    EXPECT_EQ(footer->frame().y(), 1800) << "follows the content";

    // Scrolling to the end alone loads nothing; a short pull neither.
    ui::drive::pullUpToLoadMore(*sv, 40);
    EXPECT_EQ(footer->state(), ui::RefreshState::Idle);
    EXPECT_EQ(actions, 0);

    // Passing false holds the touch, so the footer stays Pulling until the touchUp below.
    ui::drive::pullUpToLoadMore(*sv, 200, false);
    EXPECT_EQ(footer->state(), ui::RefreshState::Pulling);
    EXPECT_EQ(footer->stateLabel()->text(), "松开立即加载更多");
    ui::drive::wait(0.1);
    ui::drive::touchUp({187.5, 200});
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(footer->state(), ui::RefreshState::Refreshing);
    EXPECT_EQ(actions, 1);
    // While loading, the bottom inset grows by the footer's height so the footer stays shown.
    EXPECT_EQ(sv->contentInset().bottom, 20 + ui::BackLoadMoreFooter::kHeight);
    // The offset reaches the content end: 1800 + 20 + kHeight, less the 600 visible points.
    EXPECT_EQ(sv->contentOffset().y, 1800 + 20 + ui::BackLoadMoreFooter::kHeight - 600) << "the footer stays in view";

    // Starting again while already loading does not run the action a second time.
    footer->beginRefreshing();
    EXPECT_EQ(actions, 1) << "already refreshing";
    footer->endRefreshing();
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(footer->state(), ui::RefreshState::Idle);
    EXPECT_EQ(sv->contentInset().bottom, 20);
    EXPECT_EQ(sv->contentOffset().y, 1800 + 20 - 600);
}

TEST_F(LoadMore, RemovedFooterGivesBackItsInsetAndNeverLoads) {
    footer->beginRefreshing();
    EXPECT_EQ(actions, 1);
    // Removing the footer detaches it and gives the extra inset back, and any later pull loads
    // nothing.
    footer->remove();
    EXPECT_FALSE(footer->superview());
    EXPECT_EQ(sv->contentInset().bottom, 20);
    ui::drive::pullUpToLoadMore(*sv, 300);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(footer->state(), ui::RefreshState::Idle);
}

TEST_F(LoadMore, ShortListIsPulledThroughTheBounce) {
    sv->setContentSize({375, 300});
    // The content is shorter than the view, so the footer goes at 600 - 20 = 580: the visible
    // height less the bottom inset.
    EXPECT_EQ(footer->frame().y(), 580) << "below the visible part, not the short content";
    ui::drive::pullUpToLoadMore(*sv, 200);
    EXPECT_EQ(actions, 1);
}

}  // namespace
