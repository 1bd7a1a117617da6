#pragma once
// The base of every chat bubble cell: the sender's avatar, the name in group chats, the
// bubble image by message type and side, the send state of the user's own messages
// (resend button, spinner, cancel button of a queued video), the multi-select check box,
// and the avatar and bubble gestures reported to `gestureDelegate`.
//
// Layout is done in frames: the base places the avatar, name, check box and send-state
// views; the bubble is placed by the bubble rule (top 8, or 26 for someone else's message
// in a group chat; bottom 12 above the row's bottom; 5 from the avatar) with the width a
// subclass asks for through setBubbleWidth(), and subclasses lay out their content inside
// it in layoutBubbleContent().
#include <cstdint>
#include <memory>

#include "DVChatMessageCellDelegate.h"
#include "ui/ImageView.h"
#include "ui/IndexPath.h"
#include "ui/Label.h"
#include "ui/Button.h"
#include "ui/ProgressView.h"
#include "ui/TableViewCell.h"

class KLMessageItem;

namespace ui {
class LongPressGestureRecognizer;
class TapGestureRecognizer;
}

class DVBaseMessageCell : public ui::TableViewCell {
public:
    explicit DVBaseMessageCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                               const std::string& reuseIdentifier = "DVBaseMessageCell");

    // Binds a message: avatar, name, bubble image, check box and send state. Subclasses call
    // it first, then bind their content and place the bubble.
    virtual void configChateMessageCellMsgIndexPathChatTypeIsEditing(const std::shared_ptr<KLMessageItem>& message,
                                                                     const ui::IndexPath& msgIndexPath,
                                                                     int64_t chatType, bool isEditing);
    void prepareForReuse() override;
    // Upload progress of a media message; nothing in the base.
    virtual void setProgressAnimated(double progress, bool animated) { (void)progress; (void)animated; }
    // The check box image from the bound message (the argument is not used).
    void configEditSelectViewState(bool selected);
    void configCellHighLighted(bool highlighted);
    void configCellPositionHighLighted(bool highlighted);

    bool isMyMessage() const { return isMyMessage_; }
    bool isEditing() const { return isEditing_; }
    int64_t chatType() const { return chatType_; }
    const std::shared_ptr<KLMessageItem>& message() const { return message_; }
    const ui::IndexPath& msgIndexPath() const { return msgIndexPath_; }
    std::shared_ptr<DVChatMessageCellDelegate> gestureDelegate() const { return gestureDelegate_.lock(); }
    void setGestureDelegate(const std::shared_ptr<DVChatMessageCellDelegate>& d) { gestureDelegate_ = d; }

    const std::shared_ptr<ui::ImageView>& avatorView() const { return avatorView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::ImageView>& messageBackgroudView() const { return messageBackgroudView_; }
    const std::shared_ptr<ui::Button>& messageResendBtn() const { return messageResendBtn_; }
    // Made on first use.
    const std::shared_ptr<ui::Button>& messageCancelBtn();
    bool hasMessageCancelBtn() const { return messageCancelBtn_ != nullptr; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    const std::shared_ptr<ui::Label>& msgSendStateView() const { return msgSendStateView_; }
    const std::shared_ptr<ui::Label>& msgReadTimeLabel() const { return msgReadTimeLabel_; }
    const std::shared_ptr<ui::ImageView>& checkBoxImageView() const { return checkBoxImageView_; }

    const std::shared_ptr<ui::Label>& sendStatusLabel() const { return sendStatusLabel_; }

    void layoutSubviews() override;

    // The bubble rule's top for the bound message: 26 for someone else's in a group chat, else 8.
    double bubbleTop() const { return chatType_ == 2 && !isMyMessage_ ? 26 : 8; }

protected:
    // The bubble's width; its height follows the row (top rule to 12 above the bottom).
    void setBubbleWidth(double width);
    // Lays out the subclass's views inside the bubble, once the bubble has its frame.
    virtual void layoutBubbleContent() {}
    // The small "发送中"/"排队" text the media bubbles show beside the bubble's bottom edge
    // while a message waits or goes out: shown for the status, removed, and placed.
    void showSendStatusLabel(int64_t status);
    void removeSendStatusLabel();
    void layoutSendStatusLabel();

private:
    void configSendState();
    void configAvatarAndName();
    void bubbleLongPress(ui::GestureRecognizer& r);

    bool isMyMessage_ = false;
    bool isEditing_ = false;
    int64_t chatType_ = 0;
    std::shared_ptr<KLMessageItem> message_;
    ui::IndexPath msgIndexPath_;
    std::weak_ptr<DVChatMessageCellDelegate> gestureDelegate_;
    double bubbleWidth_ = 100;

    std::shared_ptr<ui::Label> sendStatusLabel_;
    std::shared_ptr<ui::ImageView> avatorView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> messageBackgroudView_;
    std::shared_ptr<ui::Button> messageResendBtn_;
    std::shared_ptr<ui::Button> messageCancelBtn_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::Label> msgSendStateView_;
    std::shared_ptr<ui::Label> msgReadTimeLabel_;
    std::shared_ptr<ui::ImageView> checkBoxImageView_;
};
