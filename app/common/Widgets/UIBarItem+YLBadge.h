#pragma once
// Badges on bar items (tab bar items and bar button items). The badge is made hidden on
// first use and placed on the item's first image view: inside it, or, when that image view
// clips, beside it in the item's view aligned to its frame.
#include <cstdint>
#include <memory>
#include <string>

#include "YLBadge.h"
#include "ui/BarItems.h"

std::shared_ptr<YLBadge> yl_badge(ui::BarItem& item);
// Unhides the badge; its text stays.
void yl_showBadge(ui::BarItem& item);
// The number as text, capped by the badge ("99+" for 100 with the default maxDigit).
void yl_showBadgeNumber(ui::BarItem& item, int64_t number);
void yl_showBadgeText(ui::BarItem& item, const std::string& text);
// No text, hidden.
void yl_clearBadge(ui::BarItem& item);
