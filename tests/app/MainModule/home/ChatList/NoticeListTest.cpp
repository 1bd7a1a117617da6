// The notice list page: paging with the load-more footer, time pills, live notices, cards
// by template and routes.
#include <gtest/gtest.h>

#include "KLChatListDBHelper.h"
#include "KLMessageListController.h"
#include "KLScreenMetrics.h"
#include "UIColor+Theme.h"
#include "KLMessageTemplate6Cell.h"
#include "KLMessageUnsupportedCell.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLPageRegistry.h"
#include "app/common/ShellTestSupport.h"
#include "KLChatListController.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace {

// Helpers store notices in the local database, open the list page inside a navigation and tab
// controller, and post notices the way the message center does.
class NoticeListTest : public shelltest::ShellServiceTest {
protected:
    // Category is stored as the message type; the title is "Notice " plus the id, and the template
    // id defaults to "1".
    static std::shared_ptr<KLNoticeMessageItem> notice(int64_t id, int32_t category, double time,
                                                       const std::string& tpl = "1") {
        auto n = std::make_shared<KLNoticeMessageItem>();
        n->setMessageId(id);
        n->setMsgType(category);
        n->setTime(time);
        n->setTplId(tpl);
        n->setTitle(std::string("Notice ") + std::to_string(id));
        return n;
    }
    // Ids run firstId upward with times 10000, 11000, … so a higher id is always newer. An ASSERT
    // inside this void helper returns only from the helper.
    static void store(int count, int32_t category, int64_t firstId = 1) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(KLNoticeMessageDBHelper::insertMessage(notice(firstId + i, category, 10000 + 1000.0 * i)));
    }
    // The group's id is the category and its nickname becomes the page title. nav_ is kept so
    // tests can read the navigation bar and stack.
    std::shared_ptr<KLMessageListController> showList(int32_t category) {
        auto group = std::make_shared<KLChatListItem>();
        group->setGroupId(category);
        group->setCategoryType(KLChatListCategoryNotice);
        group->setNickname(std::string("System"));
        auto page = KLMessageListController::initWithMessageGroup(group);
        nav_ = std::make_shared<ui::NavigationController>(page);
        // The router resolves routes under the signed-in tab root.
        auto tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({nav_});
        showWindow(tabs);
        settle();
        window_->layoutIfNeeded();
        return page;
    }
    // Posts the notice as the notification's object, as a live arrival would.
    static void post(const std::shared_ptr<KLNoticeMessageItem>& n) {
        fnd::NotificationCenter::defaultCenter().post("KLMessageCenterDidReceivedNoticeMessageNoti", n);
    }
    std::shared_ptr<ui::NavigationController> nav_;
};

// With 20 stored the first page is full, so the footer shows. Loading more returns nothing, which
// hides the footer and ends its refresh.
TEST_F(NoticeListTest, TwentyStoredShowTheFooterAndAnEmptyNextPageHidesIt) {
    store(20, 3);
    auto page = showList(3);
    EXPECT_EQ(page->title(), "System");
    EXPECT_EQ(nav_->navigationBar()->look().titleTextAttributes.color, std::optional(UIColor::textBlackColor()));
    EXPECT_EQ(nav_->navigationBar()->look().barTintColor, std::optional(gfx::Color::white()));
    ASSERT_EQ(page->messageItems().size(), 20u);
    EXPECT_EQ(page->messageItems()[0]->messageId(), 20);  // newest first
    ASSERT_TRUE(page->footer());
    EXPECT_FALSE(page->footer()->isHidden());
    EXPECT_EQ(page->tableView()->tableFooterView(), page->footer());
    page->refreshMoreMessageList();
    EXPECT_EQ(page->messageItems().size(), 20u);
    EXPECT_TRUE(page->footer()->isHidden());
    EXPECT_FALSE(page->footer()->isRefreshing());
}

// 25 stored leave 5 for the second page after the first 20.
TEST_F(NoticeListTest, LiveInsertsCountTowardsTheNextPage) {
    store(25, 3);
    auto page = showList(3);
    EXPECT_EQ(page->dbOffset(), 20);
    // Stored and announced while the list is open: the next page must neither repeat nor skip.
    auto fresh = notice(100, 3, 99999);
    ASSERT_TRUE(KLNoticeMessageDBHelper::insertMessage(fresh));
    post(fresh);
    // The live insert moves the offset from 20 to 21, so the next query starts past the 21 rows
    // now above it. It returns ids 5 down to 1, and the list reaches 26.
    EXPECT_EQ(page->dbOffset(), 21);
    EXPECT_EQ(page->messageItems()[0], fresh);
    page->refreshMoreMessageList();
    ASSERT_EQ(page->messageItems().size(), 26u);
    EXPECT_EQ(page->messageItems().back()->messageId(), 1);
    // Five rows is less than a page, so the footer hides.
    EXPECT_TRUE(page->footer()->isHidden());

    // Another category changes nothing.
    post(notice(101, 4, 99999));
    EXPECT_EQ(page->messageItems().size(), 26u);
    // Still 26, equal to the rows loaded; the category-4 notice neither joins the list nor moves
    // the offset.
    EXPECT_EQ(page->dbOffset(), 26);
}

TEST_F(NoticeListTest, TimePillsAt300Versus301Seconds) {
    // A page with no group that is never shown; only the returned items' flags are read.
    auto page = KLMessageListController::initWithMessageGroup(nullptr);
    auto flagged = page->configTimeStatusWithNewList(
        {notice(4, 0, 10000), notice(3, 0, 9700), notice(2, 0, 9699), notice(1, 0, 9398)});
    std::vector<bool> shown;
    for (auto& n : flagged) shown.push_back(n->timeDisplayStatus());
    // 10000 shows (first); 9700 is 300 s from it: none; 9699 is 301 s: shows; 9398 is 301 s
    // from the new anchor 9699: shows.
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, true}));
}

