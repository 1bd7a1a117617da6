// The conversation list page on the virtual clock, against the local service.
#include <gtest/gtest.h>

#include <thread>

#include "KLBigTitleNavigationView.h"
#include "KLChatListCell.h"
#include "KLScreenMetrics.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "KLControllerPushHelper.h"
#include "KLMessageDBHelper.h"
#include "kits/KLLocalizedHelper.h"
#include "KLMessageListController.h"
#include "KLNetworkReachabilityManager.h"
#include "KLNoNetworkTipView.h"
#include "KLPageRegistry.h"
#include "UIView+KLPlaceholderView.h"
#include "app/common/ShellTestSupport.h"
#include "service/SendHandlers.h"
#include "ui/NavigationController.h"
#include "ui/ScrollDriver.h"
#include "ui/TouchDriver.h"

namespace {

using H = KLChatListDBHelper;

// SetUp reports WiFi, so the no-network banner stays hidden unless a test changes reachability.
class ChatListControllerTest : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        KLNetworkReachabilityManager::sharedNetManager().setNetworkStatus(KLNetworkStatusWiFi);
    }
    // Inserts the row into the chat list store and fails the test if the insert fails. The pinned
    // flag is stored through setSort, and the nickname is derived from the group id.
    static std::shared_ptr<KLChatListItem> row(int64_t groupId, KLChatListCategoryType category, int64_t contactId,
                                               int32_t unread = 0, bool mark = false, bool pinned = false,
                                               int64_t time = 1000) {
        auto r = std::make_shared<KLChatListItem>();
        r->setGroupId(groupId);
        r->setCategoryType(category);
        r->setContactId(contactId);
        r->setNickname(std::string("Row ") + std::to_string(groupId));
        r->setUnReadCount(unread);
        r->setMarkUnRead(mark);
        r->setSort(pinned);
        r->setLastMsgTime(time);
        r->setContent(std::string("hi"));
        EXPECT_TRUE(H::insertOrUpdateChatListItem(r));
        return r;
    }
    // The list is placed inside a navigation controller so that selecting a row can push a page,
    // which the routes test checks.
    std::shared_ptr<KLChatListController> showList() {
        auto list = std::make_shared<KLChatListController>();
        nav_ = std::make_shared<ui::NavigationController>(list);
        showWindow(nav_);
        settle();
        window_->layoutIfNeeded();
        return list;
    }
    // Looks up a row of section 0, the only section these tests use.
    static std::shared_ptr<KLChatListCell> cellAt(KLChatListController& list, int64_t row) {
        return std::dynamic_pointer_cast<KLChatListCell>(list.listTableView()->cellForRow(ui::IndexPath::forRow(row, 0)));
    }
    // Reveals the swipe buttons first, because revealedButtons is read after the reveal. Widths
    // are gathered only when a vector is passed in.
    static std::vector<std::string> buttonTitles(KLChatListCell& cell, std::vector<double>* widths = nullptr) {
        ui::drive::revealSwipe(cell);
        std::vector<std::string> out;
        for (auto& b : cell.revealedButtons()) {
            out.push_back(b->title());
            if (widths) widths->push_back(b->buttonWidth());
        }
        return out;
    }
    static void postAll(const char* name, int times) {
        for (int i = 0; i < times; ++i) fnd::NotificationCenter::defaultCenter().post(name);
    }
    std::shared_ptr<ui::NavigationController> nav_;
};

// Checks that an empty store shows the placeholder, and that one stored row plus initData removes
// it and gives one table row. The title bar is the status bar height plus 44 tall.
TEST_F(ChatListControllerTest, EmptyStoreShowsThePlaceholder) {
    auto list = showList();
    auto placeholder = yf_placeholderContainer(*list->listTableView());
    ASSERT_TRUE(placeholder);
    row(5, KLChatListCategoryChat, 50);
    list->initData();
    EXPECT_FALSE(yf_placeholderContainer(*list->listTableView()));
    EXPECT_EQ(list->listTableView()->numberOfRowsInSection(0), 1);
    EXPECT_DOUBLE_EQ(list->titleNavView()->frame().height(), KLStatusBarHeight() + 44);
    EXPECT_EQ(list->titleNavView()->bigTitleLabel()->text(), "消息");
}

