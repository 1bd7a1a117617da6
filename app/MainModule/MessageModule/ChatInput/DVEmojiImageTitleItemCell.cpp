/*
 * Lays out a titled picture. The 12-point, half-white title runs across the bottom, one line high,
 * and a 40-point square picture is centred just above it. The highlight ground is a square as wide
 * as the content.
 */
#include "DVEmojiImageTitleItemCell.h"
#include <cmath>

#include "UIColor+Theme.h"
#include "graphics/Font.h"
#include "ui/NetworkImage.h"

namespace {
constexpr double kImageSide = 40;
}

DVEmojiImageTitleItemCell::DVEmojiImageTitleItemCell(gfx::Rect frame) : DVEmojiBaseCell(frame) {
    imageView_ = std::make_shared<ui::ImageView>();
    label_ = std::make_shared<ui::Label>();
    label_->setTextColor(gfx::Color::white(0.5));
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setFont(gfx::Font::systemFont(12));
    contentView()->addSubview(imageView_);
    contentView()->addSubview(label_);
    setHighlightImage(UIImage::kl_imageWithColor(UIColor::chatBackgroundColor()));
}

void DVEmojiImageTitleItemCell::setEmojiItem(std::shared_ptr<DVEmoji> item) {
    DVEmojiBaseCell::setEmojiItem(std::move(item));
    // A missing item or address gives an empty URL; the placeholder is still passed along.
    const std::string url = emojiItem_ ? emojiItem_->emojiURL().value_or("") : "";
    ui::setImageWithURL(*imageView_, url, gfx::Image::named("icon_imageLoad_placeholder"));
    label_->setText(emojiItem_ ? emojiItem_->emojiName().value_or("") : "");
}

gfx::Rect DVEmojiImageTitleItemCell::bgViewFrame(const gfx::Rect& content) const {
    // A square whose side is the content width, from the top-left corner: a 60 by 80 content gives
    // a 60 by 60 ground.
    return {content.minX(), content.minY(), content.width(), content.width()};
}

void DVEmojiImageTitleItemCell::layoutSubviews() {
    DVEmojiBaseCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    const double labelHeight = std::ceil(label_->font().lineHeight());
    const gfx::Rect labelFrame{0, b.height() - labelHeight, b.width(), labelHeight};
    label_->setFrame(labelFrame);
    // For a 60 by 80 content with a line height of 14.3, the label is 15 high at y 65, and the
    // picture sits at (10, 25) with its bottom on the label's top.
    imageView_->setFrame({b.midX() - kImageSide / 2, labelFrame.minY() - kImageSide, kImageSide, kImageSide});
}
