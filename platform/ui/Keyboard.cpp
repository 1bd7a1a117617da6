#include "ui/Keyboard.h"

#include "foundation/Queue.h"
#include "ui/Responder.h"
#include "ui/TextInput.h"
#include "ui/View.h"

namespace ui {

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

double Keyboard::heightForProfile(const DeviceProfile& p) {
    if (p.safeAreaInsets.bottom > 0) return 302 + p.safeAreaInsets.bottom;
    if (p.size.width < 375) return 253;
    return 260;
}

double Keyboard::height() const {
    return heightOverride_.value_or(heightForProfile(Screen::main().profile()));
}

gfx::Rect Keyboard::frame() const {
    gfx::Rect s = Screen::main().bounds();
    double h = height();
    return {0, visible_ ? s.height() - h : s.height(), s.width(), h};
}

void Keyboard::setHeightOverride(std::optional<double> h) {
    gfx::Rect before = frame();
    heightOverride_ = h;
    if (visible_ && frame() != before) move(true, before, frame(), false);
}

TextInput* Keyboard::activeInput() const {
    if (!visible_) return nullptr;
    auto r = active_.lock();
    return r ? dynamic_cast<TextInput*>(r.get()) : nullptr;
}

bool Keyboard::type(const std::string& text) {
    auto* in = activeInput();
    return in && in->type(text);
}
bool Keyboard::setMarked(const std::string& text) {
    auto* in = activeInput();
    return in && in->setMarked(text);
}
bool Keyboard::commit(std::optional<std::string> finalText) {
    auto* in = activeInput();
    return in && in->commit(std::move(finalText));
}
bool Keyboard::paste() {
    auto* in = activeInput();
    return in && in->paste();
}
bool Keyboard::deleteBackward() {
    auto* in = activeInput();
    return in && in->deleteBackward();
}
bool Keyboard::pressReturn() {
    auto* in = activeInput();
    return in && in->pressReturn();
}

fnd::Json Keyboard::rectJson(const gfx::Rect& r) {
    return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}

gfx::Rect Keyboard::frameFromUserInfo(const fnd::Json& info, const char* key) {
    if (!info.is_object() || !info.contains(key) || !info[key].is_object()) return {};
    const auto& f = info[key];
    auto num = [&](const char* k) { return f.contains(k) && f[k].is_number() ? f[k].get<double>() : 0.0; };
    return {num("x"), num("y"), num("width"), num("height")};
}

void Keyboard::move(bool visible, gfx::Rect begin, gfx::Rect end, bool announceShowHide) {
    fnd::Json info{{kKeyboardFrameBeginUserInfoKey, rectJson(begin)},
                   {kKeyboardFrameEndUserInfoKey, rectJson(end)},
                   {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
                   {kKeyboardAnimationCurveUserInfoKey, kAnimationCurve}};
    auto& nc = fnd::NotificationCenter::defaultCenter();
    uint64_t gen = ++generation_;
    nc.post(kKeyboardWillChangeFrameNotification, nullptr, info);
    if (announceShowHide) nc.post(visible ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
    // A later move supersedes the end of this one.
    fnd::after(kAnimationDuration, [gen, visible, announceShowHide, info] {
        auto& kb = Keyboard::shared();
        if (kb.generation_ != gen) return;
        auto& nc = fnd::NotificationCenter::defaultCenter();
        nc.post(kKeyboardDidChangeFrameNotification, nullptr, info);
        if (announceShowHide) nc.post(visible ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
    });
}

void Keyboard::show(const std::shared_ptr<Responder>& input) {
    hideDeferred_ = false;
    active_ = input;
    gfx::Rect begin = frame();
    visible_ = true;
    move(true, begin, frame(), true);
}

void Keyboard::hide(const Responder* input) {
    auto cur = active_.lock();
    if (cur && cur.get() != input) return;
    if (switchDepth_ > 0) {
        hideDeferred_ = true;
        return;
    }
    doHide();
}

void Keyboard::doHide() {
    hideDeferred_ = false;
    active_.reset();
    if (!visible_) return;
    gfx::Rect begin = frame();
    visible_ = false;
    move(false, begin, frame(), true);
}

Keyboard::ResponderSwitch::ResponderSwitch() { ++Keyboard::shared().switchDepth_; }

Keyboard::ResponderSwitch::~ResponderSwitch() {
    auto& kb = Keyboard::shared();
    if (--kb.switchDepth_ == 0 && kb.hideDeferred_) kb.doHide();
}

void Keyboard::resetForTesting() {
    visible_ = false;
    heightOverride_.reset();
    active_.reset();
    switchDepth_ = 0;
    hideDeferred_ = false;
    ++generation_;
}

// ---------------------------------------------------------------- tracker

KeyboardTracker::KeyboardTracker(const std::shared_ptr<View>& view, Handler handler)
    : view_(view), handler_(std::move(handler)) {
    token_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillChangeFrameNotification, [this](const fnd::Notification& n) {
            gfx::Rect end = Keyboard::frameFromUserInfo(n.userInfo, kKeyboardFrameEndUserInfoKey);
            bool onScreen = end.intersects(Screen::main().bounds());
            gfx::Rect inView = end;
            if (auto v = view_.lock()) {
                gfx::Point o = v->convertPointFromScreen(end.origin);
                inView = {o, end.size};
            }
            if (handler_) handler_(inView, onScreen, !onScreen);
        });
}

}  // namespace ui