// Ten notifications posted over 0.1 s cause no reload at 0.199 s and one reload per live page at
// 0.2 s. A further second adds nothing. Then, for a reload whose window closes during scrolling,
// the reload is held until after scrolling stops.
TEST_F(ChatListControllerTest, ReloadsCoalescePerPageAndWaitForScrolling) {
    for (int i = 1; i <= 20; ++i) row(i, KLChatListCategoryChat, 100 + i, 0, false, false, 1000 + i);
    auto list = showList();
    auto other = std::make_shared<KLChatListController>();
    other->view();  // loads: a second live page
    const int first = list->loadCount(), second = other->loadCount();

    postAll("KLMessageCenterDidReceivedMessageNoti", 5);
    advance(0.1);
    postAll("DVNotificationRevokeMessage", 5);
    advance(0.099);
    EXPECT_EQ(list->loadCount(), first);
    advance(0.001);
    EXPECT_EQ(list->loadCount(), first + 1);
    EXPECT_EQ(other->loadCount(), second + 1);  // each page has its own window
    advance(1);
    EXPECT_EQ(list->loadCount(), first + 1);

    // During scrolling: postponed to 0.2 s after the last scroll event (0.1 s to see the
    // end, 0.1 s more).
    fnd::NotificationCenter::defaultCenter().post("KLMessageCenterUpdateChatlistDataNoti");
    // Seven scroll calls 0.05 s apart cover 0.3 s, so the 0.2 s reload window closes while the
    // table is still scrolling.
    for (int i = 0; i <= 6; ++i) {
        list->scrollViewDidScroll(*list->listTableView());
        if (i < 6) advance(0.05);
    }
    EXPECT_TRUE(list->delayTableUpdateAfterScrolling());  // the window ended while scrolling
    EXPECT_EQ(list->loadCount(), first + 1);
    advance(0.1);
    EXPECT_FALSE(list->isTableScrolling());
    // Scrolling ended 0.1 s after the last event. At 0.198 s after it nothing has loaded yet; the
    // reload lands by 0.201 s.
    advance(0.098);
    EXPECT_EQ(list->loadCount(), first + 1);
    advance(0.003);
    EXPECT_EQ(list->loadCount(), first + 2);
}

// Ten reload requests made off the main thread become one reload once the main loop is drained and
// the 0.25 s window passes.
TEST_F(ChatListControllerTest, ReloadRequestsFromAnotherThreadJoinTheMainWindow) {
    auto list = showList();
    const int before = list->loadCount();
    std::thread other([&] {
        for (int i = 0; i < 10; ++i) list->delayUpdateTable();
    });
    other.join();
    fnd::RunLoop::main().drain();
    advance(0.25);
    EXPECT_EQ(list->loadCount(), before + 1);
}

// Moving the badge 20 and then 21 points starts a drag, and a reload requested during the drag is
// held past its window. Releasing close to the start counts as a cancel, which reloads at once
// without advancing the clock.
TEST_F(ChatListControllerTest, BubbleDragPostponesAndACancelReloadsAtOnce) {
    row(1, KLChatListCategoryChat, 11, 3);
    auto list = showList();
    auto cell = cellAt(*list, 0);
    const int before = list->loadCount();
    const gfx::Point c = ui::drive::centerOf(*cell->bombButton());
    ui::drive::touchDown(c);
    ui::drive::touchMove({c.x - 20, c.y});
    ui::drive::touchMove({c.x - 21, c.y});
    EXPECT_TRUE(list->isDragging());
    list->delayUpdateTable();
    advance(0.3);
    EXPECT_EQ(list->loadCount(), before);
    ui::drive::touchUp({c.x - 22, c.y});  // within eight radii: a cancel
    EXPECT_FALSE(list->isDragging());
    EXPECT_EQ(list->loadCount(), before + 1);
}

