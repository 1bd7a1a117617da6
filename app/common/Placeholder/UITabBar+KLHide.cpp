/*
 * Filters tab-bar visibility requests, answering each one with the hidden flag it asked for.
 */
#include "UITabBar+KLHide.h"

bool kl_setHidden(ui::TabBar& tabBar, bool hidden) {
    (void)tabBar;
    return hidden;
}

void UITabBar_KLHide_install() { ui::TabBar::setHiddenFilter(&kl_setHidden); }
