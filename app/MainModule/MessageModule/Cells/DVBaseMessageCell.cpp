/*
 * Builds and lays out the parts every chat bubble row shares. The constructor makes each fixed
 * subview and its gesture recognisers once. configChateMessageCellMsgIndexPathChatTypeIsEditing
 * stores the bound message, chat type, index path and editing flag in members that all later steps
 * read. It then picks the bubble picture, fills the avatar and name through configAvatarAndName,
 * sets the check box and the send-state views through configSendState, and asks for layout.
 * layoutSubviews frames everything from those members and calls layoutBubbleContent last; gesture
 * closures read the members when they fire, so they report the message bound at that moment.
 */
#include "DVBaseMessageCell.h"

#include <algorithm>

#include "DVNameUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatCache.h"
#include "KLContactItem.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "graphics/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NetworkImage.h"

namespace {

// Shared by the name label and the send-state label.
const gfx::Color kNameGray = gfx::Color::rgb(170, 170, 170);

// The bubble pictures are drawn 40 × 40 with the tail near the top of one side: the caps
// keep the corners and the tail, the middle stretches.
gfx::ImagePtr bubbleImage(const std::string& name, bool mine) {
    auto image = gfx::Image::named(name);
    if (!image) return nullptr;
    // Gives null when the named picture is not found; the side caps of 10 and 16 swap places
    // between the user's own and others' pictures.
    const gfx::EdgeInsets caps = mine ? gfx::EdgeInsets{24, 10, 12, 16} : gfx::EdgeInsets{24, 16, 12, 10};
    return image->resizable(caps);
}

}  // namespace

DVBaseMessageCell::DVBaseMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    // Clear by default; the two highlight methods set a colour here and put clear back.
    setBackgroundColor(gfx::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const auto& content = contentView();

    avatorView_ = std::make_shared<ui::ImageView>();
    avatorView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    avatorView_->setCornerRadius(6);
    avatorView_->setClipsToBounds(true);
    avatorView_->setBorderColor(gfx::Color::clear());
    avatorView_->setUserInteractionEnabled(true);

    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setFont(gfx::Font::systemFont(13));
    nameLabel_->setTextAlignment(gfx::TextAlignment::Left);
    nameLabel_->setTextColor(kNameGray);
    // Hidden until a binding shows it, which happens only for chat type 2.
    nameLabel_->setHidden(true);

    messageBackgroudView_ = std::make_shared<ui::ImageView>();
    messageBackgroudView_->setBackgroundColor(gfx::Color::clear());
    messageBackgroudView_->setUserInteractionEnabled(true);
    messageBackgroudView_->setExclusiveTouch(true);

    messageResendBtn_ = ui::Button::create(ui::ButtonType::Custom);
    messageResendBtn_->setImage(gfx::Image::named("icon_chat_message_resent_high"), ui::ControlStateNormal);
    messageResendBtn_->setImage(gfx::Image::named("icon_chat_message_resent_normal"), ui::ControlStateHighlighted);
    // Only configSendState shows it, for the user's own failed message.
    messageResendBtn_->setHidden(true);
    messageResendBtn_->addTarget(
        [this](ui::Control&) {
            // The delegate is held weakly; when it is gone the tap does nothing, and the bool it
            // returns is not used.
            if (auto d = gestureDelegate()) d->messageCellDidClickResendBtn(message_);
        },
        ui::TouchUpInside);

    activityIndicatorView_ = std::make_shared<ui::ActivityIndicatorView>();
    activityIndicatorView_->setColor(gfx::Color::white(0.5));
    activityIndicatorView_->setHidesWhenStopped(true);
    activityIndicatorView_->setHidden(true);

    msgSendStateView_ = std::make_shared<ui::Label>();
    msgSendStateView_->setFont(gfx::Font::systemFont(12));
    msgSendStateView_->setTextAlignment(gfx::TextAlignment::Left);
    msgSendStateView_->setTextColor(kNameGray);
    msgSendStateView_->setHidden(true);

    msgReadTimeLabel_ = std::make_shared<ui::Label>();
    msgReadTimeLabel_->setFont(gfx::Font::systemFont(11));
    msgReadTimeLabel_->setTextAlignment(gfx::TextAlignment::Right);
    msgReadTimeLabel_->setTextColor(gfx::Color::rgb(182, 181, 188));
    msgReadTimeLabel_->setHidden(true);

    // Its picture is set only while editing, by configEditSelectViewState; outside editing
    // layoutSubviews keeps it at x −24.
    checkBoxImageView_ = std::make_shared<ui::ImageView>();

    // Every fixed subview joins the content view here; only the cancel button and the send-status
    // label are added later, on first use.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             avatorView_, nameLabel_, messageBackgroudView_, messageResendBtn_, activityIndicatorView_,
             msgSendStateView_, msgReadTimeLabel_, checkBoxImageView_})
        content->addSubview(v);

    // Gestures. The recognisers belong to views of this cell, so `this` outlives them.
    auto avatarTap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        // Passes the side and chat type stored by the latest binding.
        if (auto d = gestureDelegate()) d->messageCellDidClickAvatorViewChatTypeMessage(isMyMessage_, chatType_, message_);
    });
    avatorView_->addGestureRecognizer(avatarTap);
    auto avatarLong = std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& r) {
        // Reports once per press, at its start, not on each movement or at its end.
        if (r.state() != ui::GestureState::Began) return;
        if (auto d = gestureDelegate()) d->messageCellDidLongPressAvatorViewChatType(message_, chatType_);
    });
    avatorView_->addGestureRecognizer(avatarLong);

    auto bubbleTap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        if (auto d = gestureDelegate()) d->messageCellDidSingleTapMessageCell(message_, *this);
    });
    // Touches still reach the bubble's subviews and are not held back while the tap is recognised,
    // so views a subclass puts inside the bubble keep their touches.
    bubbleTap->setCancelsTouchesInView(false);
    bubbleTap->setDelaysTouchesEnded(false);
    messageBackgroudView_->addGestureRecognizer(bubbleTap);
    auto bubbleDouble = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        // isTranslate is always false from this gesture.
        if (auto d = gestureDelegate()) d->messageCellDidDoubleTapIsTranslate(message_, false);
    });
    bubbleDouble->setNumberOfTapsRequired(2);
    messageBackgroudView_->addGestureRecognizer(bubbleDouble);
    auto bubbleLong = std::make_shared<ui::LongPressGestureRecognizer>(
        [this](ui::GestureRecognizer& r) { bubbleLongPress(r); });
    messageBackgroudView_->addGestureRecognizer(bubbleLong);
}

