/*
 * Holds the shared screen's device profile and brightness, and the three built-in profiles. A
 * profile switch announces a status bar height change.
 */
#include "ui/Screen.h"

#include <algorithm>

#include "foundation/NotificationCenter.h"

namespace ui {

DeviceProfile DeviceProfile::tall() { return {"812", {375, 812}, 3, 44, {44, 0, 34, 0}, true}; }
DeviceProfile DeviceProfile::classic() { return {"667", {375, 667}, 2, 20, {20, 0, 0, 0}, true}; }
DeviceProfile DeviceProfile::compact() { return {"568", {320, 568}, 2, 20, {20, 0, 0, 0}, true}; }
std::vector<DeviceProfile> DeviceProfile::all() { return {tall(), classic(), compact()}; }

Screen::Screen() : profile_(DeviceProfile::tall()) {}

Screen& Screen::main() {
    // Created on first use with the tall profile.
    static Screen screen;
    return screen;
}

void Screen::setProfile(const DeviceProfile& profile) {
    const double oldHeight = profile_.statusBarHeight;
    profile_ = profile;
    // Going from tall to classic (44 to 20) posts the notification. Going from classic to compact
    // (20 to 20) does not.
    if (oldHeight != profile_.statusBarHeight)
        fnd::NotificationCenter::defaultCenter().post(kApplicationDidChangeStatusBarFrameNotification);
}

// For example, 1.4 gives 1 and -0.2 gives 0.
void Screen::setBrightness(double b) { brightness_ = std::clamp(b, 0.0, 1.0); }

}  // namespace ui
