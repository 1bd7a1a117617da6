/*
 * Draws a tab of the bottom bar: the group's icon is centred in the cell, capped at 30 points a
 * side. While the tab is selected, a white ground with rounded corners shows behind it and the
 * icon switches to its highlighted image.
 */
#include "DVEmojiGroupCell.h"

#include <algorithm>

#include "UIColor+Theme.h"

DVEmojiGroupCell::DVEmojiGroupCell(gfx::Rect frame) : ui::CollectionViewCell(frame) {
    setBackgroundColor(UIColor::chatBackgroundColor());
    auto selectedGround = std::make_shared<ui::View>();
    selectedGround->setBackgroundColor(gfx::Color::white());
    selectedGround->setCornerRadius(15);
    selectedGround->setClipsToBounds(true);
    selectedGround->setBorderColor(gfx::Color::clear());
    setSelectedBackgroundView(selectedGround);
    contentView()->addSubview(groupIconView());
}

// Created on first call. The constructor's call adds it to the content view, so every later caller
// gets that same view.
const std::shared_ptr<ui::ImageView>& DVEmojiGroupCell::groupIconView() {
    if (!groupIconView_) groupIconView_ = std::make_shared<ui::ImageView>();
    return groupIconView_;
}

void DVEmojiGroupCell::setEmojiGroup(std::shared_ptr<DVEmojiGroup> group) {
    emojiGroup_ = std::move(group);
    auto icon = groupIconView();
    // No group, or a group without an icon name, clears the image, so a reused cell keeps no icon
    // from its previous group; the highlighted image follows the same rule.
    icon->setImage(emojiGroup_ && emojiGroup_->groupIcon() ? gfx::Image::named(*emojiGroup_->groupIcon()) : nullptr);
    icon->setHighlightedImage(emojiGroup_ && emojiGroup_->groupIconHigh() ? gfx::Image::named(*emojiGroup_->groupIconHigh())
                                                                          : nullptr);
    setNeedsLayout();
}

void DVEmojiGroupCell::setSelected(bool selected) {
    ui::CollectionViewCell::setSelected(selected);
    // The icon's highlighted state follows the cell's selection, so a selected tab shows
    // groupIconHigh.
    groupIconView()->setHighlighted(selected);
}

void DVEmojiGroupCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    auto icon = groupIconView();
    // With no image the frame takes the cap, 30 by 30. Each side is capped on its own, so a 40 by
    // 20 icon gets a 30 by 20 frame, centred, and its shape is not kept.
    gfx::Size s = icon->image() ? icon->image()->size() : gfx::Size{kIconMaxSide, kIconMaxSide};
    s = {std::min(s.width, kIconMaxSide), std::min(s.height, kIconMaxSide)};
    icon->setFrame({b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height});
}
