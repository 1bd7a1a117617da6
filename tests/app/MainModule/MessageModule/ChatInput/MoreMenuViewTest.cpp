/*
 * Tests the more-menu panel: a paged grid of icon cells, two rows by four columns per page, filled
 * along the top row first, with a page control under it and a delegate that is told of taps. The
 * fixture puts the menu into a shown page, attaches a recording delegate and loads generated items
 * named item0, item1 and so on. pageTitles then reads back what each grid position of a page
 * shows, so the tests can compare grid position against item order through p_transformIndex.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DVMoreMenuView.h"
#include "platform/ui/UiTest.h"
#include "ui/ScrollDriver.h"
#include "ui/TouchDriver.h"

namespace {

// Records the title of each item passed to the delegate, or "<nil>" for a null item, in call
// order.
class RecordingMoreDelegate : public DVMoreMenuViewDelegate {
public:
    void didClickMoreMenuFunctionItem(const std::shared_ptr<DVMoreMenuItem>& item) override {
        titles.push_back(item ? item->title() : "<nil>");
    }
    std::vector<std::string> titles;
};

// Item i has type i and the title "item" followed by i; all items share one normal icon and one
// highlighted icon.
DVMoreMenuItemList itemsNamed(int n) {
    DVMoreMenuItemList items;
    for (int i = 0; i < n; ++i)
        items.push_back(DVMoreMenuItem::createByTypeTitleImagePathHighImagePath(
            static_cast<uint64_t>(i), "item" + std::to_string(i), "icon_chatting_more_image_normal",
            "icon_chatting_more_image_high"));
    return items;
}

class MoreMenuViewTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        page_ = std::make_shared<ui::ViewController>();
        showWindow(page_);
        menu_ = std::make_shared<DVMoreMenuView>(gfx::Rect{0, 400, 375, 240});
        page_->view()->addSubview(menu_);
        delegate_ = std::make_shared<RecordingMoreDelegate>();
        menu_->setDelegate(delegate_);
    }
    // Layout runs after the data is set, so cells exist by the time cellForItem is asked.
    void load(int n) {
        menu_->setDataSource(itemsNamed(n));
        window_->layoutIfNeeded();
    }
    // The title each visible cell of `page` shows, by grid position ("" for a blank cell).
    std::vector<std::string> pageTitles(int64_t page) {
        std::vector<std::string> out;
        for (int64_t i = 0; i < DVMoreMenuView::kItemsPerPage; ++i) {
            // cellForItem gives null for a cell that is not laid out, which also reads as a blank
            // position here.
            auto cell = std::dynamic_pointer_cast<DVMoreMenuCell>(menu_->collectionView()->cellForItem({page, i}));
            out.push_back(cell && cell->item() ? cell->item()->title() : "");
        }
        return out;
    }
    std::shared_ptr<ui::ViewController> page_;
    std::shared_ptr<DVMoreMenuView> menu_;
    std::shared_ptr<RecordingMoreDelegate> delegate_;
};

TEST(MoreMenuIndexTest, PositionsFillTheTopRowFirst) {
    // Grid position a sits in column a / 2 and row a % 2. The top four cells of a page take the
    // first four items and the bottom four the next four: position 3 (second column, bottom row)
    // shows item 5, and position 9 on the second page shows item 12.
    const uint64_t expected[] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15};
    for (uint64_t a = 0; a < 16; ++a) EXPECT_EQ(DVMoreMenuView::p_transformIndex(a), expected[a]) << a;
}

TEST_F(MoreMenuViewTest, GridGeometry) {
    load(4);
    auto cv = menu_->collectionView();
    // The grid takes 210 of the menu's 240 points, and the page control sits in the space below
    // it.
    EXPECT_EQ(cv->frame(), (gfx::Rect{0, 0, 375, 210}));
    EXPECT_EQ(cv->contentInset(), (gfx::EdgeInsets{4, 0, 12, 0}));
    EXPECT_TRUE(cv->isPagingEnabled());
    EXPECT_FALSE(cv->scrollsToTop());
    // (375 − 24) / 4 = 87.75: the columns of a page after a 12-point header, 0.5 apart.
    EXPECT_EQ(cv->frameForItem({0, 0}), (gfx::Rect{12, 0, 87.75, 96}));
    // Two rows of 96 in the 194 points inside the insets: the column spreads them 2 apart.
    EXPECT_EQ(cv->frameForItem({0, 1}), (gfx::Rect{12, 98, 87.75, 96}));
    EXPECT_EQ(cv->frameForItem({0, 2}), (gfx::Rect{100.25, 0, 87.75, 96}));
    // The dots start 5 points below the grid's bottom edge at 210 and are centred on the 375-point
    // width.
    EXPECT_EQ(menu_->pageControl()->frame().y(), 215);
    EXPECT_EQ(menu_->pageControl()->center().x, 187.5);
    EXPECT_EQ(menu_->pageControl()->dotFrame(0).size, (gfx::Size{5, 5}));
}

TEST_F(MoreMenuViewTest, PagesDotsAndBlankCells) {
    struct Case {
        int items;
        int64_t pages;
        std::vector<std::vector<std::string>> titles;  // per page, by grid position
    };
    // With 4 items the bottom row is blank, because its positions map to items 4 to 7. With 9
    // items the second page holds item8 at its first position, and every other position there maps
    // past index 8.
    const Case cases[] = {
        {0, 0, {}},
        {4, 1, {{"item0", "", "item1", "", "item2", "", "item3", ""}}},
        {9, 2, {{"item0", "item4", "item1", "item5", "item2", "item6", "item3", "item7"}, {"item8", "", "", "", "", "", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        load(c.items);
        EXPECT_EQ(menu_->collectionView()->numberOfSections(), c.pages);
        EXPECT_EQ(menu_->pageControl()->numberOfPages(), c.pages);
        for (int64_t p = 0; p < c.pages; ++p) {
            // Each page is 375 points wide; a y of −4 keeps the offset at the 4-point top inset.
            menu_->collectionView()->setContentOffset({375.0 * p, -4});
            window_->layoutIfNeeded();
            EXPECT_EQ(pageTitles(p), c.titles[p]) << "page " << p;
        }
        // reset clears the grid between cases, so each load starts again from page 0.
        menu_->reset();
    }
}

TEST_F(MoreMenuViewTest, TapsReachTheDelegateAndBlankCellsIgnoreThem) {
    load(4);
    auto cv = menu_->collectionView();
    // Position 2 is the second column's top cell, which shows item1; position 1 is the first
    // column's bottom cell, which is blank with four items.
    auto first = std::dynamic_pointer_cast<DVMoreMenuCell>(cv->cellForItem({0, 2}));  // item1, top row
    auto blank = std::dynamic_pointer_cast<DVMoreMenuCell>(cv->cellForItem({0, 1}));
    ASSERT_TRUE(first && blank);
    EXPECT_FALSE(blank->isUserInteractionEnabled());
    EXPECT_TRUE(blank->iconButton()->isHidden());

    ui::drive::tap(*first->iconButton());
    // A tap on the blank cell reaches no delegate, because that cell's user interaction is off.
    ui::drive::tap(ui::drive::centerOf(*blank));
    EXPECT_EQ(delegate_->titles, (std::vector<std::string>{"item1"}));

    // The highlighted icon while pressed.
    ui::drive::touchDown(ui::drive::centerOf(*first->iconButton()));
    EXPECT_EQ(first->iconButton()->currentImage(), gfx::Image::named("icon_chatting_more_image_high"));
    ui::drive::touchUp(ui::drive::centerOf(*first->iconButton()));

    // An empty weak pointer detaches the delegate. The count of 2 is the earlier tap plus the
    // press and release that checked the highlighted image.
    menu_->setDelegate(std::weak_ptr<DVMoreMenuViewDelegate>{});
    ui::drive::tap(*first->iconButton());
    EXPECT_EQ(delegate_->titles.size(), 2u);  // the one tap before, nothing after
}

TEST_F(MoreMenuViewTest, PageControlFollowsTheGridAndMovesIt) {
    load(9);
    auto cv = menu_->collectionView();
    auto dots = menu_->pageControl();
    // A 250-point drag to the left is less than a page, yet paging settles the grid on page 1, and
    // the dots follow.
    ui::drive::dragScroll(*cv, {-250, 0});
    ui::drive::finishScrolling(*cv);
    EXPECT_EQ(cv->contentOffset().x, 375);
    EXPECT_EQ(dots->currentPage(), 1);

    const gfx::Rect dot = dots->dotFrame(0);
    // Tapping the first dot sets the current page at once and starts an animated scroll back,
    // which ends at offset 0 once scrolling finishes.
    ui::drive::tap(ui::drive::pointIn(*dots, {dot.midX(), dot.midY()}));
    EXPECT_EQ(dots->currentPage(), 0);
    EXPECT_TRUE(cv->isScrollAnimating());
    ui::drive::finishScrolling(*cv);
    EXPECT_EQ(cv->contentOffset().x, 0);
}

}  // namespace