// On first call the button is made, hidden and added to the content view; setNeedsLayout follows
// because layoutSubviews frames the button only once it exists. Later calls return the same
// button. configSendState calls this only for the user's own short video that is sending or
// queued.
const std::shared_ptr<ui::Button>& DVBaseMessageCell::messageCancelBtn() {
    if (!messageCancelBtn_) {
        messageCancelBtn_ = ui::Button::create(ui::ButtonType::Custom);
        messageCancelBtn_->setImage(gfx::Image::named("icon_message_cell_cancel"), ui::ControlStateNormal);
        messageCancelBtn_->setHidden(true);
        messageCancelBtn_->addTarget(
            [this](ui::Control&) {
                if (auto d = gestureDelegate()) d->messageCellDidClicCancelBtn(message_);
            },
            ui::TouchUpInside);
        contentView()->addSubview(messageCancelBtn_);
        setNeedsLayout();
    }
    return messageCancelBtn_;
}

// The bubble shows its highlighted picture from the start of a long press until it ends or is
// cancelled; the delegate hears once, at the start, with the bubble frame in content view
// coordinates.
void DVBaseMessageCell::bubbleLongPress(ui::GestureRecognizer& r) {
    switch (r.state()) {
    case ui::GestureState::Began:
        messageBackgroudView_->setHighlighted(true);
        if (auto d = gestureDelegate()) d->messageCellDidLongPressIndexPathRect(*this, msgIndexPath_, messageBackgroudView_->frame());
        break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
        messageBackgroudView_->setHighlighted(false);
        break;
    default:
        break;
    }
}

void DVBaseMessageCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(const std::shared_ptr<KLMessageItem>& message,
                                                                           const ui::IndexPath& msgIndexPath,
                                                                           int64_t chatType, bool isEditing) {
    // 1.
    chatType_ = chatType;
    // All inputs are stored before anything else, because configAvatarAndName, configSendState,
    // configEditSelectViewState and layoutSubviews read the members, not the arguments; a null
    // message makes isMyMessage_ false.
    message_ = message;
    isEditing_ = isEditing;
    isMyMessage_ = message && message->isMyMsg();
    msgIndexPath_ = msgIndexPath;
    // 2.
    contentView()->setUserInteractionEnabled(!isEditing);
    // With no message the views keep what the last binding gave them; only the layout follows the
    // new chat type and editing flag.
    if (!message) {
        setNeedsLayout();
        return;
    }
    // 3. A type without a bubble picture keeps what the bubble had.
    switch (message->msgType()) {
    case KLMessageTypeText:
    case KLMessageTypeVoice:
        messageBackgroudView_->setImage(bubbleImage(
            isMyMessage_ ? "icon_image_my_message_bg_normal" : "icon_image_you_message_bg_normal", isMyMessage_));
        messageBackgroudView_->setHighlightedImage(bubbleImage(
            isMyMessage_ ? "icon_image_my_message_bg_high" : "icon_image_you_message_bg_high", isMyMessage_));
        break;
    // Others' location and file messages get the same picture as their text; only the user's own
    // get the file picture.
    case KLMessageTypeLocation:
    case KLMessageTypeFile:
        messageBackgroudView_->setImage(bubbleImage(
            isMyMessage_ ? "icon_file_my_message_bg_normal" : "icon_image_you_message_bg_normal", isMyMessage_));
        messageBackgroudView_->setHighlightedImage(bubbleImage(
            isMyMessage_ ? "icon_file_my_message_bg_high" : "icon_image_you_message_bg_high", isMyMessage_));
        break;
    default:
        break;
    }
    messageBackgroudView_->setExclusiveTouch(true);
    // 4., 5., 6.
    configAvatarAndName();
    // Matches the 20-point name height layoutSubviews gives chat type 2; for the user's own
    // messages configAvatarAndName leaves the name text as it was.
    nameLabel_->setHidden(chatType != 2);
    // 7.
    if (isEditing) {
        // The check box picture is refreshed only while editing; otherwise it keeps its last
        // picture and sits at x −24.
        configEditSelectViewState(true);
        contentView()->setUserInteractionEnabled(false);
    } else {
        contentView()->setUserInteractionEnabled(true);
    }
    // 8.
    configSendState();
    setNeedsLayout();
}

// Own message: a fixed device picture in type 3, else the current account's avatar URL (empty with
// no account or URL) and the default placeholder. Others: type 1 gets the cached contact's avatar
// and an empty name; type 2 gets the fixed group picture and name when chatId equals fromId, else
// the contact's avatar without placeholder and its display name; type 3 gets a fixed picture.
// Other types change nothing.
void DVBaseMessageCell::configAvatarAndName() {
    const auto placeholder = gfx::Image::named("icon_avatar_default");
    if (isMyMessage_) {
        if (chatType_ == 3) {
            // The load is cancelled first so a URL load started by an earlier binding of this view
            // does not later replace the fixed picture.
            ui::cancelImageLoad(*avatorView_);
            avatorView_->setImage(gfx::Image::named("my_device_mob"));
        } else {
            auto account = KLAccountManager::currentAccount();
            ui::setImageWithURL(*avatorView_, account && account->avatarUrl() ? *account->avatarUrl() : "", placeholder);
        }
        return;
    }
    switch (chatType_) {
    case 1: {
        // The contact from the chat cache may be null, which gives an empty URL here and in type
        // 2.
        auto contact = KLChatCache::shared().chatUserCacheWithMessage(*message_);
        ui::setImageWithURL(*avatorView_, contact && contact->avatarUrl() ? *contact->avatarUrl() : "", placeholder);
        nameLabel_->setText("");
        break;
    }
    case 2:
        if (message_->chatId() == message_->fromId()) {
            ui::cancelImageLoad(*avatorView_);
            avatorView_->setImage(gfx::Image::named("头像_讨论组"));
            nameLabel_->setText("讨论组");
        } else {
            auto contact = KLChatCache::shared().chatUserCacheWithMessage(*message_);
            ui::setImageWithURL(*avatorView_, contact && contact->avatarUrl() ? *contact->avatarUrl() : "");
            nameLabel_->setText(DVNameUtility::selectCompanyListNameShow(contact));
        }
        break;
    case 3:
        ui::cancelImageLoad(*avatorView_);
        avatorView_->setImage(gfx::Image::named("头像_我的电脑"));
        break;
    default:
        break;
    }
}

