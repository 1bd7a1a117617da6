/*
 * Builds one grid cell of the more-menu and keeps it in step with its item. The constructor adds
 * the icon button, the red point and the title to the content view, then ends with
 * setItem(nullptr), so a new cell starts blank until the menu gives it an item. On each reuse
 * setItem refills the cell or blanks it again. layoutSubviews places the three views from the
 * content bounds.
 */
#include "DVMoreMenuCell.h"

#include "UIColor+Theme.h"
#include "graphics/Font.h"

namespace {
constexpr double kIconSide = 64, kIconTop = 12;
constexpr double kRedPointSide = 8;
constexpr double kTitleGap = 6, kTitleHeight = 16;
}  // namespace

DVMoreMenuCell::DVMoreMenuCell(gfx::Rect frame) : ui::CollectionViewCell(frame) {
    iconButton_ = ui::Button::create(ui::ButtonType::Custom);
    iconButton_->setExclusiveTouch(true);
    iconButton_->addTarget([this](ui::Control&) { iconButtonDown(); }, ui::TouchUpInside);
    redPointView_ = std::make_shared<ui::ImageView>();
    redPointView_->setCornerRadius(kRedPointSide / 2);
    redPointView_->setClipsToBounds(true);
    redPointView_->setBackgroundColor(UIColor::redPointColor());
    redPointView_->setBorderColor(gfx::Color::clear());
    redPointView_->setHidden(true);
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(gfx::Font::systemFont(12));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setTextColor(UIColor::textDarkGrayColor());
    titleLabel_->setBackgroundColor(gfx::Color::clear());
    contentView()->addSubview(iconButton_);
    contentView()->addSubview(redPointView_);
    contentView()->addSubview(titleLabel_);
    setItem(nullptr);
}

void DVMoreMenuCell::setItem(std::shared_ptr<DVMoreMenuItem> item) {
    item_ = std::move(item);
    if (item_) {
        setUserInteractionEnabled(true);
        titleLabel_->setHidden(false);
        iconButton_->setHidden(false);
        titleLabel_->setText(item_->title());
        iconButton_->setImage(gfx::Image::named(item_->imagePath()), ui::ControlStateNormal);
        iconButton_->setImage(gfx::Image::named(item_->highImagePath()), ui::ControlStateHighlighted);
        // Both branches hide the red point, so a reused cell never carries one over; only a holder
        // of redPointView() can show it.
        redPointView_->setHidden(true);
    } else {
        titleLabel_->setHidden(true);
        iconButton_->setHidden(true);
        redPointView_->setHidden(true);
        // Interaction is turned off too, so a blank padding cell takes no touches.
        setUserInteractionEnabled(false);
    }
}

void DVMoreMenuCell::iconButtonDown() {
    if (clickBlock_) clickBlock_(item_);
}

void DVMoreMenuCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    // The icon is centred horizontally. With bounds 87.75 wide, x = (87.75 − 64) / 2 = 11.875 and
    // y = 12; the title then starts at 12 + 64 + 6 = 82 and spans the full width.
    const gfx::Rect icon{(b.width() - kIconSide) / 2, kIconTop, kIconSide, kIconSide};
    iconButton_->setFrame(icon);
    // Its top 3 above the icon's top, its right edge 3 right of the icon's right edge.
    redPointView_->setFrame({icon.maxX() + 3 - kRedPointSide, icon.minY() - 3, kRedPointSide, kRedPointSide});
    titleLabel_->setFrame({0, icon.maxY() + kTitleGap, b.width(), kTitleHeight});
}
