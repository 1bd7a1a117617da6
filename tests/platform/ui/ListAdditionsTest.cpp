// Delayed calls per owner, the swipeable cell and the automatic load-more footer.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "ui/AutoLoadMoreFooter.h"
#include "ui/DelayedCalls.h"
#include "ui/SwipeTableCell.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"

namespace {

using uitest::UiTest;

// Both owners schedule under the same name, yet cancelling through `a` leaves `b`'s call pending,
// so names are kept per owner. With the 0.2 s delay, nothing has run at 0.19 s, and the further
// 0.01 s reaches the deadline, where only "b" runs.
TEST_F(UiTest, DelayedCallsCancelOnlyTheirOwnersCalls) {
    std::vector<std::string> ran;
    {
        ui::DelayedCalls a, b;
        a.perform("reload", 0.2, [&] { ran.push_back("a"); });
        b.perform("reload", 0.2, [&] { ran.push_back("b"); });
        a.cancel("reload");
        EXPECT_FALSE(a.isPending("reload"));
        EXPECT_TRUE(b.isPending("reload"));
        advance(0.19);
        EXPECT_TRUE(ran.empty());
        advance(0.01);
        EXPECT_EQ(ran, (std::vector<std::string>{"b"}));
        // A call that has run no longer counts as pending for its owner.
        EXPECT_EQ(b.pendingCount(), 0u);
        // A call may schedule its own name again.
        b.perform("again", 0.1, [&] { b.perform("again", 0.1, [&] { ran.push_back("twice"); }); });
        // This call and `b`'s outer "again" call are both due 0.1 s later. After that step "gone"
        // has run, while the inner call that the outer one scheduled waits another 0.1 s.
        a.perform("gone", 0.1, [&] { ran.push_back("gone"); });
        advance(0.1);
        EXPECT_TRUE(b.isPending("again"));
        advance(0.1);
    }
    advance(1);  // a destroyed owner's calls never run
    // The order follows from the deadlines: "b" at 0.2 s, "gone" at 0.3 s and "twice" at 0.4 s.
    EXPECT_EQ(ran, (std::vector<std::string>{"b", "gone", "twice"}));
}

// One object serves as the table's data source, its delegate and each cell's swipe delegate. Cells
// get it through the weak `self`, which must be assigned after `make_shared`, or `lock()` yields
// null.
class SwipeSource : public ui::TableViewDataSource, public ui::TableViewDelegate, public ui::SwipeTableCellDelegate {
public:
    int64_t numberOfRows(ui::TableView&, int64_t) override { return 30; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, const ui::IndexPath&) override {
        // The static cast holds because only this method creates cells under identifier "c", and
        // each one is a SwipeTableCell.
        auto c = std::static_pointer_cast<ui::SwipeTableCell>(t.dequeueReusableCell("c"));
        if (!c) c = std::make_shared<ui::SwipeTableCell>(ui::TableViewCellStyle::Default, "c");
        // Both the cell flag and the right-swipe setting are set, so the buttons keep their own
        // widths of 66 and 103.
        c->setAllowsButtonsWithDifferentWidth(true);
        c->rightSwipeSettings().allowsButtonsWithDifferentWidth = true;
        c->setTouchOnDismissSwipe(true);
        c->setDelegate(self.lock());
        return c;
    }
    std::vector<std::shared_ptr<ui::SwipeButton>> swipeTableCellSwipeButtons(ui::SwipeTableCell&,
                                                                              ui::SwipeCellDirection d,
                                                                              ui::SwipeSettings& s) override {
        // Every direction is given the Static transition, but only right-to-left gets buttons. A
        // left-to-right swipe therefore reveals nothing.
        s.transition = ui::SwipeTransition::Static;
        if (d != ui::SwipeCellDirection::RightToLeft) return {};
        // "A" closes the swipe from its handler, while "B" only records the tap, so the row stays
        // open after "B".
        return {ui::SwipeButton::buttonWithTitle("A", gfx::Color::black(), 66, [this](ui::SwipeTableCell& c) {
                    tapped.push_back("A");
                    c.hideSwipe();
                }),
                ui::SwipeButton::buttonWithTitle("B", gfx::Color::white(), 103, [this](ui::SwipeTableCell&) {
                    tapped.push_back("B");
                })};
    }
    // Held weakly because a shared pointer to itself would keep the source alive forever.
    std::weak_ptr<SwipeSource> self;
    std::vector<std::string> tapped;
};

TEST_F(UiTest, SwipeCellRevealsButtonsRightToLeftAndCloses) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 375, 600});
    root->view()->addSubview(table);
    auto src = std::make_shared<SwipeSource>();
    src->self = src;
    table->setDataSource(src);
    table->setDelegate(src);
    table->layoutIfNeeded();
    auto cell = std::static_pointer_cast<ui::SwipeTableCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);

    ui::drive::revealSwipe(*cell, ui::SwipeCellDirection::LeftToRight);
    EXPECT_FALSE(cell->isSwipeRevealed());
    ui::drive::revealSwipe(*cell);
    ASSERT_TRUE(cell->isSwipeRevealed());
    EXPECT_EQ(cell->revealedTransition(), ui::SwipeTransition::Static);
    const auto& bs = cell->revealedButtons();
    // Buttons are placed from the right edge in order: "A" at 375 - 66 = 309 and "B" at 309 - 103
    // = 206. The content slides left by their total width, 169.
    EXPECT_EQ(bs[0]->frame(), (gfx::Rect{375 - 66, 0, 66, cell->bounds().height()}));
    EXPECT_EQ(bs[1]->frame().x(), 375 - 66 - 103);
    EXPECT_DOUBLE_EQ(cell->contentView()->frame().x(), -169);

    // Tapping "B" leaves the row open, so the following tap on the slid content is what closes it.
    EXPECT_TRUE(ui::drive::tapSwipeButton(*cell, 1));
    EXPECT_TRUE(cell->isSwipeRevealed());
    // Touch-on-dismiss: a tap on the slid content closes the row.
    ui::drive::tap(ui::drive::pointIn(*cell, {20, 10}));
    EXPECT_FALSE(cell->isSwipeRevealed());
    ui::drive::revealSwipe(*cell);
    // "A" hides the swipe itself, and once the buttons are hidden a further tap on index 0 reports
    // false.
    EXPECT_TRUE(ui::drive::tapSwipeButton(*cell, 0));
    EXPECT_FALSE(cell->isSwipeRevealed());
    EXPECT_FALSE(ui::drive::tapSwipeButton(*cell, 0));
    EXPECT_EQ(src->tapped, (std::vector<std::string>{"B", "A"}));
    EXPECT_DOUBLE_EQ(cell->contentView()->frame().x(), 0);
}

