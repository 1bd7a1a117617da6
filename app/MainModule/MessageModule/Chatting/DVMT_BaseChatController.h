#pragma once
// The chat screen the router opens: the frame of the lower layers (views, scrolling, read
// marks, reminders, input panels and typed text) with what the router relies on: a plain
// initialiser, the voice input option, and configuring the conversation (contact and chat
// type). Before the first load a configuration only stores the contact and the chat type;
// on a loaded screen it also counts as a switch of conversation.
//
// Until the message table layer comes, this layer keeps the rows it was handed itself, so
// the frame's own events (a sent text, a recording's row) land somewhere real.
#include <cstdint>
#include <memory>

#include "DVMT_InputBarController.h"
#include "KLContactProtocol.h"

// Posted with no object once the conversation's draft and last message are stored on
// leaving the screen; the conversation list reloads on it.
inline constexpr const char* KLMessageCenterUpdateChatlistDataNoti = "KLMessageCenterUpdateChatlistDataNoti";

class DVMT_BaseChatController : public DVMT_InputBarController {
public:
    DVMT_BaseChatController();

    void configCurrentChatViewControllerChatType(std::shared_ptr<KLContactProtocol> contact, int64_t chatType);
    const std::shared_ptr<KLContactProtocol>& contact() const { return chatUser; }
    // Conversations switched on a loaded screen.
    int conversationSwitchCount() const { return switches_; }

    // Whether the input bar opens in voice mode.
    bool voiceInputSelected() const { return isShowVoiceDefalut; }

    void viewDidLoad() override;

    // What the frame hands up, kept until the table layer takes it over.
    bool sendMessageChatType(const std::shared_ptr<KLMessageItem>& message, int64_t chatType) override;
    bool insertOneDataMessageIsSend(const std::shared_ptr<KLMessageItem>& message, bool isSend) override;
    bool didEndRecordingVoice(const std::shared_ptr<KLMessageItem>& message) override;
    bool didCancelRecordingVoice(const std::shared_ptr<KLMessageItem>& message) override;

private:
    int switches_ = 0;
};
