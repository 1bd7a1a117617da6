/*
 * Builds the shared picker chrome. Each function makes a fresh view on every call and wires its
 * tap to the closure it is given.
 */
#include "kits/KLPickerChrome.h"

#include <algorithm>
#include <cmath>

#include "kits/KLLocalizedHelper.h"
#include "ui/Label.h"

std::shared_ptr<ui::BarButtonItem> KLPickerCancelItem(std::function<void()> onTap) {
    auto button = ui::Button::create(ui::ButtonType::Custom);
    // The title goes through the localisation helper, so the text shown, and the width worked out
    // below, depend on the current language.
    button->setTitle(KLLocalizedHelper::shared().localizedStringForKey("取消"));
    button->setTitleColor(gfx::Color::rgb(0x33, 0x33, 0x33));
    button->titleLabel()->setFont(gfx::Font::systemFont(16));
    // 48 points hold "取消"; a longer translation ("Cancel") widens the button.
    button->setFrame({0, 0, std::max(48.0, std::ceil(button->titleLabel()->intrinsicContentSize().width) + 4), 44});
    // The closure is moved into the target. The control the button passes in is ignored.
    button->addTarget([onTap = std::move(onTap)](ui::Control&) { onTap(); }, ui::TouchUpInside);
    return ui::BarButtonItem::withCustomView(button);
}

std::shared_ptr<ui::View> KLPickerBottomBar() {
    auto bar = std::make_shared<ui::View>();
    bar->setBackgroundColor(gfx::Color::rgb(0xf7, 0xf7, 0xf7));
    return bar;
}

std::shared_ptr<ui::Button> KLPickerConfirmButton(const KLPickerButtonColors& colors, std::function<void()> onTap) {
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->titleLabel()->setFont(gfx::Font::systemFont(14));
    button->setTitleColor(gfx::Color::white());
    // One solid image per state sets the colour: normal, highlighted while pressed, and disabled.
    // The button switches between them by its state.
    button->setBackgroundImage(gfx::Image::solidColor(colors.btnNormalColor()));
    button->setBackgroundImage(gfx::Image::solidColor(colors.btnHighColor()), ui::ControlStateHighlighted);
    button->setBackgroundImage(gfx::Image::solidColor(colors.btnDisableColor()), ui::ControlStateDisabled);
    button->setCornerRadius(4);
    // Clipping to bounds makes the solid background images follow the 4-point rounded corners.
    button->setClipsToBounds(true);
    button->addTarget([onTap = std::move(onTap)](ui::Control&) { onTap(); }, ui::TouchUpInside);
    return button;
}
