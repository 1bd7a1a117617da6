/*
 * One process-wide manager ramps the brightness with a repeating timer. didCtlDidLoad records the
 * level it finds; appear starts the upward ramp and listens for the app resigning or becoming
 * active; disappear stops listening and starts the downward ramp. Only one timer runs at a time,
 * because each start stops the previous one.
 */
#include "KLScreenBrightnessManager.h"

#include "ui/Application.h"
#include "ui/Screen.h"

KLScreenBrightnessManager& KLScreenBrightnessManager::sharedBrightnessManager() {
    // Never destroyed: its observer tokens and timer must not outlive the notification
    // centre and the queues during the process's exit.
    static auto* manager = new KLScreenBrightnessManager;
    return *manager;
}

void KLScreenBrightnessManager::didCtlDidLoad() {
    preBrightness_ = ui::Screen::main().brightness();
    // Truncated to a whole percent: a level of 0.426 gives 42, and the downward ramp later stops
    // at 0.42.
    currentValue_ = static_cast<int32_t>(preBrightness_ * 100);
}

void KLScreenBrightnessManager::didCtlWillAppear() {
    registerObserver();
    didBrightnessShouldUp();
}

void KLScreenBrightnessManager::didCtlWillDisappear() {
    removeObserver();
    didBrightnessShouldDown();
}

void KLScreenBrightnessManager::registerObserver() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    resignToken_ = center.addObserver(ui::kApplicationWillResignActiveNotification,
                                      [this](const fnd::Notification&) { didBrightnessShouldDown(); });
    activeToken_ = center.addObserver(ui::kApplicationDidBecomeActiveNotification,
                                      [this](const fnd::Notification&) { didBrightnessShouldUp(); });
}

void KLScreenBrightnessManager::removeObserver() {
    resignToken_.remove();
    activeToken_.remove();
}

void KLScreenBrightnessManager::stopTimer() {
    if (brightnessTimer_) brightnessTimer_->invalidate();
    brightnessTimer_.reset();
}

void KLScreenBrightnessManager::startTimer(void (KLScreenBrightnessManager::*tick)()) {
    stopTimer();
    // The manager is a process-wide instance, so the timer may refer to it directly.
    brightnessTimer_ = fnd::Timer::schedule(kTickSeconds, true, [this, tick] { (this->*tick)(); });
}

void KLScreenBrightnessManager::didBrightnessShouldUp() {
    // Checks the level recorded at load, not the current one: a level of 0.95 found at load gets
    // no upward ramp.
    if (preBrightness_ >= 0.9) return;
    startTimer(&KLScreenBrightnessManager::timerDidUp);
}

void KLScreenBrightnessManager::didBrightnessShouldDown() { startTimer(&KLScreenBrightnessManager::timerDidDown); }

void KLScreenBrightnessManager::timerDidUp() {
    // One percent per tick: from 42 it takes 48 ticks (about 0.48 s) to reach 90, and the next
    // tick then stops the timer.
    if (currentValue_ < kTopPercent) {
        ++currentValue_;
        ui::Screen::main().setBrightness(currentValue_ / 100.0);
        return;
    }
    stopTimer();
}

void KLScreenBrightnessManager::timerDidDown() {
    // Compared with the unrounded recorded level times 100; a ramp that starts at or below it
    // stops on its first tick without changing the brightness.
    if (currentValue_ > preBrightness_ * 100) {
        --currentValue_;
        ui::Screen::main().setBrightness(currentValue_ / 100.0);
        return;
    }
    stopTimer();
}
