/*
 * Holds the process-wide device registry and the settings of each device. configure() replaces the
 * setup and discards the built devices; devices() rebuilds them from the setup on its next call
 * and returns those same objects until configure() runs again. Each device guards its focus, point
 * and zoom state with its own mutex, and the setters succeed only while that device holds the
 * configuration lock. Zoom is not stored as a current value: it is computed on each read from the
 * ramp's start, target, rate and the clock.
 */
#include "media/CaptureDevice.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"

namespace media {

namespace {
struct Registry {
    std::mutex mutex;
    CaptureDeviceSetup setup;
    std::vector<std::shared_ptr<CaptureDevice>> cameras, microphones;
    bool built = false;
};
Registry& registry() {
    // A function-local static, built on first use and shared by every thread under its mutex.
    static Registry r;
    return r;
}
}  // namespace

CaptureDevice::CaptureDevice(std::string id, std::string name, MediaType type, CaptureDevicePosition position)
    : uniqueID_(std::move(id)), name_(std::move(name)), type_(type), position_(position) {}

void CaptureDevice::configure(const CaptureDeviceSetup& setup) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.setup = setup;
    // Devices that callers already hold stay alive, but later calls no longer return them.
    r.built = false;
    r.cameras.clear();
    r.microphones.clear();
}

CaptureDeviceSetup CaptureDevice::setup() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.setup;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices(MediaType type) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.built) {
        r.built = true;
        auto make = [](std::string id, std::string name, MediaType t, CaptureDevicePosition p, double maxZoom) {
            std::shared_ptr<CaptureDevice> device(new CaptureDevice(std::move(id), std::move(name), t, p));
            // The microphone is given a maximum zoom of 1.
            device->maxZoom_ = maxZoom;
            return device;
        };
        if (r.setup.backCamera)
            r.cameras.push_back(make("camera.back", "Back Camera", MediaType::Video, CaptureDevicePosition::Back, r.setup.maxZoomFactor));
        if (r.setup.frontCamera)
            r.cameras.push_back(make("camera.front", "Front Camera", MediaType::Video, CaptureDevicePosition::Front, r.setup.maxZoomFactor));
        if (r.setup.microphone)
            r.microphones.push_back(make("microphone", "Microphone", MediaType::Audio, CaptureDevicePosition::Unspecified, 1));
    }
    // Returns a copy of the list, and any type other than Video gets the microphones.
    return type == MediaType::Video ? r.cameras : r.microphones;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice(MediaType type) {
    auto all = devices(type);
    // The back camera is pushed first, so it is the default whenever it exists.
    return all.empty() ? nullptr : all.front();
}

bool CaptureDevice::accessGranted(MediaType type) {
    auto s = setup();
    return type == MediaType::Video ? s.cameraAccess : s.microphoneAccess;
}

bool CaptureDevice::lockForConfiguration(Error* error) {
    std::lock_guard lock(mutex_);
    if (refusesLock_) {
        // The error is filled only on refusal and left untouched on success.
        if (error) *error = {kMediaErrorDomain, ErrorCode::Unsupported, "The device is in use by another client."};
        return false;
    }
    locked_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(mutex_);
    locked_ = false;
}

bool CaptureDevice::isLockedForConfiguration() const {
    std::lock_guard lock(mutex_);
    return locked_;
}

void CaptureDevice::setRefusesConfigurationLock(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesLock_ = refuses;
}

bool CaptureDevice::isFocusModeSupported(FocusMode mode) const {
    if (type_ != MediaType::Video) return false;
    // The front camera has a fixed focus.
    return position_ == CaptureDevicePosition::Back || mode == FocusMode::Locked;
}

FocusMode CaptureDevice::focusMode() const {
    std::lock_guard lock(mutex_);
    return focusMode_;
}

bool CaptureDevice::setFocusMode(FocusMode mode) {
    // The support check needs no lock because type and position never change after construction.
    if (!isFocusModeSupported(mode)) return false;
    std::lock_guard lock(mutex_);
    if (!locked_) return false;
    focusMode_ = mode;
    return true;
}

gfx::Point CaptureDevice::focusPointOfInterest() const {
    std::lock_guard lock(mutex_);
    return focusPoint_;
}

bool CaptureDevice::setFocusPointOfInterest(gfx::Point point) {
    if (!isFocusPointOfInterestSupported()) return false;
    // Both coordinates must lie in 0 to 1 inclusive, and points outside leave the current one
    // unchanged.
    if (point.x < 0 || point.x > 1 || point.y < 0 || point.y > 1) return false;
    std::lock_guard lock(mutex_);
    if (!locked_) return false;
    focusPoint_ = point;
    return true;
}

double CaptureDevice::maxZoomFactor() const {
    std::lock_guard lock(mutex_);
    return maxZoom_;
}

// The caller holds mutex_. Each second of the ramp multiplies or divides the zoom by 2 to the
// power of the rate. For example, from 1 to 8 at rate 2, after 0.5 s steps is 1 and the zoom is 2;
// after 1.5 s steps is 3 and it reaches 8. The clamp stops it exactly at the target. Time before
// the start counts as zero, and with no ramp yet (rate 0) the target itself is returned.
double CaptureDevice::zoomLocked(double now) const {
    if (zoomRate_ <= 0 || zoomTo_ == zoomFrom_) return zoomTo_;
    double steps = zoomRate_ * std::max(0.0, now - zoomStart_);
    double moved = zoomTo_ > zoomFrom_ ? zoomFrom_ * std::exp2(steps) : zoomFrom_ / std::exp2(steps);
    return zoomTo_ > zoomFrom_ ? std::min(moved, zoomTo_) : std::max(moved, zoomTo_);
}

double CaptureDevice::videoZoomFactor() const {
    std::lock_guard lock(mutex_);
    return zoomLocked(fnd::Clock::monotonic());
}

bool CaptureDevice::rampToVideoZoomFactor(double factor, double rate) {
    // Written as !(rate > 0) so that NaN is rejected as well as zero and negative rates.
    if (type_ != MediaType::Video || !(rate > 0)) return false;
    std::lock_guard lock(mutex_);
    // !(factor >= 1) rejects NaN, and factors below 1 or above the device's maximum are refused.
    if (!locked_ || !(factor >= 1) || factor > maxZoom_) return false;
    double now = fnd::Clock::monotonic();
    // A new ramp starts from wherever the current one has reached, so the zoom continues smoothly
    // from that point instead of jumping.
    zoomFrom_ = zoomLocked(now);
    zoomTo_ = factor;
    zoomRate_ = rate;
    zoomStart_ = now;
    return true;
}

bool CaptureDevice::isRampingVideoZoom() const {
    std::lock_guard lock(mutex_);
    // Exact comparison works because the clamp in zoomLocked returns zoomTo_ itself once the ramp
    // arrives.
    return zoomLocked(fnd::Clock::monotonic()) != zoomTo_;
}

}  // namespace media
