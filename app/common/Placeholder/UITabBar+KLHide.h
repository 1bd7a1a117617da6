#pragma once
// Every tab bar of the app refuses to be shown again once hidden: a request to hide goes
// through, a request to show is ignored. Installed once at start-up (the platform's tab
// bar asks the filter on every request).
#include "ui/TabBarController.h"

// The answer for one request: true lets it through.
bool kl_setHidden(ui::TabBar& tabBar, bool hidden);
// Installs kl_setHidden as the filter of every tab bar (again after a UI reset in tests).
void UITabBar_KLHide_install();