// Both state labels are hidden first and nothing here shows them again. Someone else's message
// hides every send-state view. For the user's own: Failed shows resend; Sending and Queued hide
// resend and either handle the video cancel button or start the spinner; any other status hides
// everything.
void DVBaseMessageCell::configSendState() {
    msgSendStateView_->setHidden(true);
    msgReadTimeLabel_->setHidden(true);
    if (!isMyMessage_) {
        messageResendBtn_->setHidden(true);
        activityIndicatorView_->stopAnimating();
        activityIndicatorView_->setHidden(true);
        // Touched only if it already exists, so these states never make the cancel button.
        if (messageCancelBtn_) messageCancelBtn_->setHidden(true);
        return;
    }
    const bool video = message_->msgType() == KLMessageTypeShortVideo;
    switch (message_->status()) {
    case KLMessageStatusFailed:
        messageResendBtn_->setHidden(false);
        activityIndicatorView_->stopAnimating();
        if (messageCancelBtn_) messageCancelBtn_->setHidden(true);
        break;
    case KLMessageStatusSending:
    case KLMessageStatusQueued:
        messageResendBtn_->setHidden(true);
        if (video) {
            // Example: an own short video goes Queued, so the cancel button is made and shown; at
            // Sending it is hidden again.
            messageCancelBtn()->setHidden(message_->status() == KLMessageStatusSending);
        } else if (!activityIndicatorView_->isAnimating()) {
            activityIndicatorView_->startAnimating();
        }
        break;
    default:
        messageResendBtn_->setHidden(true);
        activityIndicatorView_->stopAnimating();
        activityIndicatorView_->setHidden(true);
        if (messageCancelBtn_) messageCancelBtn_->setHidden(true);
        break;
    }
}

// Clears the avatar and name and stops their load so a reused row does not show the previous
// sender while the next binding loads; the bubble picture and send-state views wait for the next
// binding.
void DVBaseMessageCell::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    ui::cancelImageLoad(*avatorView_);
    avatorView_->setImage(nullptr);
    nameLabel_->setText("");
}

// The argument is ignored. Precedence: a message that cannot be selected, then one selected while
// editing, then the plain circle; a null message gets the plain circle.
void DVBaseMessageCell::configEditSelectViewState(bool) {
    const char* name = "icon_common_roundselect_normal";
    if (message_ && !message_->isEnableSelected()) name = "icon_common_roundselect_unableSelect_unselect";
    else if (message_ && message_->isSelectedWhenEditing()) name = "icon_common_roundselect_selected";
    checkBoxImageView_->setImage(gfx::Image::named(name));
}

// Both highlight methods write the one row background, so the later call wins, and either one
// called with false clears the other's colour.
void DVBaseMessageCell::configCellHighLighted(bool highlighted) {
    setBackgroundColor(highlighted ? gfx::Color::white(1, 0.5) : gfx::Color::clear());
}

void DVBaseMessageCell::configCellPositionHighLighted(bool highlighted) {
    setBackgroundColor(highlighted ? gfx::Color::rgb(246, 229, 160) : gfx::Color::clear());
}

// Only stores the width and asks for layout; the bubble frame changes at the next layoutSubviews.
void DVBaseMessageCell::setBubbleWidth(double width) {
    bubbleWidth_ = width;
    setNeedsLayout();
}

