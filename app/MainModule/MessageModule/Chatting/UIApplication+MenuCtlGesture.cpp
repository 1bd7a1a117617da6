/*
 * Installs one application event hook. While a menu shows, it posts
 * kUIApplicationDidTouchBeginNoti when the first touch of an event begins on a view that is not a
 * menu button. The static id stops a second install while the hook remains.
 */
#include "UIApplication+MenuCtlGesture.h"

#include <cstdint>

#include "KLMenuCtlItemBtn.h"
#include "KLMenuCtlView.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"

void UIApplication_MenuCtlGesture_install() {
    static uint64_t hookId = 0;
    auto& app = ui::Application::shared();
    if (hookId != 0 && app.hasEventHook(hookId)) return;
    hookId = app.addEventHook([](const ui::Event& event) {
        if (!KLMenuCtlViewShowing || event.allTouches.empty()) return;
        const auto& touch = event.allTouches.front();
        if (dynamic_cast<KLMenuCtlItemBtn*>(touch->view.get())) return;
        if (touch->phase != ui::TouchPhase::Began) return;
        fnd::NotificationCenter::defaultCenter().post(kUIApplicationDidTouchBeginNoti);
    });
}
