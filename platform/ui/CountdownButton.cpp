#include "CountdownButton.h"

namespace ui {

CountdownButton::CountdownButton(gfx::Rect frame) : Button(ButtonType::Custom, frame) {
    // The countdown is a member: it goes with the button, so `this` stays valid in both.
    countdown_.setTick([this](int64_t remaining) { showTick(remaining); });
    countdown_.setEnd([this] {
        if (endHandler_) {
            auto handler = endHandler_;
            handler(*this);
        }
    });
}

std::shared_ptr<CountdownButton> CountdownButton::create(gfx::Rect frame) {
    return std::make_shared<CountdownButton>(frame);
}

void CountdownButton::startCountDownWithSecond(int64_t seconds) { countdown_.start(seconds); }

void CountdownButton::showTick(int64_t remaining) {
    if (!tickTitle_) return;
    std::string title = tickTitle_(remaining);
    setTitle(title, ControlStateNormal);
    setTitle(title, ControlStateDisabled);
}

void CountdownButton::stopCountDown() { countdown_.stop(); }

}  // namespace ui