// Example: content 375 × 80, the user's own message in chat type 2, bubble width 100. Avatar x
// 327, name x 115, bubble top 8, height 80 − 12 − 8 = 60, bubble x 327 − 5 − 100 = 222. Resend at
// (194, 48), spinner at (197, 51), cancel at (190, 44), state label at (192, 53), read-time label
// at (117, 38).
void DVBaseMessageCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect cb = contentView()->bounds();
    const double W = cb.width(), H = cb.height();
    // Avatar: 40 × 40 at top 8, 8 from its side's edge (40 from the left while editing).
    const double avatarX = isMyMessage_ ? W - 8 - 40 : (isEditing_ ? 40 : 8);
    // Editing moves only someone else's avatar, from 8 to 40, past the check box at 8–32; the
    // user's own avatar stays at the right edge.
    avatorView_->setFrame({avatarX, 8, 40, 40});
    // Name: top 5, 200 wide, 20 high in group chats (else 0), 12 from the avatar.
    const double nameH = chatType_ == 2 ? 20 : 0;
    if (chatType_ == 2 && isMyMessage_) nameLabel_->setFrame({avatarX - 12 - 200, 5, 200, nameH});
    else nameLabel_->setFrame({avatarX + 40 + 12, 5, 200, nameH});
    // Bubble.
    const double top = bubbleTop();
    // Clamped so a row shorter than the top plus 12 gives a zero-height bubble: H 30 with top 26
    // gives 0, not −8.
    const double bubbleH = std::max(0.0, H - 12 - top);
    // The bubble grows away from the avatar: leftwards from 5 left of the user's own avatar,
    // rightwards from 5 right of another's.
    const double bubbleX = isMyMessage_ ? avatarX - 5 - bubbleWidth_ : avatarX + 40 + 5;
    messageBackgroudView_->setFrame({bubbleX, top, bubbleWidth_, bubbleH});
    // Send state: left of the bubble, on the row's bottom rule.
    const gfx::Rect resend{bubbleX - 8 - 20, H - 12 - 20, 20, 20};
    messageResendBtn_->setFrame(resend);
    activityIndicatorView_->setFrame({bubbleX - 8 - 17, H - 12 - 17, 17, 17});
    // Framed only once messageCancelBtn() has made it: 28 square, centred on the resend button.
    if (messageCancelBtn_) messageCancelBtn_->setFrame({resend.midX() - 14, resend.midY() - 14, 28, 28});
    const gfx::Rect state{bubbleX - 5 - 25, top + bubbleH - 15, 25, 15};
    msgSendStateView_->setFrame(state);
    // Right-aligned text that ends where the state label ends, one 15-point line above it.
    msgReadTimeLabel_->setFrame({state.maxX() - 100, state.y() - 15, 100, 15});
    checkBoxImageView_->setFrame({isEditing_ ? 8.0 : -24.0, 16, 24, 24});
    // Last, so the subclass lays out against the bubble frame just set.
    layoutBubbleContent();
}

// Made and added to the content view, not to the bubble, on first call; later calls only change
// the text. It has no frame until layoutSendStatusLabel runs.
void DVBaseMessageCell::showSendStatusLabel(int64_t status) {
    if (!sendStatusLabel_) {
        sendStatusLabel_ = std::make_shared<ui::Label>();
        sendStatusLabel_->setTextAlignment(gfx::TextAlignment::Left);
        sendStatusLabel_->setTextColor(gfx::Color::rgb(170, 170, 170));
        sendStatusLabel_->setFont(gfx::Font::systemFont(10));
        contentView()->addSubview(sendStatusLabel_);
    }
    // Sending gets the first text; any other status gets the text passed through
    // KLLocalizedString.
    sendStatusLabel_->setText(status == KLMessageStatusSending ? "发送中" : KLLocalizedString("排队"));
}

// Removes and releases the label, so the next show makes a new one; with no label only the reset
// runs.
void DVBaseMessageCell::removeSendStatusLabel() {
    if (sendStatusLabel_) sendStatusLabel_->removeFromSuperview();
    sendStatusLabel_.reset();
}

// Reads the bubble's frame in content view coordinates, so it must run after the bubble is framed,
// as from layoutBubbleContent. Example: bubble (222, 8, 100, 60) puts the label at (318, 50, 40,
// 15), overlapping the bubble's right edge by 4 and ending 3 above its bottom.
void DVBaseMessageCell::layoutSendStatusLabel() {
    if (!sendStatusLabel_) return;
    const gfx::Rect f = messageBackgroudView()->frame();
    sendStatusLabel_->setFrame({f.maxX() - 4, f.maxY() - 3 - 15, 40, 15});
}
