/*
 * Puts shared UI state back to its start between tests: alerts, transitions, the application,
 * screen profile and brightness, animations, gestures, keyboard, bar looks, the tab bar filter and
 * input.
 */
#include "ui/Testing.h"
#include "ui/InputTesting.h"

#include "ui/Alert.h"
#include "ui/Animation.h"
#include "ui/AnimationSystem.h"
#include "ui/Application.h"
#include "ui/BarItems.h"
#include "ui/GestureArena.h"
#include "ui/KeyboardManager.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/ViewController.h"

namespace ui {

void resetForTesting() {
    AlertView::resetForTesting();
    ViewController::resetTransitionsForTesting();
    Application::shared().resetForTesting();
    // Each test starts with the tall profile at half brightness.
    Screen::main().setProfile(DeviceProfile::tall());
    Screen::main().setBrightness(0.5);
    AnimationSystem::reset();
    GestureArena::reset();
    KeyboardManager::shared().resetForTesting();
    NavigationBar::appearance() = NavigationBarLook{};
    TabBarItem::appearance() = TabBarItem::Appearance{};
    TabBar::setHiddenFilter(nullptr);
    resetInputForTesting();
}

}  // namespace ui
