#pragma once
// The phone's screen: a device profile (size in points, scale, status bar, safe area).
#include <string>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

struct DeviceProfile {
    std::string name;
    gfx::Size size;
    double scale = 2;
    double statusBarHeight = 20;
    // Insets of a full-screen window (top is the status bar, bottom the home indicator).
    gfx::EdgeInsets safeAreaInsets;
    bool isPhone = true;

    // 375 x 812, status bar 44, bottom inset 34.
    static DeviceProfile tall();
    // 375 x 667, status bar 20, no bottom inset.
    static DeviceProfile classic();
    // 320 x 568, status bar 20, no bottom inset.
    static DeviceProfile compact();
    static std::vector<DeviceProfile> all();
};

// Posted on the default centre (object: none) when the status bar's height changes.
inline constexpr const char* kApplicationDidChangeStatusBarFrameNotification = "ui.ApplicationDidChangeStatusBarFrame";

class Screen {
public:
    static Screen& main();
    const DeviceProfile& profile() const { return profile_; }
    // Switches the profile; windows made afterwards take the new size.
    void setProfile(const DeviceProfile& profile);
    gfx::Rect bounds() const { return {0, 0, profile_.size.width, profile_.size.height}; }
    double scale() const { return profile_.scale; }
    double brightness() const { return brightness_; }
    void setBrightness(double b);
private:
    Screen();
    DeviceProfile profile_;
    double brightness_ = 0.5;
};

}  // namespace ui