// The list shows the pinned notice (group 2) first and the rest by newest time, so the case order
// is 2, 1, 3, 4, 5. Notice rows get two buttons and chat rows get three. The middle button of a
// chat row reads one way for a read row and another for a marked or unread row, and pinned rows
// get a different pin title.
TEST_F(ChatListControllerTest, SwipeButtonTable) {
    row(1, KLChatListCategoryNotice, 0, 2, false, false, 4000);       // notice, not pinned
    row(2, KLChatListCategoryNotice, 0, 0, false, true, 3000);        // notice, pinned
    row(3, KLChatListCategoryChat, 33, 0, false, false, 2000);        // read conversation
    row(4, KLChatListCategoryChat, 44, 0, true, false, 1000);         // marked
    row(5, KLChatListCategoryChat, 55, 4, false, false, 900);         // unread
    auto list = showList();
    struct Case { int64_t groupId; std::vector<std::string> titles; std::vector<double> widths; };
    const Case cases[] = {
        {2, {"删除", "取消置顶"}, {66, 103}},
        {1, {"删除", "置顶"}, {66, 66}},
        {3, {"删除", "标为未读", "置顶"}, {66, 103, 66}},
        {4, {"删除", "回复:好的", "置顶"}, {66, 103, 66}},
        {5, {"删除", "回复:好的", "置顶"}, {66, 103, 66}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].groupId);
        auto cell = cellAt(*list, static_cast<int64_t>(i));
        ASSERT_EQ(list->dataList()[i]->groupId(), cases[i].groupId);
        std::vector<double> widths;
        EXPECT_EQ(buttonTitles(*cell, &widths), cases[i].titles);
        EXPECT_EQ(widths, cases[i].widths);
        EXPECT_EQ(cell->revealedTransition(), ui::SwipeTransition::Static);
        // Buttons from the right edge leftwards, each as wide as it asks.
        EXPECT_DOUBLE_EQ(cell->revealedButtons()[0]->frame().maxX(), cell->bounds().width());
        cell->hideSwipe(false);
    }
}

// Both rows share group id 9. The chat row is newer, so it sits at index 0, and button 0 deletes
// only that row. The notice row left behind is then pinned through button 1, which changes that
// button's title.
TEST_F(ChatListControllerTest, DeleteLeavesTheNoticeRowOfTheSameId) {
    row(9, KLChatListCategoryChat, 90, 0, false, false, 2000);
    row(9, KLChatListCategoryNotice, 0, 0, false, false, 1000);
    auto list = showList();
    ASSERT_EQ(list->dataList().size(), 2u);
    auto cell = cellAt(*list, 0);
    buttonTitles(*cell);
    ASSERT_TRUE(ui::drive::tapSwipeButton(*cell, 0));
    ASSERT_EQ(list->dataList().size(), 1u);
    EXPECT_EQ(list->dataList()[0]->categoryType(), KLChatListCategoryNotice);
    EXPECT_EQ(list->dataList()[0]->groupId(), 9);

    // Pinning goes through the pin button and flips its title.
    cell = cellAt(*list, 0);
    buttonTitles(*cell);
    ASSERT_TRUE(ui::drive::tapSwipeButton(*cell, 1));
    EXPECT_TRUE(list->dataList()[0]->sort());
    EXPECT_EQ(buttonTitles(*cellAt(*list, 0)), (std::vector<std::string>{"删除", "取消置顶"}));
}

// Tapping the middle button of a read conversation sets the mark, posts only the unread-count
// notification and shows a badge of 1. The same button then becomes a quick reply. Tapping it
// posts the read and count notifications in that order, clears the mark and the count, and stores
// the reply as the content. On the virtual clock it then sends the reply and reports message 5001
// as read.
TEST_F(ChatListControllerTest, MarkUnreadThenQuickReplySendsAndClears) {
    svc::registerSendHandlers(*service);
    row(msgtest::kPeer, KLChatListCategoryChat, msgtest::kPeer);
    auto received = storedReceived(msgtest::kPeer, "g-in-1", 5001);
    auto r = H::selectChatListItemWithContactId(msgtest::kPeer);
    r->setMsgid(5001);
    r->setGuid(std::string("g-in-1"));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(r));
    msgtest::NotificationRecorder notes;
    notes.observe({"KLMessageCenterDidMessageReadNotification", "KLMessageCenterUpdateUnReadCountNoti"});
    auto list = showList();

    auto cell = cellAt(*list, 0);
    ASSERT_EQ(buttonTitles(*cell)[1], "标为未读");
    ASSERT_TRUE(ui::drive::tapSwipeButton(*cell, 1));
    EXPECT_TRUE(chatRow(msgtest::kPeer)->markUnRead());
    EXPECT_EQ(notes.names(), (std::vector<std::string>{"KLMessageCenterUpdateUnReadCountNoti"}));
    EXPECT_EQ(cellAt(*list, 0)->bombButton()->bagdeNumLabel()->text(), "1");
    notes.clear();

    cell = cellAt(*list, 0);
    ASSERT_EQ(buttonTitles(*cell)[1], "回复:好的");
    ASSERT_TRUE(ui::drive::tapSwipeButton(*cell, 1));
    EXPECT_EQ(notes.names(), (std::vector<std::string>{"KLMessageCenterDidMessageReadNotification",
                                                       "KLMessageCenterUpdateUnReadCountNoti"}));
    auto after = chatRow(msgtest::kPeer);
    EXPECT_FALSE(after->markUnRead());
    EXPECT_EQ(after->unReadCount(), 0);
    EXPECT_EQ(after->content(), std::optional<std::string>("好的"));
    ASSERT_TRUE(runUntilWithClock([&] {
        bool sent = false;
        for (auto& req : service->requests())
            if (req.interface == "customer.visitor.msg.send" && req.data.find("好的") != std::string::npos) sent = true;
        return sent && !handlers->readIds(msgtest::kUid).empty();
    }));
    EXPECT_EQ(handlers->readIds(msgtest::kUid), (std::vector<int64_t>{5001}));
}

