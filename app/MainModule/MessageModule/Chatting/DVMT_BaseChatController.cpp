#include "DVMT_BaseChatController.h"

#include "UIColor+Theme.h"

void DVMT_BaseChatController::configCurrentChatViewControllerChatType(std::shared_ptr<KLContactProtocol> contact,
                                                                     int64_t chatType) {
    if (!isViewLoaded()) {
        // A new screen opens with the keyboard, not the hold-to-talk panel.
        voiceInputSelected_ = false;
    } else {
        ++switches_;
    }
    contact_ = std::move(contact);
    chatType_ = chatType;
    if (isViewLoaded() && contact_ && contact_->nickname()) setTitle(*contact_->nickname());
}

void DVMT_BaseChatController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::chatBackgroundColor());
    if (contact_ && contact_->nickname()) setTitle(*contact_->nickname());
}
