#pragma once
// The chat screen the router opens: the frame of the lower layers (views, scrolling, read
// marks, reminders, input panels and typed text) with what the router relies on: a plain
// initialiser, the voice input option, and configuring the conversation (contact and chat
// type). Before the first load a configuration only stores the contact and the chat type;
// on a loaded screen it also counts as a switch of conversation.
//
// At load it shows the conversation's latest page from the store through the table layer.
#include <cstdint>
#include <memory>

#include "DVMT_TableViewController.h"
#include "KLContactProtocol.h"

// Posted with no object once the conversation's draft and last message are stored on
// leaving the screen; the conversation list reloads on it.
inline constexpr const char* KLMessageCenterUpdateChatlistDataNoti = "KLMessageCenterUpdateChatlistDataNoti";

class DVMT_BaseChatController : public DVMT_TableViewController {
public:
    DVMT_BaseChatController();

    void configCurrentChatViewControllerChatType(std::shared_ptr<KLContactProtocol> contact, int64_t chatType);
    const std::shared_ptr<KLContactProtocol>& contact() const { return chatUser; }
    // Conversations switched on a loaded screen.
    int conversationSwitchCount() const { return switches_; }

    // Whether the input bar opens in voice mode.
    bool voiceInputSelected() const { return isShowVoiceDefalut; }

    void viewDidLoad() override;

    // The latest page of the conversation from the store, oldest first, through the table.
    void loadFirstPage();

    // What the frame hands up.
    bool sendMessageChatType(const std::shared_ptr<KLMessageItem>& message, int64_t chatType) override;
    bool didEndRecordingVoice(const std::shared_ptr<KLMessageItem>& message) override;
    bool didCancelRecordingVoice(const std::shared_ptr<KLMessageItem>& message) override;

private:
    int switches_ = 0;
};