// A reload requested during a badge drag stays owed when the badge is dismissed. Only the next end
// of scrolling delivers it, 0.2 s after the last scroll event, after which the flag clears and the
// row's stored unread count is 0.
TEST_F(ChatListControllerTest, ADismissalDuringTheDragLeavesThePostponedReloadForTheNextScrollEnd) {
    row(1, KLChatListCategoryChat, 11, 3);
    auto list = showList();
    auto cell = cellAt(*list, 0);
    const gfx::Point c = ui::drive::centerOf(*cell->bombButton());
    ui::drive::touchDown(c);
    ui::drive::touchMove({c.x - 20, c.y});
    ui::drive::touchMove({c.x - 21, c.y});
    ASSERT_TRUE(list->isDragging());
    const int before = list->loadCount();
    list->delayUpdateTable();
    advance(0.3);
    EXPECT_EQ(list->loadCount(), before);
    EXPECT_TRUE(list->delayTableUpdateAfterScrolling());

    ui::drive::touchMove({c.x - 150, c.y + 40});
    ui::drive::touchUp({c.x - 150, c.y + 40});  // beyond eight radii: dismissed
    EXPECT_FALSE(list->isDragging());
    EXPECT_TRUE(cell->bombButton()->isHidden());
    advance(0.3);
    EXPECT_EQ(list->loadCount(), before);  // the dismissal itself reloads nothing
    const int afterDismissal = list->loadCount();
    EXPECT_TRUE(list->delayTableUpdateAfterScrolling());  // still owed

    list->scrollViewDidScroll(*list->listTableView());
    advance(0.1);
    EXPECT_FALSE(list->isTableScrolling());
    EXPECT_EQ(list->loadCount(), afterDismissal);
    advance(0.101);
    EXPECT_EQ(list->loadCount(), afterDismissal + 1);
    EXPECT_FALSE(list->delayTableUpdateAfterScrolling());
    EXPECT_EQ(chatRow(1)->unReadCount(), 0);
}

// Dismissing the badge on a row whose latest message is a voice message zeroes the stored unread
// count. Even after 5 s, no read id reaches the service and the stored voice message stays unread.
TEST_F(ChatListControllerTest, BubbleDraggedOffAVoiceConversationLeavesItUnplayed) {
    row(msgtest::kPeer, KLChatListCategoryChat, msgtest::kPeer, 2);
    storedReceived(msgtest::kPeer, "g-voice", 6001, KLMessageTypeVoice);
    auto r = H::selectChatListItemWithContactId(msgtest::kPeer);
    r->setMsgid(6001);
    r->setGuid(std::string("g-voice"));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(r));
    auto list = showList();
    auto cell = cellAt(*list, 0);
    ASSERT_FALSE(cell->bombButton()->isHidden());
    const gfx::Point c = ui::drive::centerOf(*cell->bombButton());
    ui::drive::touchDown(c);
    ui::drive::touchMove({c.x - 20, c.y});
    ui::drive::touchMove({c.x - 150, c.y + 40});
    ui::drive::touchUp({c.x - 150, c.y + 40});
    EXPECT_TRUE(cell->bombButton()->isHidden());
    EXPECT_EQ(chatRow(msgtest::kPeer)->unReadCount(), 0);
    advance(5);
    EXPECT_TRUE(handlers->readIds(msgtest::kUid).empty());
    EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(std::string("g-voice"))->isRead());
}

