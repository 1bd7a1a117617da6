#include "DVMT_BaseChatController.h"

#include <algorithm>

#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"

DVMT_BaseChatController::DVMT_BaseChatController() = default;

void DVMT_BaseChatController::configCurrentChatViewControllerChatType(std::shared_ptr<KLContactProtocol> contact,
                                                                     int64_t chatType) {
    if (!isViewLoaded()) {
        // A new screen opens with the keyboard, not the hold-to-talk panel.
        isShowVoiceDefalut = false;
    } else {
        ++switches_;
    }
    chatUser = std::move(contact);
    setChatType(chatType);
    if (isViewLoaded() && chatUser && chatUser->nickname()) setTitle(*chatUser->nickname());
}

void DVMT_BaseChatController::viewDidLoad() {
    DVMT_TableViewController::viewDidLoad();
    auto self = std::static_pointer_cast<DVMT_BaseChatController>(shared_from_this());
    setMt_ScrollVCViewDelegate(self);
    setMt_InputBarControllerDelegate(self);
    addForeBackgroundChangeNoti();
    if (chatUser && chatUser->nickname()) setTitle(*chatUser->nickname());
    loadFirstPage();
}

void DVMT_BaseChatController::loadFirstPage() {
    if (!chatUser) return;
    auto page = KLMessageDBHelper::selectMessageListWithChatIdOffset(static_cast<int32_t>(chatUser->groupId()), 0);
    if (!page || page->empty()) return;
    std::reverse(page->begin(), page->end());
    // An empty table is at its end: the first page lands there without counting as unseen.
    isShouldRunToBottom = true;
    insertMessageList(*page);
}

bool DVMT_BaseChatController::sendMessageChatType(const std::shared_ptr<KLMessageItem>& message, int64_t) {
    if (message) insertOneDataMessageIsSend(message, true);
    return true;
}

bool DVMT_BaseChatController::didEndRecordingVoice(const std::shared_ptr<KLMessageItem>&) { return true; }

bool DVMT_BaseChatController::didCancelRecordingVoice(const std::shared_ptr<KLMessageItem>& message) {
    if (message) deleteOneMessage(message);
    return true;
}
