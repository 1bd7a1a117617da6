/*
 * Checks the chat input bar's strip of menu chips. The bar shows the strip, and moves the text
 * area down, only when it gets a non-empty list. The strip lays the chips out in one row, sized
 * from their titles, and each chip picks its icon, text and colour from its item's type and
 * status. An item's title follows its status and ignores setTitle. Each test runs on the shared
 * InputBarTest fixture and checks the result after layoutIfNeeded has applied each change.
 */
#include <gtest/gtest.h>

#include "InputBarTestSupport.h"
#include "KLInputMenuCell.h"
#include "KLInputMenuItem.h"
#include "KLInputMenuView.h"
#include "UIColor+Theme.h"

namespace {

// Builds a menu item with only its type and status set; every check here derives icon, title and
// colour from these two values.
std::shared_ptr<KLInputMenuItem> item(uint64_t type, uint64_t status) {
    auto i = KLInputMenuItem::make();
    i->setType(type);
    i->setStatus(status);
    return i;
}

TEST_F(InputBarTest, MenuStripShowsOnlyWithItems) {
    placeBar();
    using Items = std::vector<std::shared_ptr<KLInputMenuItem>>;
    struct Row {
        const char* name;
        std::optional<Items> items;
        bool shown;
    };
    // Rows alternate between shown and hidden, so each show-after-hide and hide-after-show runs
    // once; a nullopt list and an empty list both hide the strip.
    const Row rows[] = {
        {"three", Items{item(0, 0), item(1, 1), item(2, 2)}, true},
        {"nil", std::nullopt, false},
        {"three again", Items{item(0, 0), item(1, 1), item(2, 2)}, true},
        {"empty", Items{}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The gift view is unhidden before each configuration, so the later hidden check shows
        // that configuring the list hides it every time, whether the strip shows or not.
        bar_->giftView()->setHidden(false);
        bar_->configInputTopMenuList(r.items);
        window_->layoutIfNeeded();
        EXPECT_EQ(bar_->topMenuDisplay(), r.shown);
        EXPECT_EQ(bar_->topMenuView()->isHidden(), !r.shown);
        EXPECT_TRUE(bar_->giftView()->isHidden());
        // With the strip showing, the text container starts 40 points down; when it is hidden the
        // container returns to the top, and its left edge stays at 48 either way.
        EXPECT_EQ(bar_->textViewContainer()->frame().y(), r.shown ? 40 : 0);
        EXPECT_EQ(bar_->textViewContainer()->frame().x(), 48);  // the horizontal rule stays
        if (r.shown) {
            EXPECT_EQ(bar_->topMenuView()->mCollectionView()->numberOfItemsInSection(0), 3);
        }
    }
}

TEST_F(InputBarTest, MenuStripLaysOutChips) {
    auto strip = KLInputMenuView::initWithFrame({0, 0, 375, KLInputMenuView::kHeight});
    page_->view()->addSubview(strip);
    strip->configDataList({item(0, 0), item(1, 1), item(2, 2)});
    window_->layoutIfNeeded();
    auto grid = strip->mCollectionView();
    ASSERT_EQ(grid->numberOfItemsInSection(0), 3);
    auto first = *grid->frameForItem(ui::IndexPath::forItem(0, 0));
    auto second = *grid->frameForItem(ui::IndexPath::forItem(1, 0));
    auto third = *grid->frameForItem(ui::IndexPath::forItem(2, 0));
    // Chips start 10 points from the left and 7 from the top and are 26 high, with a 9-point gap
    // between neighbours: second.x equals first.x plus first.width plus 9.
    EXPECT_EQ(first.origin, (gfx::Point{10, 7}));
    EXPECT_EQ(first.height(), 26);
    EXPECT_EQ(second.x(), first.maxX() + 9);
    EXPECT_EQ(third.x(), second.maxX() + 9);
    // Two characters of title and the 41 points of icon and padding; the third chip is
    // measured from its three-character title although it shows the same text as the second.
    EXPECT_GT(first.width(), 41 + 12);
    EXPECT_EQ(first.width(), second.width());
    EXPECT_GT(third.width(), second.width());
    // A type-2 item with status 7 measures to the same width as the status-2 chip on screen.
    EXPECT_EQ(KLInputMenuView::chipSizeForItem(*item(2, 7)).width, third.width());

    // An empty list removes all the chips rather than keeping the previous three.
    strip->configDataList({});
    window_->layoutIfNeeded();
    EXPECT_EQ(grid->numberOfItemsInSection(0), 0);
    EXPECT_TRUE(grid->visibleCells().empty());
}

TEST_F(InputBarTest, ChipShowsIconAndTextByStatus) {
    struct Row {
        uint64_t type, status;
        const char* icon;
        const char* title;
        bool black;
    };
    // The type picks the icon family (0 gift, 1 traffic, 2 coupons); status 0 gives the unget icon
    // with light grey text, while statuses 1 and 5 both give the get icon with black text.
    const Row rows[] = {
        {2, 0, "icon_chat_input_menu_coupons_unget", "未领", false},
        {2, 1, "icon_chat_input_menu_coupons_get", "已领", true},
        {2, 5, "icon_chat_input_menu_coupons_get", "已领", true},
        {0, 0, "icon_chat_input_menu_gift_unget", "未领", false},
        {1, 1, "icon_chat_input_menu_traffic_get", "已领", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.icon);
        // Each row gets a fresh cell, so only the block after the loop exercises reuse.
        KLInputMenuCell cell({0, 0, 60, 26});
        cell.configCell(item(r.type, r.status));
        ASSERT_TRUE(cell.iconView()->image());
        EXPECT_EQ(cell.iconView()->image(), gfx::Image::named(r.icon));
        EXPECT_EQ(cell.titleLabel()->text(), r.title);
        EXPECT_EQ(cell.titleLabel()->textColor(), r.black ? UIColor::textBlackColor() : UIColor::textLightGrayColor());
    }
    // An unknown kind on a reused chip leaves it showing what it showed.
    KLInputMenuCell reused({0, 0, 60, 26});
    reused.configCell(item(2, 1));
    reused.configCell(item(3, 0));
    EXPECT_EQ(reused.iconView()->image(), gfx::Image::named("icon_chat_input_menu_coupons_get"));
    EXPECT_EQ(reused.titleLabel()->text(), "已领");
    EXPECT_EQ(reused.titleLabel()->textColor(), UIColor::textBlackColor());
}

TEST_F(InputBarTest, ItemTitleFollowsStatus) {
    // The title set here is never returned: statuses 0, 1 and 2 each give their own fixed text.
    auto i = item(0, 0);
    i->setTitle("anything");
    EXPECT_EQ(i->title(), "未领");
    i->setStatus(1);
    EXPECT_EQ(i->title(), "已领");
    i->setStatus(2);
    EXPECT_EQ(i->title(), "已核销");
}

}  // namespace
