#include "DVMT_BaseChatController.h"

#include <algorithm>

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
    DVMT_InputBarController::viewDidLoad();
    auto self = std::static_pointer_cast<DVMT_BaseChatController>(shared_from_this());
    setMt_ScrollVCViewDelegate(self);
    setMt_InputBarControllerDelegate(self);
    addForeBackgroundChangeNoti();
    if (chatUser && chatUser->nickname()) setTitle(*chatUser->nickname());
}

bool DVMT_BaseChatController::sendMessageChatType(const std::shared_ptr<KLMessageItem>& message, int64_t) {
    if (message) messageArray.push_back(message);
    return true;
}

bool DVMT_BaseChatController::insertOneDataMessageIsSend(const std::shared_ptr<KLMessageItem>& message, bool) {
    if (message) messageArray.push_back(message);
    return true;
}

bool DVMT_BaseChatController::deleteOneMessage(const std::shared_ptr<KLMessageItem>& message) {
    messageArray.erase(std::remove(messageArray.begin(), messageArray.end(), message), messageArray.end());
    return true;
}
