// The conversation list and the notice list of a signed-in interpreter, from a store
// seeded for each scene: pinned, draft, failed, sending, "99+", marked and notice rows; a
// revealed swipe; the no-network banner; the unread bubble stretched and snapped loose;
// the list as a route opens it, over another page, with its back button;
// the notice list with cards and the new-notices strip.
#include <cstdlib>
#include <memory>
#include <string>

#include "AppGallery.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListCell.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "KLDatabaseManager.h"
#include "KLMessageListController.h"
#include "KLNavigationController.h"
#include "KLNoticeMessageDBHelper.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/TouchDriver.h"

using appgallery::SceneContext;

namespace {

// A signed-in interpreter with an empty per-user store (in the scene's own home).
void freshStore() {
    // The user database is closed before the account changes, then every chat-list row and every
    // notice is deleted, so each scene starts with uid 9001 and an empty list.
    KLDatabaseManager::closeUserTableDatabase();
    auto account = std::make_shared<KLAccount>();
    account->setUid(9001);
    KLAccountManager::sharedAccountManager().setAccount(account);
    // selectChatList may return nothing; then there are no rows to delete.
    if (auto rows = KLChatListDBHelper::selectChatList())
        for (auto& r : *rows) KLChatListDBHelper::deleteChatListItemWithGroupIdCategoryType(r);
    KLNoticeMessageDBHelper::deleteAllMessages();
}

void addRow(int64_t groupId, KLChatListCategoryType category, const std::string& name, const std::string& content,
            int64_t minutesAgo, int32_t unread = 0, bool mark = false, bool pinned = false,
            KLMessageStatus status = KLMessageStatusSent, bool draft = false, const std::string& community = "") {
    auto r = std::make_shared<KLChatListItem>();
    r->setGroupId(groupId);
    r->setCategoryType(category);
    // Notice rows get contact id 0; chat rows get groupId + 1000, e.g. group 3 gives 1003.
    r->setContactId(category == KLChatListCategoryNotice ? 0 : groupId + 1000);
    r->setNickname(name);
    if (!community.empty()) r->setCommunity(community);
    r->setContent(content);
    // Minutes become seconds before now: 45 minutes ago is 2700 seconds earlier.
    r->setLastMsgTime(static_cast<int64_t>(fnd::Clock::now()) - minutesAgo * 60);
    r->setUnReadCount(unread);
    r->setMarkUnRead(mark);
    // The pinned flag is what is stored as the sort value.
    r->setSort(pinned);
    r->setMsgStatus(status);
    if (draft) r->setRemindState(KLChatUserRemindStateDraft);
    KLChatListDBHelper::insertOrUpdateChatListItem(r);
}

// Nine rows: groups 1 and 2 pinned, 3 with 128 unread, 4 a draft, 5 failed, 6 sending, 7 and 8
// marked unread, and 9 from 3000 minutes (50 hours) ago.
void seedConversations() {
    freshStore();
    addRow(1, KLChatListCategoryNotice, "系统通知", "您的账户已完成实名认证", 3, 2, false, true);
    addRow(2, KLChatListCategoryChat, "王小明", "Can we start the call at three?", 5, 0, false, true, KLMessageStatusSent,
           false, "ACME 贸易");
    addRow(3, KLChatListCategoryChat, "Somchai", "ขอบคุณมากครับ", 12, 128);
    addRow(4, KLChatListCategoryChat, "李华", "我明天上午再联系您", 30, 0, false, false, KLMessageStatusSent, true);
    addRow(5, KLChatListCategoryChat, "Emily Carter", "Please check the contract", 45, 0, false, false,
           KLMessageStatusFailed);
    addRow(6, KLChatListCategoryChat, "陈静", "好的，稍等", 60, 0, false, false, KLMessageStatusSending);
    addRow(7, KLChatListCategoryChat, "Nattaya", "See you soon", 180, 0, true);
    addRow(8, KLChatListCategoryNotice, "订单消息", "新的翻译订单等待确认", 600, 0, true);
    addRow(9, KLChatListCategoryChat, "张伟", "收到，谢谢", 3000, 3);
}

std::shared_ptr<KLChatListController> showList(SceneContext& ctx) {
    seedConversations();
    auto list = std::make_shared<KLChatListController>();
    ctx.setRoot(std::make_shared<KLNavigationController>(list));
    fnd::RunLoop::main().drain();
    // Hidden after the first drain, so the list shows no no-network header whatever the network
    // state.
    list->hideNoNetworkHeader();
    ctx.window->layoutIfNeeded();
    return list;
}

std::shared_ptr<KLChatListCell> cellAt(KLChatListController& list, int64_t row) {
    // Section 0 only; null when the row's cell is not a KLChatListCell or none is returned.
    return std::dynamic_pointer_cast<KLChatListCell>(list.listTableView()->cellForRow(ui::IndexPath::forRow(row, 0)));
}

// Holds the unread bubble of the row showing 99+ dragged by `dx`, `dy`, finger down.
void dragBubble(SceneContext& ctx, double dx, double dy) {
    auto list = showList(ctx);
    // Row index 2 is the one taken as the row showing 99+; without a cell nothing is touched.
    auto cell = cellAt(*list, 2);
    if (!cell) return;
    const gfx::Point c = ui::drive::centerOf(*cell->bombButton());
    ui::drive::touchDown(c);
    // A short first move starts the drag before the jump to the target offset. The finger is never
    // lifted, so the scene is captured mid-drag.
    ui::drive::touchMove({c.x - 12, c.y + 4});
    ui::drive::touchMove({c.x + dx, c.y + dy});
}

APP_GALLERY_SCENE("chat-list", [](SceneContext& ctx) { showList(ctx); });

// As a notification's route opens it: pushed over the page on screen.
APP_GALLERY_SCENE("chat-list-pushed", [](SceneContext& ctx) {
    seedConversations();
    // The list is pushed without animation over a plain page, so the navigation bar has something
    // to go back to.
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    ctx.setRoot(nav);
    auto list = std::make_shared<KLChatListController>();
    nav->pushViewController(list, false);
    fnd::RunLoop::main().drain();
    list->hideNoNetworkHeader();
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("chat-list-swipe", [](SceneContext& ctx) {
    auto list = showList(ctx);
    // Rows 3 and 0 are revealed in that order.
    if (auto cell = cellAt(*list, 3)) ui::drive::revealSwipe(*cell);
    if (auto cell = cellAt(*list, 0)) ui::drive::revealSwipe(*cell);
});

APP_GALLERY_SCENE("chat-list-no-network", [](SceneContext& ctx) {
    auto list = showList(ctx);
    // Shown again after showList hid it.
    list->displayNoNetworkHeader();
});

APP_GALLERY_SCENE("chat-list-bubble-stretched", [](SceneContext& ctx) { dragBubble(ctx, -30, 22); });

// Same drag as the stretched scene, only longer: (-140, 120) against (-30, 22).
APP_GALLERY_SCENE("chat-list-bubble-loose", [](SceneContext& ctx) { dragBubble(ctx, -140, 120); });

APP_GALLERY_SCENE("notice-list", [](SceneContext& ctx) {
    freshStore();
    const double now = fnd::Clock::now();
    auto value = [](const std::string& text, const std::string& color) {
        return fnd::Json{{"text", text}, {"color", color}};
    };
    const std::string black = "#121813", grey = "#767977", red = "#da4a4a";
    struct Card { const char* tpl; fnd::Json values; double minutesAgo; };
    const Card cards[] = {
        {"4", {{"key_1", value("订单已完成", black)}, {"key_2", value("您与客户的 18 分钟语音口译已结束。", black)}}, 2},
        {"8", {{"key_1", value("订单申诉结果", black)}, {"key_2", value("申诉已处理", black)},
               {"key_3", value("订单费用已按实际时长结算。", grey)}, {"key_4", value("处理结果：申诉成立", red)}}, 4},
        {"7", fnd::Json::object(), 30},
        {"3", {{"key_1", value("资质审核通过", black)}, {"key_2", value("现在可以接听英语通话订单。", black)},
               {"key_3", value("审核时间 2026-12-14 09:30", grey)}}, 200},
    };
    // Ids count down from 100, so the card from 2 minutes ago has the highest id (100) and the
    // oldest has 97.
    int64_t id = 100;
    for (const auto& c : cards) {
        auto n = std::make_shared<KLNoticeMessageItem>();
        n->setMessageId(id--);
        n->setMsgType(1);
        n->setTplId(std::string(c.tpl));
        n->setTplParamer(c.values);
        n->setTime(now - c.minutesAgo * 60);
        // Only template "8" also gets a link list.
        if (std::string(c.tpl) == "8")
            n->setTplLinkList(fnd::Json::array({fnd::Json{{"link_title", value("订单 202612140031", black)}}}));
        KLNoticeMessageDBHelper::insertMessage(n);
    }
    auto group = std::make_shared<KLChatListItem>();
    group->setGroupId(1);
    group->setCategoryType(KLChatListCategoryNotice);
    group->setNickname(std::string("系统通知"));
    // The page is opened for a notice group with group id 1, matching the notice rows inserted
    // above.
    auto page = KLMessageListController::initWithMessageGroup(group);
    ctx.setRoot(std::make_shared<KLNavigationController>(page));
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    // The new-notices strip is turned on after layout, then the clock moves 0.6 seconds and the
    // run loop is drained before the capture.
    page->configMessageTipVisible(true);
    ctx.renderTime = NAN;
    fnd::Clock::advance(0.6);
    fnd::RunLoop::main().drain();
});

}  // namespace
