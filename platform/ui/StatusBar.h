#pragma once
// The status bar: drawn by each window that reaches the top of the screen, over its content,
// at the profile's height: the time, the signal, Wi-Fi and battery, in dark or light content
// as the deciding controller prefers, or nothing when it prefers it hidden. The deciding
// controller is the window's root, followed into a full-screen (or capturing) presentation,
// the top page of a navigation stack and the selected tab.
#include <memory>

#include "graphics/Canvas.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

namespace ui {

class Window;

struct StatusBarAppearance {
    bool hidden = false;
    StatusBarStyle style = StatusBarStyle::Default;
};

class StatusBar {
public:
    // The controller whose preferences the window's status bar follows (null: none, also
    // for a window that cannot affect the status bar's look).
    static std::shared_ptr<ViewController> decidingController(const Window& window);
    static StatusBarAppearance appearanceFor(const Window& window);
    // Whether the window draws a status bar at all (it starts at the screen's top and spans it).
    static bool isDrawnBy(const Window& window);
    // Draws the bar in the window's coordinates (nothing when hidden).
    static void draw(const Window& window, gfx::Canvas& canvas);
    // The bar itself in `style` for `profile`, its top-left at (0, 0); `unixTime` gives the clock.
    static void drawBar(gfx::Canvas& canvas, const DeviceProfile& profile, StatusBarStyle style, double unixTime);
};

}  // namespace ui
