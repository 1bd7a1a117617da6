#include "CountdownButton.h"

namespace ui {

CountdownButton::CountdownButton(gfx::Rect frame) : Button(ButtonType::Custom, frame) {}

std::shared_ptr<CountdownButton> CountdownButton::create(gfx::Rect frame) {
    return std::make_shared<CountdownButton>(frame);
}

CountdownButton::~CountdownButton() {
    if (timer_) timer_->invalidate();
}

void CountdownButton::startCountDownWithSecond(int64_t seconds) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    remaining_ = seconds;
    if (seconds <= 0) {
        finish();
        return;
    }
    showTick();
    // The timer holds the button weakly: a page that goes away takes its count with it.
    std::weak_ptr<CountdownButton> weak = sharedAs<CountdownButton>();
    timer_ = fnd::Timer::schedule(1.0, true, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
}

void CountdownButton::tick() {
    if (!timer_) return;
    --remaining_;
    if (remaining_ <= 0) {
        finish();
        return;
    }
    showTick();
}

void CountdownButton::showTick() {
    if (!tickTitle_) return;
    std::string title = tickTitle_(remaining_);
    setTitle(title, ControlStateNormal);
    setTitle(title, ControlStateDisabled);
}

void CountdownButton::stopCountDown() {
    if (!timer_) return;
    finish();
}

void CountdownButton::finish() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    remaining_ = 0;
    if (endHandler_) endHandler_(*this);
}

}  // namespace ui
