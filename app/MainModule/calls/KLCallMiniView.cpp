/*
 * Builds the incoming-call banner's avatar, name, tip and two buttons once in the constructor,
 * lays them out from the right edge inward on every layout pass, and turns taps into calls of
 * three std::function members. A tap anywhere on the banner goes through the tap recognizer to
 * clickMiniView, and the buttons' touch-up-inside targets go to clickHangupBtn and clickPickupBtn;
 * each of these calls its block only when one is set. The contact, video flag and configuration
 * stay as given at construction, and only updateToAudioStatus changes a picture afterwards.
 */
#include "KLCallMiniView.h"

#include <algorithm>
#include <cmath>

#include "DVNameUtility.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "ui/GestureRecognizer.h"
#include "ui/NetworkImage.h"

namespace {
// Sizes in points: the avatar and both buttons are 40 square, the tip's one-line height is 17, and
// the tip wraps to at most two lines.
constexpr double kAvatarTop = 31, kAvatarLeft = 21, kAvatar = 40, kButton = 40, kTipHeight = 17;
constexpr int kTipLines = 2;
}  // namespace

KLCallMiniView::KLCallMiniView(gfx::Rect frame, std::shared_ptr<KLContactItem> chatUser, bool isVideo,
                               std::shared_ptr<KLFaceTimeConfig> config)
    : ui::View(frame), chatUser_(std::move(chatUser)), isVideo_(isVideo), config_(std::move(config)) {
    // Every subview is made here, before the first layoutSubviews, which uses them without
    // checking for null.
    build();
}

void KLCallMiniView::build() {
    auto* self = this;  // the recognizer and the buttons live in this view
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer&) { self->clickMiniView(); }));

    avatarView_ = std::make_shared<ui::ImageView>();
    avatarView_->setClipsToBounds(true);
    avatarView_->setBorderColor(gfx::Color{0, 0, 0, 0});
    avatarView_->setCornerRadius(4);
    // Decoded for the small square it is shown in, whatever size the caller's picture has.
    ui::setImageWithURL(*avatarView_, chatUser_ ? chatUser_->avatarUrl().value_or("") : "",
                        gfx::Image::named("icon_common_avatar_boy"), ui::ImageRetryFailed, nullptr,
                        {kAvatar, kAvatar});
    addSubview(avatarView_);

    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setTextColor(gfx::Color{1, 1, 1, 1});
    nameLabel_->setFont(gfx::Font::systemFont(17));
    // Without a contact the name label stays empty.
    nameLabel_->setText(chatUser_ ? DVNameUtility::selectNameShow(chatUser_) : "");
    addSubview(nameLabel_);

    tipLabel_ = std::make_shared<ui::Label>();
    tipLabel_->setTextColor(UIColor::textLightGrayColor());
    tipLabel_->setFont(gfx::Font::systemFont(13));
    tipLabel_->setText(KLLocalizedString(isVideo_ ? "邀请你视频通话..." : "邀请你语音通话..."));
    tipLabel_->setNumberOfLines(kTipLines);
    addSubview(tipLabel_);

    hangupBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    hangupBtn_->setImage(gfx::Image::named("btn_videochat_callmini_hangup_normal"));
    hangupBtn_->setImage(gfx::Image::named("btn_videochat_callmini_hangup_high"), ui::ControlStateHighlighted);
    hangupBtn_->addTarget([self](ui::Control&) { self->clickHangupBtn(); }, ui::TouchUpInside);
    addSubview(hangupBtn_);

    pickupBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    // The answer button's pictures follow isVideo_; updateToAudioStatus later puts the voice pair
    // over the video pair.
    const char* normal = isVideo_ ? "btn_videochat_callmini_videoPick_normal" : "btn_videochat_callmini_audioPick_normal";
    const char* high = isVideo_ ? "btn_videochat_callmini_videoPick_high" : "btn_videochat_callmini_audioPick_high";
    pickupBtn_->setImage(gfx::Image::named(normal));
    pickupBtn_->setImage(gfx::Image::named(high), ui::ControlStateHighlighted);
    pickupBtn_->addTarget([self](ui::Control&) { self->clickPickupBtn(); }, ui::TouchUpInside);
    addSubview(pickupBtn_);
}

std::optional<std::string> KLCallMiniView::currentRecordId() const {
    // Gives nullopt either when there is no configuration or when the configuration holds no
    // record id.
    if (!config_) return std::nullopt;
    return config_->recordId();
}

void KLCallMiniView::updateToAudioStatus() {
    pickupBtn_->setImage(gfx::Image::named("btn_videochat_callmini_audioPick_normal"));
    pickupBtn_->setImage(gfx::Image::named("btn_videochat_callmini_audioPick_high"), ui::ControlStateHighlighted);
}

void KLCallMiniView::clickMiniView() {
    if (clickMiniViewBlock) clickMiniViewBlock();
}

void KLCallMiniView::clickHangupBtn() {
    if (clickHangupBtnBlock) clickHangupBtnBlock();
}

void KLCallMiniView::clickPickupBtn() {
    // The configuration and contact go to the handler exactly as this view holds them, null
    // included.
    if (clickPickupBtnBlock) clickPickupBtnBlock(config_, chatUser_);
}

void KLCallMiniView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double w = bounds().size.width;
    avatarView_->setFrame({kAvatarLeft, kAvatarTop, kAvatar, kAvatar});
    // The buttons are centred on the avatar's middle. On a 375-wide view: centerY = 31 + 20 = 51,
    // pickupX = 375 − 21 − 40 = 314, hangupX = 314 − 32 − 40 = 242, nameX = 21 + 40 + 10 = 71, so
    // the name gets 242 − 10 − 71 = 161 points.
    const double centerY = kAvatarTop + kAvatar / 2;
    const double pickupX = w - 21 - kButton;
    pickupBtn_->setFrame({pickupX, centerY - kButton / 2, kButton, kButton});
    const double hangupX = pickupX - 32 - kButton;
    hangupBtn_->setFrame({hangupX, centerY - kButton / 2, kButton, kButton});
    const double nameX = kAvatarLeft + kAvatar + 10;
    nameLabel_->setFrame({nameX, kAvatarTop, std::max(0.0, hangupX - 10 - nameX), 20});
    // The tip ends where the name does, clear of the hang-up button. A text longer than
    // that (English, Thai) wraps onto a second line below rather than run under the button.
    const double room = std::max(0.0, hangupX - 10 - nameX);
    const double natural = tipLabel_->intrinsicContentSize().width;
    double tipHeight = kTipHeight;
    // Only a tip wider than the room is measured at the room's width. One that wraps takes at
    // least 17 points of height, and a 2-line label gives roughly twice that.
    if (natural > room) tipHeight = std::max(kTipHeight, std::ceil(tipLabel_->sizeThatFits({room, 0}).height));
    // The tip starts 4 points below the 20-point name line. Its width is its natural width, cut to
    // the room when it is wider.
    tipLabel_->setFrame({nameX, kAvatarTop + 20 + 4, std::min(natural, room), tipHeight});
}
