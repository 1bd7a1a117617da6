#include "ui/KeyboardManager.h"

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

namespace {

// A touch that starts on a control (or inside one) belongs to that control whole, as on
// the phone: ending editing at its start would move the page (the keyboard goes down) and
// the release would land outside the control it was meant for.
bool onControl(const std::shared_ptr<View>& view) {
    for (auto v = view; v; v = v->superview())
        if (dynamic_cast<const Control*>(v.get())) return true;
    return false;
}

}  // namespace

KeyboardManager& KeyboardManager::shared() {
    static KeyboardManager m;
    return m;
}

void KeyboardManager::setEnabled(bool enabled) {
    enabled_ = enabled;
    installHook();
}

void KeyboardManager::setShouldResignOnTouchOutside(bool v) {
    resignOnTouchOutside_ = v;
    installHook();
}

void KeyboardManager::installHook() {
    if (hookInstalled_) return;
    hookInstalled_ = true;
    Application::shared().addEventHook([](const Event& e) {
        auto& m = KeyboardManager::shared();
        if (!m.enabled_ || !m.resignOnTouchOutside_) return;
        for (auto& t : e.allTouches) {
            if (t->phase != TouchPhase::Began || !t->view || onControl(t->view)) continue;
            auto w = t->window.lock();
            if (!w) continue;
            auto fr = std::dynamic_pointer_cast<View>(w->firstResponder());
            if (fr && !t->view->isDescendantOf(fr.get())) fr->resignFirstResponder();
        }
    });
}

void KeyboardManager::resetForTesting() {
    enabled_ = false;
    resignOnTouchOutside_ = false;
    // The application's hooks were cleared with it.
    hookInstalled_ = false;
}

}  // namespace ui
