/*
 * Draws one reason chip. The constructor rounds the content view to radius 18 and adds a centred
 * label that shrinks its font to fit. configReasonItemCell sets the title and picks the colour
 * from isSelected, and layoutSubviews gives the label 4 points of inset on each side.
 */
#include "KLChargebackReasonItemCell.h"

#include "UIColor+Theme.h"

KLChargebackReasonItemCell::KLChargebackReasonItemCell() {
    contentView()->setCornerRadius(18);
    contentView()->setClipsToBounds(true);
    auto selected = std::make_shared<ui::View>();
    // A clear, rounded selected background, so a tap paints no square highlight over the pill; the
    // chosen state shows only through the content colour.
    selected->setBackgroundColor(gfx::Color::clear());
    selected->setCornerRadius(18);
    setSelectedBackgroundView(selected);
    label_ = std::make_shared<ui::Label>();
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setFont(gfx::Font::systemFont(14));
    label_->setTextColor(UIColor::textBlackColor());
    label_->setAdjustsFontSizeToFitWidth(true);
    contentView()->addSubview(label_);
}

void KLChargebackReasonItemCell::configReasonItemCell(const std::shared_ptr<KLChargebackReasonItem>& item) {
    // A null item leaves the chip as it was.
    if (!item) return;
    label_->setText(item->reasonTitle);
    contentView()->setBackgroundColor(item->isSelected ? UIColor::mainColor() : UIColor::commonBackgroundColor());
}

void KLChargebackReasonItemCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    label_->setFrame({4, 0, std::max(0.0, b.width() - 8), b.height()});
}