TEST_F(NoticeListTest, NewNoticeAwayFromTheTopBringsTheStripAndATapScrollsUp) {
    store(20, 3);
    auto page = showList(3);
    auto table = page->tableView();
    // 250 points down, the list is away from the top, so it must not jump to a new notice.
    table->setContentOffset({0, 250});
    EXPECT_FALSE(page->shouldScrollToTop());
    // Away from the top, the strip shows and the offset stays at 250.
    post(notice(200, 3, 99999));
    EXPECT_TRUE(page->isMessageTipVisible());
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 250);
    // Moves the virtual clock 0.6 s before the strip's frame is measured.
    advance(0.6);
    window_->layoutIfNeeded();
    // Below the navigation bar (the page's safe area ends there).
    EXPECT_DOUBLE_EQ(page->messageTipView()->frame().maxY(), KLStatusBarHeight() + 44 + 46);
    EXPECT_DOUBLE_EQ(table->frame().y(), KLStatusBarHeight() + 44);
    // Tapping the strip scrolls row 0 to the top, and the strip is hidden once the clock moves 1 s
    // on.
    page->tipClickHandle();
    advance(1);
    EXPECT_FALSE(page->isMessageTipVisible());
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->contentOffsetForRow(ui::IndexPath::forRow(0, 0),
                                                                          ui::TableViewScrollPosition::Top).y);

    // Near the top: the list goes to the new notice, no strip.
    post(notice(201, 3, 100000));
    advance(1);
    EXPECT_FALSE(page->isMessageTipVisible());
    EXPECT_EQ(page->messageItems()[0]->messageId(), 201);
}

TEST_F(NoticeListTest, CardsByTemplateAndRoutes) {
    // Registers page names so a link naming KLChatListController resolves to that controller.
    KLRegisterAppPages();
    // Times 100, 200 and 300 put card8 (template "8") at row 0, newest first. So row 0 is the one
    // expected as a KLMessageTemplate6Cell, and the template "7" and "6" rows fall to the
    // unsupported cell.
    auto card8 = notice(3, 5, 300, "8");
    card8->setTplLinkList(fnd::Json::array({fnd::Json{{"page", "KLChatListController"}}}));
    card8->setLinkParamer(fnd::Json{{"page", "KLChatListController"}});
    ASSERT_TRUE(KLNoticeMessageDBHelper::insertMessage(notice(1, 5, 100, "6")));
    ASSERT_TRUE(KLNoticeMessageDBHelper::insertMessage(notice(2, 5, 200, "7")));
    ASSERT_TRUE(KLNoticeMessageDBHelper::insertMessage(card8));
    auto page = showList(5);
    auto table = page->tableView();
    auto row = [&](int64_t r) { return page->cellForRow(*table, ui::IndexPath::forRow(r, 0)); };
    auto c6 = std::dynamic_pointer_cast<KLMessageTemplate6Cell>(row(0));
    ASSERT_TRUE(c6);
    for (int64_t r : {1, 2}) {
        auto plain = std::dynamic_pointer_cast<KLMessageUnsupportedCell>(row(r));
        ASSERT_TRUE(plain) << "an unknown template shows as a card of its own";
        EXPECT_EQ(plain->reuseIdentifier(), "unBuildCellId");
        EXPECT_EQ(plain->messageLabel()->text(), "暂不支持的消息类型，请更新后查看！");
    }
    // Row 9 lies past the three stored rows and must not come back as the unsupported card.
    EXPECT_FALSE(page->cellForRow(*table, ui::IndexPath::forRow(9, 0))->reuseIdentifier() == "unBuildCellId");

    ASSERT_TRUE(c6->tapLinkListViewBlock());
    // Index 5 is past card8's one-entry link list, so nothing is pushed.
    c6->tapLinkListViewBlock()(page->messageItems()[0], 5);  // out of range: nothing
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    // Index 0 follows that entry's page and pushes a chat list controller.
    c6->tapLinkListViewBlock()(page->messageItems()[0], 0);
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<KLChatListController>(nav_->topViewController()));
    nav_->popViewController(false);
    settle();
    // A tap on the card follows its own route; an unsupported row too.
    page->didSelectRow(*table, ui::IndexPath::forRow(0, 0));
    settle();
    EXPECT_EQ(nav_->viewControllers().size(), 2u);
}

// Ids 40, 41 and 42 are stored; the chat list row starts with 3 unread.
TEST_F(NoticeListTest, OpeningReportsArrivalUpToTheHighestStoredNotice) {
    store(3, 7, 40);
    auto row = std::make_shared<KLChatListItem>();
    row->setGroupId(7);
    row->setCategoryType(KLChatListCategoryNotice);
    row->setUnReadCount(3);
    ASSERT_TRUE(KLChatListDBHelper::insertOrUpdateChatListItem(row));
    msgtest::NotificationRecorder notes;
    notes.observe({"KLMessageCenterDidMessageReadNotification"});
    showList(7);
    // Opening clears the row's unread count and posts exactly one read notification.
    EXPECT_EQ(KLChatListDBHelper::selectNoticeItemWithType(7)->unReadCount(), 0);
    EXPECT_EQ(notes.names().size(), 1u);
    // The report is sent asynchronously, so the test polls under the virtual clock; the highest
    // stored id, 42, is the one reported.
    ASSERT_TRUE(runUntilWithClock([&] { return handlers->arrivedUpTo(msgtest::kUid, 2, 7).has_value(); }));
    EXPECT_EQ(handlers->arrivedUpTo(msgtest::kUid, 2, 7), std::optional<int64_t>(42));
}

}  // namespace
