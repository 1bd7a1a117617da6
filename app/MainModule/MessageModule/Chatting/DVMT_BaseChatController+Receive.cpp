// Pushed messages and recalls on the open chat screen, and the interpreter's own recall.
#include <string>

#include "DVMT_BaseChatController.h"
#include "DVMessageUtility.h"
#include "DVNameUtility.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLLocalizedString.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLUdpNetwork.h"
#include "foundation/Json.h"
#include "ui/View+KLProgressHUD.h"

namespace {

using MessagePtr = std::shared_ptr<KLMessageItem>;

// Chat id of the open conversation, taken from the contact's group id, or 0 with no contact.
int64_t openConversation(const std::shared_ptr<KLContactProtocol>& contact) { return contact ? contact->groupId() : 0; }

bool sameGuid(const KLMessageItem& row, const std::optional<std::string>& guid) {
    // An empty or absent guid never matches, so rows without guids are not taken for the same
    // message.
    return guid && !guid->empty() && row.guid() == guid;
}

// An own message recalled while it is not on screen: only the stored message changes.
void storeRecall(const std::optional<std::string>& guid) {
    auto stored = KLMessageDBHelper::selectMessageWithGuid(guid);
    // Only plain messages are rewritten. Each becomes the recalled type with a localized notice as
    // its content, then is saved through updateMessageRevoke.
    if (!stored || stored->categoryType() != KLMessageCategoryMessage) return;
    stored->setMsgType(KLMessageTypeRecalled);
    stored->setContent(KLLocalizedString("你撤回了一条消息"));
    KLMessageDBHelper::updateMessageRevoke(stored);
}

}  // namespace

void DVMT_BaseChatController::receivedNewMessageNoti(const fnd::Notification& note) {
    auto message = std::static_pointer_cast<KLMessageItem>(note.object);
    // Runs for every notification, even one that carries no message.
    didMessageUnReadCountChanged();
    if (!message) return;
    // A message for the open chat is inserted once, with duplicates found by isExistMessage
    // dropped, and counted in mCurrenMsgNum. A message for another chat instead raises the
    // reminder banner with the sender's name, unless no reminder text results.
    if (message->chatId() == openConversation(chatUser)) {
        if (isExistMessage(message)) return;
        configCouldPullDown(true);
        insertOneDataMessageIsSend(message, false);
        mCurrenMsgNum += 1;
        return;
    }
    auto sender = KLContactListDBHelper::selectContactWithGroupIdContactId(message->chatId(), message->fromId());
    auto text = DVMessageUtility::getChatReminderMessageName(*message, DVNameUtility::selectCompanyListNameShow(sender));
    if (text.empty()) return;
    // The sender is kept for the reminder view and is null when the contact is not stored.
    chatReminderUser = sender;
    showChatReminderView(text);
}

void DVMT_BaseChatController::revokeMsg(const fnd::Notification& note) {
    auto notice = std::static_pointer_cast<KLMessageItem>(note.object);
    if (!notice || !notice->guid() || notice->guid()->empty()) return;
    // The lock is held for the whole walk so rows are not swapped under it. Being recursive, it
    // lets a caller that already holds it come in.
    std::lock_guard<std::recursive_mutex> lock(messageArrayLock());
    auto& table = messageTableView();
    // A message may be shown twice (a page and a push overlapping): every copy turns.
    for (size_t i = messageArray.size(); i-- > 0;) {
        const auto& row = messageArray[i];
        if (!row || row->categoryType() != KLMessageCategoryMessage || !sameGuid(*row, notice->guid())) continue;
        // The replacement is the notice itself, with chat, sender, time and status copied from the
        // shown row, so it keeps its place and delivery state.
        auto replacement = std::make_shared<KLMessageItem>(*notice);
        replacement->setChatId(row->chatId());
        replacement->setFromId(row->fromId());
        replacement->setMsgTime(row->msgTime());
        replacement->setStatus(row->status());
        messageArray[i] = replacement;
        const ui::IndexPath path{0, static_cast<int64_t>(i)};
        // Only that row is reloaded while the table's row count still matches the array. Otherwise
        // the table is out of step and is reloaded whole.
        if (table && table->numberOfSections() == 1 &&
            table->numberOfRowsInSection(0) == static_cast<int64_t>(messageArray.size()))
            table->reloadRows({path}, ui::TableViewRowAnimation::Automatic);
        else if (table)
            table->reloadData();
    }
}

void DVMT_BaseChatController::operationRevoke() {
    auto selected = menuControllerSelectedIndexPath();
    if (!selected || selected->section != 0 || selected->row < 0 ||
        selected->row >= static_cast<int64_t>(messageArray.size()))
        return;
    auto message = messageArray[static_cast<size_t>(selected->row)];
    if (!message || message->categoryType() != KLMessageCategoryMessage) return;
    ui::kl_showKJSMessage(view(), KLLocalizedString("撤回中"));
    // The row is named by what cannot move while the request runs: a later long press, an
    // older page put in front or a re-target would make the selected index path another row.
    const auto guid = message->guid();
    const int64_t conversation = message->chatId();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kRecallInterface, fnd::Json{{"msgid", std::to_string(message->msgid())}},
        [weak, guid, conversation](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            auto screen = std::static_pointer_cast<DVMT_BaseChatController>(weak.lock());
            if (!screen) {
                // The screen is gone; the stored message still changes.
                if (state == 0) storeRecall(guid);
                return;
            }
            // On failure, the server's message is shown for kRecallErrorDuration and the row
            // stays. On success, the HUD is hidden and the newest matching row is recalled if its
            // chat is still open. Otherwise only the stored message changes.
            screen->onMain([screen, state, msg, guid, conversation] {
                if (state != 0) {
                    ui::kl_showErrorDuration(screen->view(), msg, kRecallErrorDuration);
                    return;
                }
                ui::kl_hideHUD(screen->view());
                if (conversation == openConversation(screen->chatUser)) {
                    const auto& rows = screen->messageArray;
                    for (size_t i = rows.size(); i-- > 0;) {
                        if (!rows[i] || rows[i]->categoryType() != KLMessageCategoryMessage || !sameGuid(*rows[i], guid))
                            continue;
                        // Only the newest matching row is passed on, and revokeOneMessage does the
                        // rest.
                        screen->revokeOneMessage(ui::IndexPath{0, static_cast<int64_t>(i)});
                        return;
                    }
                }
                storeRecall(guid);
            });
        });
}
