/*
 * Builds the chip's view tree once and refreshes it for each item. commonInit lays out a white
 * rounded container that fills the cell, a 16-point icon 5 from its left, and the title 6 right of
 * the icon and 13 from the right edge, so a chip is 40 points wider than its text. configCell then
 * picks the icon and label for the item's type and status.
 */
#include "KLInputMenuCell.h"

#include "KLInputMenuItem.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "graphics/Font.h"
#include "ui/Layout.h"

KLInputMenuCell::KLInputMenuCell(gfx::Rect frame) : ui::CollectionViewCell(frame) { commonInit(); }

void KLInputMenuCell::commonInit() {
    setBackgroundColor(gfx::Color::clear());
    auto container = std::make_shared<ui::View>();
    container->setBackgroundColor(gfx::Color::white());
    container->setCornerRadius(13);
    container->setBorderWidth(0.5);
    container->setBorderColor(gfx::Color::clear());
    container->setClipsToBounds(true);
    contentView()->addSubview(container);
    ui::Layout::make(container, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });

    auto icon = std::make_shared<ui::ImageView>();
    container->addSubview(icon);
    ui::Layout::make(icon, [](ui::ConstraintMaker& m) {
        m.left().equalToSuperview().offset(5);
        m.size().equalTo(gfx::Size{16, 16});
        m.centerY().equalToSuperview();
    });

    auto title = std::make_shared<ui::Label>();
    title->setFont(gfx::Font::systemFont(12));
    container->addSubview(title);
    ui::Layout::make(title, [&](ui::ConstraintMaker& m) {
        m.top().bottom().equalToSuperview();
        m.left().equalTo(icon, ui::LayoutAttribute::Right).offset(6);
        m.right().equalToSuperview().offset(-13);
    });

    // The cell keeps its subviews only weakly; they live while the view tree holds them, and every
    // accessor can return null, which configCell checks.
    containerView_ = container;
    iconView_ = icon;
    titleLabel_ = title;
}

void KLInputMenuCell::configCell(const std::shared_ptr<KLInputMenuItem>& item) {
    if (!item) return;
    // Rows are indexed by type and columns by received state: column 0 when status is 0, column 1
    // for any other status.
    static const char* const kIcons[3][2] = {
        {"icon_chat_input_menu_gift_unget", "icon_chat_input_menu_gift_get"},
        {"icon_chat_input_menu_traffic_unget", "icon_chat_input_menu_traffic_get"},
        {"icon_chat_input_menu_coupons_unget", "icon_chat_input_menu_coupons_get"},
    };
    // Types past Coupons (2) would index outside the table, so the chip is left untouched.
    if (item->type() > KLInputMenuItem::Coupons) return;
    const bool received = item->status() != 0;
    if (auto icon = iconView()) icon->setImage(gfx::Image::named(kIcons[item->type()][received ? 1 : 0]));
    if (auto title = titleLabel()) {
        title->setText(KLLocalizedString(received ? "已领" : "未领"));
        title->setTextColor(received ? UIColor::textBlackColor() : UIColor::textLightGrayColor());
    }
}
