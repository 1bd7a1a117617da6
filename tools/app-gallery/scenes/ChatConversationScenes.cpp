// The chat screen on the shared all-types conversation, as the interpreter uses it: the
// long-press menus of a text just sent and of a voice, voices playing and turning into
// text, a recalled message, and the banner of a message from another customer.
#include <algorithm>
#include <memory>
#include <string>

#include "AppGallery.h"
#include "ChatAllTypesFixture.h"
#include "DVBaseMessageCell.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageOfImageCell.h"
#include "DVMessageOfVoiceCell.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageParserManager.h"
#include "KLNavigationController.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/ViewController.h"

using appgallery::SceneContext;

namespace {

// Steps virtual time in tenths of a second, draining the main run loop after each step, so timers
// and animations due partway through fire in order instead of all at once when the clock jumps.
void settle(double seconds = 0.6) {
    for (double t = 0; t < seconds; t += 0.1) {
        fnd::Clock::advance(0.1);
        fnd::RunLoop::main().drain();
    }
}

// The fixture is fetched first so that its sign-in and stored conversation exist before the chat
// reads the store. The chat loads the customer from the contact store by chat id and customer uid.
std::shared_ptr<DVMT_BaseChatController> openChat(SceneContext& ctx) {
    const auto& fx = appgallery::chatAllTypesFixture();
    ui::Application::shared().becomeActive();
    auto chat = std::make_shared<DVMT_BaseChatController>();
    chat->setAllowsSendVoice(true);
    auto contact = KLContactListDBHelper::selectContactWithGroupIdContactId(fx.chatId, fx.customerUid);
    // When the store has no such contact, one is built with the same ids and a nickname so the
    // chat can still be configured.
    if (!contact) {
        contact = std::make_shared<KLContactItem>();
        contact->setGroupId(fx.chatId);
        contact->setContactId(fx.customerUid);
        contact->setNickname(std::string("Alice"));
    }
    chat->configCurrentChatViewControllerChatType(contact, 1);
    ctx.setRoot(std::make_shared<KLNavigationController>(chat));
    // Ends the navigation push at once so the layout and downloads below see the chat in its final
    // place.
    ui::ViewController::finishRunningTransitions();
    settle();
    // Received voices on screen start fetching once the rows are laid out by the settle above, so
    // this wait has to come after it.
    appgallery::waitForVoiceDownloads();
    ctx.window->layoutIfNeeded();
    return chat;
}

// Returns the index in messageArray of a message-category row that pick accepts, or -1 if none
// does. Null entries and other categories such as date rows are skipped. With matches at 3 and 7
// it returns 7, or 3 when last is false.
int64_t rowOf(const std::shared_ptr<DVMT_BaseChatController>& chat,
              const std::function<bool(const KLMessageItem&)>& pick, bool last = true) {
    const auto& rows = chat->messageArray;
    int64_t found = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i] || rows[i]->categoryType() != KLMessageCategoryMessage || !pick(*rows[i])) continue;
        found = static_cast<int64_t>(i);
        if (!last) break;
    }
    return found;
}

std::shared_ptr<DVBaseMessageCell> bringIntoView(SceneContext& ctx, const std::shared_ptr<DVMT_BaseChatController>& chat,
                                                 int64_t row, ui::TableViewScrollPosition position) {
    // A row of -1 from rowOf means nothing to show: no scrolling, and a null cell.
    if (row < 0) return nullptr;
    auto& table = chat->messageTableView();
    table->layoutIfNeeded();
    // For the last row the offset is set to the bottom directly: content height 2000, bounds 800
    // and bottom inset 34 give 1234. A table shorter than its bounds clamps to 0.
    if (row == static_cast<int64_t>(chat->messageArray.size()) - 1)
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height() +
                                                      table->contentInset().bottom)});
    else
        table->scrollToRow(ui::IndexPath{0, row}, position, false);
    ctx.window->layoutIfNeeded();
    // A voice row scrolled into view fetches its file: it arrives before anything else happens.
    appgallery::waitForVoiceDownloads();
    ctx.window->layoutIfNeeded();
    // Null when the row's cell is not a DVBaseMessageCell or none is returned for it.
    return std::dynamic_pointer_cast<DVBaseMessageCell>(chat->messageTableView()->cellForRow(ui::IndexPath{0, row}));
}

void longPress(SceneContext& ctx, const std::shared_ptr<DVMT_BaseChatController>& chat, int64_t row) {
    if (!bringIntoView(ctx, chat, row, ui::TableViewScrollPosition::Middle)) return;
    // The finger comes down on a table at rest.
    settle(1.0);
    ctx.window->layoutIfNeeded();
    // The cell is looked up again after settling rather than reusing the one from bringIntoView,
    // since the settle and layout in between may hand the row a different cell.
    auto cell = std::dynamic_pointer_cast<DVBaseMessageCell>(chat->messageTableView()->cellForRow(ui::IndexPath{0, row}));
    if (!cell) return;
    // The selected index path is set before the long-press handler runs, and the handler is given
    // the frame of the bubble's background view.
    chat->setMenuControllerSelectedIndexPath(ui::IndexPath{0, row});
    chat->cellGestureLongPressCellRect(*cell, cell->messageBackgroudView()->frame());
    settle(0.4);
    ctx.window->layoutIfNeeded();
}

