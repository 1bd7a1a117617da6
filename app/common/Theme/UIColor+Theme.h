#pragma once
// The app's one palette. Every call builds a fresh colour; several roles share a value
// (main colour and the normal button, the two backgrounds, ...) but stay separate calls so
// that each role can change alone.
#include "UIColor+KLBaseKit.h"

namespace UIColor {
gfx::Color mainColor();
gfx::Color commonBackgroundColor();
// Half transparent from system version 15 on (the bar blurs what lies behind it).
gfx::Color navBackgroundColor();
gfx::Color navBackgroundColorForSystemVersion(int majorVersion);
gfx::Color chatBackgroundColor();
gfx::Color chatCellBackgroundColor();
gfx::Color tableViewSeparatorColor();
gfx::Color badgeBackgroundColor();
gfx::Color buttonNormalBackgroundColor();
gfx::Color buttonHighlightedBackgroundColor();
gfx::Color buttonGrayNormalBackgroundColor();
gfx::Color buttonGrayHighlightedBackgroundColor();
gfx::Color buttonDisableBackgroundColor();
gfx::Color redPointColor();
gfx::Color redPacketNavColor();
gfx::Color redPacketMainColor();
gfx::Color attendanceGreenColor();
gfx::Color layerBorderColor();
gfx::Color textBlueColor();
gfx::Color textBlackColor();
gfx::Color textDarkGrayColor();
gfx::Color textLightGrayColor();
gfx::Color textPlaceholderColor();
gfx::Color textRedColor();
gfx::Color textGreenColor();
gfx::Color textLinkColor();
}  // namespace UIColor

// The major version of the system the stand-in models.
inline constexpr int kKLSystemMajorVersion = 16;
