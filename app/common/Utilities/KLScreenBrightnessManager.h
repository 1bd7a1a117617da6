#pragma once
// A gentle ramp of the screen brightness for a screen that wants it bright (a code to be
// scanned): up to 0.90 in steps of 0.01 every 0.01 s while the screen is shown and the app
// active, and back down to the level it found when the screen goes or the app resigns
// active. The ramp runs on the main run loop's timers (virtual time in tests).
#include <cstdint>
#include <memory>

#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"

class KLScreenBrightnessManager {
public:
    static KLScreenBrightnessManager& sharedBrightnessManager();

    // From a screen's load, appear and disappear steps.
    void didCtlDidLoad();
    void didCtlWillAppear();
    void didCtlWillDisappear();

    void didBrightnessShouldUp();
    void didBrightnessShouldDown();
    void timerDidUp();
    void timerDidDown();
    void registerObserver();
    void removeObserver();

    double preBrightness() const { return preBrightness_; }
    void setPreBrightness(double b) { preBrightness_ = b; }
    int32_t currentValue() const { return currentValue_; }
    void setCurrentValue(int32_t v) { currentValue_ = v; }
    const std::shared_ptr<fnd::Timer>& brightnessTimer() const { return brightnessTimer_; }

    static constexpr double kTickSeconds = 0.01;
    static constexpr int32_t kTopPercent = 90;

private:
    KLScreenBrightnessManager() = default;
    void stopTimer();
    void startTimer(void (KLScreenBrightnessManager::*tick)());

    double preBrightness_ = 0;
    int32_t currentValue_ = 0;
    std::shared_ptr<fnd::Timer> brightnessTimer_;
    fnd::ObserverToken resignToken_, activeToken_;
};
