/*
 * Builds and lays out the notice row: a rounded pill holding an icon and a centred title that may
 * take many lines, sized to its text and centred in the row. The config override first stores the
 * binding through the base, then recolours the pill and title for the skin flag, blocks touches
 * while editing and, for a recalled message, hides the icon and sets the recall text in small grey
 * type. Layout reads whether the icon is hidden, so it has to run after config, which
 * setNeedsLayout schedules.
 */
#include "DVOtherMessageOfRedPacketCell.h"

#include <algorithm>
#include <cmath>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLMessageItem.h"
#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "graphics/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

DVOtherMessageOfRedPacketCell::DVOtherMessageOfRedPacketCell(ui::TableViewCellStyle style,
                                                             const std::string& reuseIdentifier)
    : DVOtherBaseMessageCell(style, reuseIdentifier) {
    // Starts with the skinned colour; each config sets the pill image again.
    messageContentView_ = std::make_shared<ui::ImageView>(UIImage::kl_imageWithColor(gfx::Color::white(1, 0.5)));
    messageContentView_->setUserInteractionEnabled(true);
    messageContentView_->setCornerRadius(10);
    messageContentView_->setClipsToBounds(true);
    // Touches on the pill stop here; a tap on a notice does nothing.
    auto tap = std::make_shared<ui::TapGestureRecognizer>([](ui::GestureRecognizer&) {});
    tap->setCancelsTouchesInView(false);
    tap->setDelaysTouchesEnded(false);
    messageContentView_->addGestureRecognizer(tap);
    redPacketIconView_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_message_cell_redPacket_logo"));
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setFont(gfx::Font::systemFont(14));
    titleLabel_->setTextColor(gfx::Color::black());
    titleLabel_->setBackgroundColor(gfx::Color::clear());
    titleLabel_->setNumberOfLines(0);
    messageContentView_->addSubview(redPacketIconView_);
    messageContentView_->addSubview(titleLabel_);
    contentView()->addSubview(messageContentView_);
}

void DVOtherMessageOfRedPacketCell::configOtherMessageChatTypeIsEditingIsChatSkinEnable(
    const std::shared_ptr<KLMessageItem>& message, int64_t chatType, bool isEditing, bool isChatSkinEnable) {
    DVOtherBaseMessageCell::configOtherMessageChatTypeIsEditingIsChatSkinEnable(message, chatType, isEditing,
                                                                               isChatSkinEnable);
    // With the skin off the pill is clear and the title white.
    messageContentView_->setImage(UIImage::kl_imageWithColor(isChatSkinEnable ? gfx::Color::white(1, 0.5)
                                                                               : gfx::Color::clear()));
    titleLabel_->setTextColor(isChatSkinEnable ? gfx::Color::black() : gfx::Color::white());
    // While editing, nothing in the row takes touches.
    contentView()->setUserInteractionEnabled(!isEditing);
    if (message && message->msgType() == KLMessageTypeRecalled) {
        auto account = KLAccountManager::currentAccount();
        // Without an account the uid is 0, so only a sender id of 0 would read as the user's own
        // recall.
        const int64_t uid = account ? account->uid() : 0;
        const std::string text = KLLocalizedString(
            message->fromId() == uid ? "你撤回了一条消息" : "对方撤回了一条消息");
        redPacketIconView_->setHidden(true);
        gfx::TextAttributes attrs;
        attrs.font = gfx::Font::systemFont(12);
        // The theme's readable grey: the light grey is 1.4:1 on the chat's background.
        attrs.foregroundColor = UIColor::textDarkGrayColor();
        // The attributed grey and 12-point font replace the skin colour and 14-point font set on
        // the label for this text.
        titleLabel_->setAttributedText(gfx::AttributedString(text, attrs));
    }
    setNeedsLayout();
}

void DVOtherMessageOfRedPacketCell::layoutSubviews() {
    DVOtherBaseMessageCell::layoutSubviews();
    const gfx::Rect cb = contentView()->bounds();
    // The pill is at most the screen width minus 30.
    const double maxPill = ui::Screen::main().bounds().width() - 30;
    const gfx::Size icon = redPacketIconView_->intrinsicContentSize();
    const double iconW = std::max(0.0, icon.width), iconH = std::max(0.0, icon.height);
    // A hidden icon (a recall notice) gives up its place, so the words sit in the middle
    // of the pill and the pill in the middle of the row.
    const double labelX = redPacketIconView_->isHidden() ? 8 : 15 + iconW + 5;
    // Room for the words is the pill's cap minus their left inset and 8 points of right padding,
    // never below zero.
    const double maxLabel = std::max(0.0, maxPill - labelX - 8);
    const gfx::Size text = titleLabel_->sizeThatFits({maxLabel, 10000});
    const double labelW = std::min(maxLabel, std::ceil(text.width));
    const double labelH = std::ceil(text.height);
    // Example: with the icon hidden and text 100 by 17, labelX is 8, w is 116, h is max(20, 27) =
    // 27, and the label gets {8, 5, 100, 17}; a 20-point icon moves labelX to 40.
    const double w = labelX + labelW + 8, h = std::max(20.0, labelH + 10);
    messageContentView_->setFrame({cb.midX() - w / 2, cb.midY() - h / 2, w, h});
    // The icon sits 15 points in and is centred vertically in the pill.
    redPacketIconView_->setFrame({15, h / 2 - iconH / 2, iconW, iconH});
    titleLabel_->setFrame({labelX, 5, labelW, h - 10});
}