class Rows : public ui::TableViewDataSource {
public:
    int64_t numberOfRows(ui::TableView&, int64_t) override { return n; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override {
        return std::make_shared<ui::TableViewCell>();
    }
    int64_t n = 20;
};

// The footer becomes the table's footer view and calls the loader when it scrolls into view.
TEST_F(UiTest, LoadMoreFooterLoadsOnceWhenItComesIntoView) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 375, 400});
    root->view()->addSubview(table);
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    int loads = 0;
    auto footer = ui::AutoLoadMoreFooter::attach(table, [&] { ++loads; });
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->tableFooterView(), footer);
    table->setContentOffset({0, 100});
    EXPECT_EQ(loads, 0);
    // The largest offset is the content height minus the 400-point table height. Ten points short
    // of that, the footer shows, so one load starts and the footer is refreshing.
    const double bottom = table->contentSize().height - 400;
    table->setContentOffset({0, bottom - 10});
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(footer->isRefreshing());
    // While refreshing, scrolling further does not start a second load.
    table->setContentOffset({0, bottom});
    EXPECT_EQ(loads, 1);
    footer->endRefreshing();
    // After the refresh ends, a hidden footer starts no load even when it is scrolled into view.
    footer->setHidden(true);
    table->setContentOffset({0, bottom - 5});
    EXPECT_EQ(loads, 1);
}

}  // namespace