// The English and Thai texts are longer than the banner is wide: they show whole on two
// lines inside it; the Chinese text keeps its one line.
TEST_F(ChatListControllerTest, TheBannersTextShowsWholeInEveryLanguage) {
    // Language types 0, 1 and 2 each get a fresh list with the banner forced on. The label must
    // not be truncated and must fit its own height within 1 point. It must also stay inside the
    // banner and end at least 15 points from the banner's right edge, allowing 0.5. Only type 0 is
    // held to a single line.
    for (int64_t type : {0, 1, 2}) {
        KLLocalizedHelper::shared().setCurrentLanguageTypeCallback(type, nullptr);
        auto list = showList();
        list->displayNoNetworkHeader();
        ASSERT_TRUE(list->tipView()) << type;
        list->view()->layoutIfNeeded();
        auto label = list->tipView()->tipLabel();
        EXPECT_FALSE(label->layoutInBounds().isTruncated()) << type;
        EXPECT_LE(label->layoutInBounds().size().height, label->bounds().height() + 1) << type;
        EXPECT_GE(label->frame().y(), 0.0) << type;
        EXPECT_LE(label->frame().maxY(), list->tipView()->bounds().height()) << type;
        EXPECT_LE(label->frame().maxX(), list->tipView()->bounds().width() - 15 + 0.5) << type;
        if (type == 0) EXPECT_EQ(label->layoutInBounds().lines().size(), 1u);
    }
    // Language type 0 is restored so later tests see its texts.
    KLLocalizedHelper::shared().setCurrentLanguageTypeCallback(0, nullptr);
}

// The banner appears when reachability reports no network. The IM client's enable notification
// hides it even while reachability still reports none, and its disable notification brings it
// back. A WiFi report hides it again.
TEST_F(ChatListControllerTest, BannerFollowsReachabilityAndTheIMClient) {
    auto list = showList();
    EXPECT_FALSE(list->tipView());
    auto& center = fnd::NotificationCenter::defaultCenter();
    KLNetworkReachabilityManager::sharedNetManager().setNetworkStatus(KLNetworkStatusNone);
    center.post(KLNetworkingReachabilityDidChangeNotification);
    ASSERT_TRUE(list->tipView());
    list->view()->layoutIfNeeded();
    // Below the title bar, with the list moved down under it.
    const gfx::Rect title = list->titleNavView()->frame();
    // The banner is inset 15 points, sits 6 points below the title bar, and is 345 by 44.
    EXPECT_EQ(list->tipView()->frame(), (gfx::Rect{15, title.maxY() + 6.0, 345.0, 44}));
    EXPECT_GE(list->listTableView()->frame().y(), list->tipView()->frame().maxY());
    center.post("KLIMClientNetworkEnableNotification");
    EXPECT_FALSE(list->tipView());
    list->view()->layoutIfNeeded();
    EXPECT_EQ(list->listTableView()->frame().y(), title.maxY());
    center.post("KLIMClientNetworkDisableNotification");
    EXPECT_TRUE(list->tipView());
    KLNetworkReachabilityManager::sharedNetManager().setNetworkStatus(KLNetworkStatusWiFi);
    center.post(KLNetworkingReachabilityDidChangeNotification);
    EXPECT_FALSE(list->tipView());
}

// The registry builds both pages by name, and a notices page built that way has group 0. Selecting
// the stored notice row pushes a notices page for group 3. Selecting row 7, past the end of the
// one-row list, pushes nothing.
TEST_F(ChatListControllerTest, RoutesOpenTheListAndRowsOpenTheirPages) {
    KLRegisterAppPages();
    EXPECT_TRUE(std::dynamic_pointer_cast<KLChatListController>(KLPageRegistry::makePage("KLChatListController")));
    auto plain = std::dynamic_pointer_cast<KLMessageListController>(KLPageRegistry::makePage("KLMessageListController"));
    ASSERT_TRUE(plain);
    plain->view();
    EXPECT_EQ(plain->title(), "消息通知");
    EXPECT_EQ(plain->groupItem()->groupId(), 0);

    row(3, KLChatListCategoryNotice, 0, 0, false, false, 2000);
    auto list = showList();
    list->didSelectRow(*list->listTableView(), ui::IndexPath::forRow(0, 0));
    settle();
    auto notices = std::dynamic_pointer_cast<KLMessageListController>(nav_->topViewController());
    ASSERT_TRUE(notices);
    EXPECT_EQ(notices->groupItem()->groupId(), 3);
    list->didSelectRow(*list->listTableView(), ui::IndexPath::forRow(7, 0));  // stale: nothing
}

}  // namespace
