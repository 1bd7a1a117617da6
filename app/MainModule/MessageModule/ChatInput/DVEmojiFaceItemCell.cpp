/*
 * Shows one item of the face page. An emoji item puts its text in the label and hides the picture.
 * Any other item hides the label and shows a bundle picture named after the face, trying the .gif
 * first and the .png when there is none.
 */
#include "DVEmojiFaceItemCell.h"

#include "graphics/Font.h"

DVEmojiFaceItemCell::DVEmojiFaceItemCell(gfx::Rect frame) : DVEmojiBaseCell(frame) {
    imageView_ = std::make_shared<ui::ImageView>();
    emojiLabel_ = std::make_shared<ui::Label>();
    emojiLabel_->setTextAlignment(gfx::TextAlignment::Center);
    emojiLabel_->setTextColor(gfx::Color::black());
    emojiLabel_->setFont(gfx::Font::systemFont(35));
    emojiLabel_->setAdjustsFontSizeToFitWidth(true);
    contentView()->addSubview(imageView_);
    contentView()->addSubview(emojiLabel_);
}

void DVEmojiFaceItemCell::setEmojiItem(std::shared_ptr<DVEmoji> item) {
    DVEmojiBaseCell::setEmojiItem(std::move(item));
    // For an emoji item the label's text is the item's emojiPath; a missing one shows as empty
    // text.
    if (emojiItem_ && emojiItem_->type() == DVEmojiTypeEmoji) {
        emojiLabel_->setHidden(false);
        emojiLabel_->setText(emojiItem_->emojiPath().value_or(""));
        imageView_->setHidden(true);
        return;
    }
    emojiLabel_->setHidden(true);
    imageView_->setHidden(false);
    // The image stays null, which clears a picture left from the cell's previous item, when there
    // is no item, its name is missing or empty, or the name holds a slash.
    gfx::ImagePtr image;
    if (emojiItem_ && emojiItem_->emojiName() && !emojiItem_->emojiName()->empty()) {
        const std::string& name = *emojiItem_->emojiName();
        // A face name is a file name of the bundle, never a path.
        if (name.find('/') == std::string::npos) {
            image = gfx::Image::named(name + ".gif");
            if (!image) image = gfx::Image::named(name + ".png");
        }
    }
    imageView_->setImage(image);
}

void DVEmojiFaceItemCell::layoutSubviews() {
    DVEmojiBaseCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    const double s = kContentSide;
    imageView_->setFrame({b.midX() - s / 2, b.midY() - s / 2, s, s});
    // Its centre 1 point above the cell's centre.
    emojiLabel_->setFrame({b.midX() - s / 2, b.midY() - 1 - s / 2, s, s});
}
