/*
 * Gives each bar the shared config's look when the view loads, keeping the bar's own back
 * indicator if the config has none and always keeping the bar's item spacing.
 */
#include "KLNavigationController.h"

#include "KLNavigationConfig.h"

void KLNavigationController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    auto bar = navigationBar();
    auto look = KLNavigationConfig::shared().look();
    if (!look.backIndicatorImage) look.backIndicatorImage = bar->look().backIndicatorImage;
    look.itemSpacing = bar->look().itemSpacing;
    bar->setLook(look);
}

void KLNavigationController::configTitleColorBarTintColor(ui::NavigationController& nav, gfx::Color titleColor,
                                                          gfx::Color barTintColor) {
    // Edits the look in place, so the bar's other values stay as they are.
    auto& look = nav.navigationBar()->mutableLook();
    look.titleTextAttributes.color = titleColor;
    look.barTintColor = barTintColor;
}
