/*
 * Base emoji cell: the background view shows the highlight image only while the flag is set, and
 * is resized to bgViewFrame at every layout.
 */
#include "DVEmojiBaseCell.h"

DVEmojiBaseCell::DVEmojiBaseCell(gfx::Rect frame) : ui::CollectionViewCell(frame) {
    bgView_ = std::make_shared<ui::ImageView>();
    contentView()->addSubview(bgView_);
}

void DVEmojiBaseCell::setEmojiItem(std::shared_ptr<DVEmoji> item) { emojiItem_ = std::move(item); }

void DVEmojiBaseCell::setShowHighlightImage(bool show) {
    showHighlightImage_ = show;
    bgView_->setImage(show ? highlightImage_ : nullptr);
}

void DVEmojiBaseCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    bgView_->setFrame(bgViewFrame(contentView()->bounds()));
}
