// A conversation list scrolled part of the way down: its scroll indicator shows on the
// right, as it does while and just after the list moves.
#include <cstdlib>
#include <memory>
#include <string>

#include "AppGallery.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "KLDatabaseManager.h"
#include "KLNavigationController.h"
#include "KLNoticeMessageDBHelper.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/TableView.h"

using appgallery::SceneContext;

namespace {

// Enough conversations for the list to scroll on the taller phone too.
void seedManyConversations() {
    KLDatabaseManager::closeUserTableDatabase();
    auto account = std::make_shared<KLAccount>();
    account->setUid(9002);
    KLAccountManager::sharedAccountManager().setAccount(account);
    if (auto rows = KLChatListDBHelper::selectChatList())
        for (auto& r : *rows) KLChatListDBHelper::deleteChatListItemWithGroupIdCategoryType(r);
    KLNoticeMessageDBHelper::deleteAllMessages();
    const char* names[] = {"王小明", "Somchai", "李华", "Emily Carter", "陈静", "Nattaya", "张伟", "Oliver Brown",
                           "刘洋", "Kanya", "赵敏", "James Lee", "孙丽", "Ploy", "周杰", "Sarah Kim",
                           "吴芳", "Arthit", "郑强", "Grace Wu"};
    const char* texts[] = {"Can we start the call at three?", "ขอบคุณมากครับ", "我明天上午再联系您",
                           "Please check the contract", "好的，稍等"};
    int64_t id = 1;
    for (const char* name : names) {
        auto r = std::make_shared<KLChatListItem>();
        r->setGroupId(id);
        r->setCategoryType(KLChatListCategoryChat);
        r->setContactId(id + 1000);
        r->setNickname(name);
        r->setContent(texts[id % 5]);
        r->setLastMsgTime(static_cast<int64_t>(fnd::Clock::now()) - id * 17 * 60);
        r->setUnReadCount(id % 4 == 0 ? static_cast<int32_t>(id) : 0);
        r->setMsgStatus(KLMessageStatusSent);
        KLChatListDBHelper::insertOrUpdateChatListItem(r);
        ++id;
    }
}

}  // namespace

APP_GALLERY_SCENE("chat-list-scrolling", [](SceneContext& ctx) {
    seedManyConversations();
    auto list = std::make_shared<KLChatListController>();
    ctx.setRoot(std::make_shared<KLNavigationController>(list));
    fnd::RunLoop::main().drain();
    list->hideNoNetworkHeader();
    ctx.window->layoutIfNeeded();
    // Scrolled down by 260 points with the indicator shown, as just after a drag (it holds
    // half a second, then fades).
    auto table = list->listTableView();
    table->setContentOffset({0, 260});
    table->flashScrollIndicators();
});
