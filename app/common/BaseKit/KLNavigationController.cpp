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
