/*
 * Builds and lays out one cell of the long-press menu. The constructor adds a centred icon and a
 * white, wrapping 12-point title. The factory gives the cell an image, a title and grey
 * backgrounds for the normal and pressed states. Each layout pins the icon near the top and fits
 * the title below it.
 */
#include "KLMenuCtlItemBtn.h"

#include "UIColor+KLBaseKit.h"
#include "graphics/Font.h"

// The button's subview list owns both subviews; the button keeps only weak pointers to them.
KLMenuCtlItemBtn::KLMenuCtlItemBtn(gfx::Rect frame) : ui::Button(ui::ButtonType::Custom, frame) {
    auto icon = std::make_shared<ui::ImageView>();
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::systemFont(12));
    label->setTextColor(gfx::Color::white());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setNumberOfLines(0);
    addSubview(icon);
    addSubview(label);
    iconView_ = icon;
    nameLabel_ = label;
}

std::shared_ptr<KLMenuCtlItemBtn> KLMenuCtlItemBtn::factoryBtnWithIconTitle(const std::string& icon, const std::string& title) {
    auto btn = std::make_shared<KLMenuCtlItemBtn>();
    btn->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::colorWithHexString("5C5C5C")), ui::ControlStateNormal);
    btn->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::colorWithHexString("4C4C4C")), ui::ControlStateHighlighted);
    if (auto v = btn->iconView()) v->setImage(gfx::Image::named(icon));
    if (auto l = btn->nameLabel()) l->setText(title);
    return btn;
}

void KLMenuCtlItemBtn::layoutSubviews() {
    ui::Button::layoutSubviews();
    const gfx::Rect b = bounds();
    auto icon = iconView_.lock();
    auto label = nameLabel_.lock();
    // For a 56-wide cell, the 19-point icon sits at x 18.5, y 15. The title starts 5 below it at
    // 39, is inset 2 on each side (52 wide) and is as tall as its text needs.
    if (icon) icon->setFrame({b.width() / 2 - 9.5, 15, 19, 19});
    if (label) {
        const double w = b.width() - 4;
        const gfx::Size s = label->sizeThatFits({w, 10000});
        label->setFrame({2, 15 + 19 + 5, w, s.height});
    }
}
