#pragma once
// The chat screen. For now only what the router relies on: a plain initialiser, the voice
// input option, and configuring the conversation (contact and chat type). Before the
// first load a configuration only stores the contact and the chat type; on a loaded
// screen it also counts as a switch of conversation. The message table, input bar and
// send-line delegate come with the chat screen's own work.
#include <cstdint>
#include <memory>

#include "KLContactProtocol.h"
#include "ui/ViewController.h"

class DVMT_BaseChatController : public ui::ViewController {
public:
    DVMT_BaseChatController() = default;

    void configCurrentChatViewControllerChatType(std::shared_ptr<KLContactProtocol> contact, int64_t chatType);
    const std::shared_ptr<KLContactProtocol>& contact() const { return contact_; }
    int64_t chatType() const { return chatType_; }
    // Conversations switched on a loaded screen.
    int conversationSwitchCount() const { return switches_; }

    bool allowsSendVoice() const { return allowsSendVoice_; }
    void setAllowsSendVoice(bool allows) { allowsSendVoice_ = allows; }

    // Whether the input bar opens in voice mode.
    bool voiceInputSelected() const { return voiceInputSelected_; }

    void viewDidLoad() override;

private:
    std::shared_ptr<KLContactProtocol> contact_;
    int64_t chatType_ = 0;
    bool allowsSendVoice_ = false;
    bool voiceInputSelected_ = false;
    int switches_ = 0;
};
