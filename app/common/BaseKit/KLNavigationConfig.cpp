/*
 * Keeps one shared set of bar values, filled with the app defaults on first use, and turns them
 * into a bar look for a single bar or for the default appearance.
 */
#include "KLNavigationConfig.h"

#include "UIColor+Theme.h"

KLNavigationConfig& KLNavigationConfig::shared() {
    static KLNavigationConfig config;
    return config;
}

KLNavigationConfig::KLNavigationConfig() { reset(); }

void KLNavigationConfig::reset() {
    translucent = false;
    hairlineHidden = false;
    tintColor = UIColor::textBlackColor();
    barTintColor = gfx::Color::white();
    // By default there is no separate bar background and no back picture.
    barBackgroundColor.reset();
    titleTextColor = UIColor::textBlackColor();
    hairlineColor = UIColor::tableViewSeparatorColor();
    backIndicatorImage.reset();
}

ui::NavigationBarLook KLNavigationConfig::look() const {
    ui::NavigationBarLook l;
    l.translucent = translucent;
    l.barTintColor = barTintColor;
    l.backgroundColor = barBackgroundColor;
    l.tintColor = tintColor;
    l.titleTextAttributes.color = titleTextColor;
    l.hairlineColor = hairlineColor;
    l.hairlineHidden = hairlineHidden;
    l.backIndicatorImage = backIndicatorImage;
    return l;
}

// Keeps the default appearance's back indicator when none is set, and always keeps its item
// spacing, which look() does not carry.
void KLNavigationConfig::apply() const {
    auto& a = ui::NavigationBar::appearance();
    auto l = look();
    if (!l.backIndicatorImage) l.backIndicatorImage = a.backIndicatorImage;
    l.itemSpacing = a.itemSpacing;
    a = l;
}
