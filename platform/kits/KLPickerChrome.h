#pragma once
// The parts the pickers' list pages share: the cancel item at the right of the
// navigation bar, the grey bottom bar, and its confirm button in the configured colours.
#include <functional>
#include <memory>

#include "kits/KLPickerButtonColors.h"
#include "ui/BarItems.h"
#include "ui/Button.h"

// "取消" in dark grey; `onTap` runs on a tap.
std::shared_ptr<ui::BarButtonItem> KLPickerCancelItem(std::function<void()> onTap);
// The bar below the list (the caller adds it and sets its frame).
std::shared_ptr<ui::View> KLPickerBottomBar();
// White 14 pt title on a rounded background of the colour for each state; `onTap` runs
// on a tap. The caller sets its title and frame.
std::shared_ptr<ui::Button> KLPickerConfirmButton(const KLPickerButtonColors& colors, std::function<void()> onTap);