APP_GALLERY_SCENE("chat-menu-text", [](SceneContext& ctx) {
    auto chat = openChat(ctx);
    // A text sent a moment ago: it can still be recalled.
    auto sent = std::make_shared<KLMessageItem>();
    sent->setGuid(std::string("gallery-just-sent"));
    sent->setChatId(appgallery::chatAllTypesFixture().chatId);
    sent->setFromId(KLAccountManager::currentUid());
    sent->setIsMyMsg(true);
    sent->setMsgType(KLMessageTypeText);
    sent->setMsgTime(static_cast<int64_t>(fnd::Clock::now()) - 20);
    sent->setContent("好的，我十点前到会议室。");
    chat->insertOneDataMessageIsSend(sent, true);
    // Copies the sent text and overrides only its guid, sender, own flag, time and content, so the
    // chat id and text type carry over. Its time is 5 seconds later, so the sent text is not the
    // newest row.
    auto reply = std::make_shared<KLMessageItem>(*sent);
    reply->setGuid(std::string("gallery-reply"));
    reply->setFromId(appgallery::chatAllTypesFixture().customerUid);
    reply->setIsMyMsg(false);
    reply->setMsgTime(sent->msgTime() + 5);
    reply->setContent("收到，谢谢！");
    chat->insertOneDataMessageIsSend(reply, false);
    settle(0.4);
    longPress(ctx, chat, rowOf(chat, [](const KLMessageItem& m) { return m.guid() == std::string("gallery-just-sent"); }));
});

APP_GALLERY_SCENE("chat-menu-voice", [](SceneContext& ctx) {
    auto chat = openChat(ctx);
    // Picks the newest received voice that has no voice-to-text state.
    longPress(ctx, chat, rowOf(chat, [](const KLMessageItem& m) {
                  return m.msgType() == KLMessageTypeVoice && !m.isMyMsg() &&
                         m.voiceTranslateStatus() == DVVoiceMessageTranslateStatusNone;
              }));
});

APP_GALLERY_SCENE("chat-voice-to-text", [](SceneContext& ctx) {
    auto chat = openChat(ctx);
    const auto& fx = appgallery::chatAllTypesFixture();
    // The screen of voices in each voice-to-text state, the fixture's playing voice among them.
    const int64_t failed = rowOf(chat, [](const KLMessageItem& m) {
        return m.msgType() == KLMessageTypeVoice && m.voiceTranslateStatus() == DVVoiceMessageTranslateStatusFailed;
    });
    // The failed voice is the scroll target; the playing voice only starts if a voice cell comes
    // back for its row after that scroll.
    bringIntoView(ctx, chat, failed, ui::TableViewScrollPosition::Middle);
    const int64_t playing = rowOf(chat, [&](const KLMessageItem& m) { return m.guid() == fx.playingVoiceGuid; });
    if (playing >= 0)
        if (auto cell = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(
                chat->messageTableView()->cellForRow(ui::IndexPath{0, playing}))) {
            cell->startPlayAudio();
            // The started cell is handed to the chat as its current cell.
            chat->currentCell = cell;
        }
    settle(0.3);
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("chat-recalled", [](SceneContext& ctx) {
    auto chat = openChat(ctx);
    const int64_t row = rowOf(
        chat, [](const KLMessageItem& m) { return m.msgType() == KLMessageTypeText && !m.isMyMsg(); }, false);
    if (row >= 0) {
        const auto& target = chat->messageArray[static_cast<size_t>(row)];
        auto notice = std::make_shared<KLMessageItem>();
        // The notice copies only the target's guid and msgid to identify it, with the recalled
        // type and notice text.
        notice->setGuid(target->guid());
        notice->setMsgid(target->msgid());
        notice->setMsgType(KLMessageTypeRecalled);
        notice->setContent("对方撤回了一条消息");
        fnd::NotificationCenter::defaultCenter().post(DVNotificationRevokeMessage, notice);
        // Drained so the revoke notification is handled before the row is scrolled to.
        fnd::RunLoop::main().drain();
    }
    bringIntoView(ctx, chat, row, ui::TableViewScrollPosition::Middle);
    settle(0.4);
    // The pictures in view arrive from the service (or fail): wait for each answer.
    fnd::RunLoop::main().runUntil(
        [&] {
            for (const auto& c : chat->messageTableView()->visibleCells()) {
                auto* image = dynamic_cast<DVMessageOfImageCell*>(c.get());
                if (image && image->loadIndicatorView() && image->loadIndicatorView()->isAnimating()) return false;
            }
            return true;
        },
        10.0);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("chat-banner", [](SceneContext& ctx) {
    auto chat = openChat(ctx);
    // Used as group, contact and chat id alike, so the pushed message belongs to a conversation
    // other than the one open.
    constexpr int64_t kOtherCustomer = 31;
    auto other = std::make_shared<KLContactItem>();
    other->setGroupId(kOtherCustomer);
    other->setContactId(kOtherCustomer);
    other->setNickname(std::string("Somchai"));
    // The contact is stored before the message is posted, so its nickname is in the store when the
    // message arrives.
    KLContactListDBHelper::insertOrReplaceContact(other);
    auto pushed = std::make_shared<KLMessageItem>();
    pushed->setGuid(std::string("gallery-other-customer"));
    pushed->setChatId(kOtherCustomer);
    pushed->setFromId(kOtherCustomer);
    pushed->setMsgType(KLMessageTypeText);
    pushed->setMsgTime(static_cast<int64_t>(fnd::Clock::now()));
    pushed->setContent("请问明天的陪同翻译几点开始？");
    fnd::NotificationCenter::defaultCenter().post(KLMessageCenterDidReceivedMessageNoti, pushed);
    fnd::RunLoop::main().drain();
    settle(0.8);
    ctx.window->layoutIfNeeded();
});

}  // namespace
