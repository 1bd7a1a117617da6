/*
 * Each role calls colorWithHexString on its own fixed hex string, so every call builds a new
 * colour and changing a role means editing its one line. Only the navigation background adds an
 * alpha, and it picks that alpha by system version.
 */
#include "UIColor+Theme.h"

namespace UIColor {
gfx::Color mainColor() { return colorWithHexString("#66dc79"); }
gfx::Color commonBackgroundColor() { return colorWithHexString("F1F1F1"); }
// This passes kKLSystemMajorVersion, which is 16, so the rule below always gives the bar colour an
// alpha of 0.5.
gfx::Color navBackgroundColor() { return navBackgroundColorForSystemVersion(kKLSystemMajorVersion); }
gfx::Color navBackgroundColorForSystemVersion(int majorVersion) {
    // Version 15 or later gives alpha 0.5 and any earlier version gives 1.0. For example, 14 is
    // opaque while 15 and 16 are half transparent.
    return colorWithHexString("E5E5E5", majorVersion >= 15 ? 0.5 : 1.0);
}
gfx::Color chatBackgroundColor() { return colorWithHexString("F1F1F1"); }
gfx::Color chatCellBackgroundColor() { return colorWithHexString("ECEDF1"); }
gfx::Color tableViewSeparatorColor() { return colorWithHexString("F0F0F0"); }
gfx::Color badgeBackgroundColor() { return colorWithHexString("EB4D3C"); }
// This uses the same string as mainColor. In the same way, redPointColor matches textRedColor and
// textLinkColor matches textDarkGrayColor. Changing one of a pair leaves its twin unchanged.
gfx::Color buttonNormalBackgroundColor() { return colorWithHexString("#66dc79"); }
gfx::Color buttonHighlightedBackgroundColor() { return colorWithHexString("#43bf59"); }
gfx::Color buttonGrayNormalBackgroundColor() { return colorWithHexString("F5F5F5"); }
gfx::Color buttonGrayHighlightedBackgroundColor() { return colorWithHexString("F0F0F0"); }
gfx::Color buttonDisableBackgroundColor() { return colorWithHexString("DEDEDE"); }
gfx::Color redPointColor() { return colorWithHexString("#da4a4a"); }
gfx::Color redPacketNavColor() { return colorWithHexString("C62C27"); }
gfx::Color redPacketMainColor() { return colorWithHexString("B22523"); }
gfx::Color attendanceGreenColor() { return colorWithHexString("4CDA64"); }
gfx::Color layerBorderColor() { return colorWithHexString("EEEEEE"); }
gfx::Color textBlueColor() { return colorWithHexString("18B4ED"); }
gfx::Color textBlackColor() { return colorWithHexString("#121813"); }
gfx::Color textDarkGrayColor() { return colorWithHexString("#767977"); }
gfx::Color textLightGrayColor() { return colorWithHexString("#cfd1cf"); }
gfx::Color textPlaceholderColor() { return colorWithHexString("#eaeaea"); }
gfx::Color textRedColor() { return colorWithHexString("#da4a4a"); }
gfx::Color textGreenColor() { return colorWithHexString("21D398"); }
gfx::Color textLinkColor() { return colorWithHexString("#767977"); }
}  // namespace UIColor
