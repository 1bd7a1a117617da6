/*
 * Availability and gravity are process-wide, kept in file-scope state under one mutex and shared
 * by every manager. Each manager has its own interval and repeating timer under its own mutex.
 * Each tick reads gravity anew, so a change shows on the next reading, and no gravity means ticks
 * deliver nothing.
 */
#include "media/MotionManager.h"

#include <atomic>

namespace media {

namespace {
std::mutex gMutex;
bool gAvailable = true;
// The phone of the window host stands upright before the person using it, as the window
// shows it: photos then come out as upright as the preview shows them.
std::optional<Acceleration> gGravity = Acceleration{0, -1, 0};
}  // namespace

std::shared_ptr<MotionManager> MotionManager::make() { return std::shared_ptr<MotionManager>(new MotionManager()); }

MotionManager::~MotionManager() {
    if (timer_) timer_->invalidate();
}

void MotionManager::setAccelerometerAvailable(bool available) {
    std::lock_guard lock(gMutex);
    gAvailable = available;
}

void MotionManager::setGravity(std::optional<Acceleration> gravity) {
    std::lock_guard lock(gMutex);
    gGravity = gravity;
}

std::optional<Acceleration> MotionManager::gravity() {
    std::lock_guard lock(gMutex);
    return gGravity;
}

bool MotionManager::isAccelerometerAvailable() const {
    std::lock_guard lock(gMutex);
    return gAvailable;
}

double MotionManager::accelerometerUpdateInterval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

void MotionManager::setAccelerometerUpdateInterval(double seconds) {
    std::lock_guard lock(mutex_);
    // Zero or negative intervals are ignored. A timer already running keeps the interval it was
    // scheduled with.
    if (seconds > 0) interval_ = seconds;
}

void MotionManager::startAccelerometerUpdates(fnd::DispatchQueue& queue, std::function<void(Acceleration)> handler) {
    // Checked before taking mutex_, so the device-wide lock and the instance lock are never held
    // together here.
    if (!isAccelerometerAvailable()) return;
    std::lock_guard lock(mutex_);
    // Starting again replaces the earlier timer rather than adding a second one.
    if (timer_) timer_->invalidate();
    // The tick captures only the handler, not the manager.
    timer_ = fnd::Timer::schedule(interval_, true, [handler] {
        if (auto g = MotionManager::gravity(); g && handler) handler(*g);
    }, queue);
}

void MotionManager::stopAccelerometerUpdates() {
    std::lock_guard lock(mutex_);
    // Both invalidated and dropped: isAccelerometerActive goes by the pointer alone.
    if (timer_) timer_->invalidate();
    timer_.reset();
}

bool MotionManager::isAccelerometerActive() const {
    std::lock_guard lock(mutex_);
    return timer_ != nullptr;
}

}  // namespace media
