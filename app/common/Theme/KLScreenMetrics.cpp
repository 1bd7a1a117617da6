/*
 * Both answers are read from the shared application each time they are asked for, with nothing
 * cached. A result can therefore change as windows come and go, or when the app leaves the active
 * state.
 */
#include "KLScreenMetrics.h"

#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/Window.h"

float KLStatusBarHeight() {
    auto& app = ui::Application::shared();
    if (app.windows().empty()) return 0.0f;
    return static_cast<float>(app.statusBarHeight());
}

bool KLHasBottomSafeArea() {
    if (!ui::Screen::main().profile().isPhone) return false;
    auto& app = ui::Application::shared();
    std::shared_ptr<ui::Window> window;
    // Only an active app looks at its key window, then its first window. Otherwise, or when both
    // are missing, the delegate's window decides.
    if (app.applicationState() == ui::ApplicationState::Active) {
        window = app.keyWindow();
        if (!window && !app.windows().empty()) window = app.windows().front();
    }
    if (!window) {
        if (auto d = app.delegate()) window = d->window();
    }
    return window && window->windowSafeAreaInsets().bottom > 0;
}
