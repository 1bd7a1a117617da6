/*
 * Draws the time row: a 20-point pill, 5 points below the row's centre, with a label inset 8
 * points on each side. Config stores the binding, recolours pill and text for the skin flag and
 * sets the label from the message's date; layout then sizes the pill to that text, capped at 150
 * points.
 */
#include "DVOtherMessageOfTimeCell.h"

#include <algorithm>
#include <cmath>

#include "KLMessageItem.h"
#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "foundation/Clock.h"
#include "graphics/Font.h"
#include "kits/KLDateHelper.h"

DVOtherMessageOfTimeCell::DVOtherMessageOfTimeCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : DVOtherBaseMessageCell(style, reuseIdentifier) {
    // Starts with the skinned colour; config sets the pill image again for each message.
    timeBackgroundView_ = std::make_shared<ui::ImageView>(UIImage::kl_imageWithColor(gfx::Color::white(1, 0.5)));
    timeBackgroundView_->setClipsToBounds(true);
    // The border is clear, so its 0.5-point width draws nothing until a colour is set.
    timeBackgroundView_->setBorderColor(gfx::Color::clear());
    timeBackgroundView_->setBorderWidth(0.5);
    timeBackgroundView_->setCornerRadius(10);
    timeLabel_ = std::make_shared<ui::Label>();
    timeLabel_->setTextAlignment(gfx::TextAlignment::Center);
    timeLabel_->setFont(gfx::Font::systemFont(12));
    // The theme's readable grey: the light grey is 1.4:1 on the chat's background.
    timeLabel_->setTextColor(UIColor::textDarkGrayColor());
    timeBackgroundView_->addSubview(timeLabel_);
    contentView()->addSubview(timeBackgroundView_);
}

std::string DVOtherMessageOfTimeCell::timeTextForDate(double date) {
    const double now = fnd::Clock::now();
    // Same day means equal "yyyy-MM-dd" strings for the message time and now; a message at 09:05
    // today reads "今天 09:05", and any other day, even in another year, shows month, day and time.
    if (KLDateHelper::stringFromTimestamp(date, "yyyy-MM-dd") == KLDateHelper::stringFromTimestamp(now, "yyyy-MM-dd"))
        return KLLocalizedString("今天 ") + KLDateHelper::stringFromTimestamp(date, "HH:mm");
    return KLDateHelper::stringFromTimestamp(date, "MM-dd HH:mm");
}

void DVOtherMessageOfTimeCell::configOtherMessageChatTypeIsEditingIsChatSkinEnable(
    const std::shared_ptr<KLMessageItem>& message, int64_t chatType, bool isEditing, bool isChatSkinEnable) {
    DVOtherBaseMessageCell::configOtherMessageChatTypeIsEditingIsChatSkinEnable(message, chatType, isEditing,
                                                                               isChatSkinEnable);
    timeBackgroundView_->setImage(UIImage::kl_imageWithColor(isChatSkinEnable ? gfx::Color::white(1, 0.5)
                                                                              : gfx::Color::clear()));
    timeLabel_->setTextColor(isChatSkinEnable ? gfx::Color::black() : UIColor::textDarkGrayColor());
    // No message or no date leaves the label empty, and the pill shrinks to its 16 points of
    // padding.
    timeLabel_->setText(message && message->date() ? timeTextForDate(*message->date()) : std::string());
    setNeedsLayout();
}

void DVOtherMessageOfTimeCell::layoutSubviews() {
    DVOtherBaseMessageCell::layoutSubviews();
    const gfx::Rect cb = contentView()->bounds();
    const gfx::Size text = timeLabel_->sizeThatFits({150, 20});
    // Example: text 70.3 wide gives ceil 71 + 16 = 87; a wider text still stops at 150, leaving
    // the label 134.
    const double w = std::min(150.0, std::ceil(text.width) + 16);
    // The pill's top is the centre plus 5 minus half its height: in a 48-point row it spans 19 to
    // 39.
    timeBackgroundView_->setFrame({cb.midX() - w / 2, cb.midY() + 5 - 10, w, 20});
    timeLabel_->setFrame({8, 0, w - 16, 20});
}
