/*
 * Holds process-wide device state behind one static mutex: a vendor identifier kept in a file
 * under the app library, a proximity flag, and a counted orientation subscription. The test
 * setters change state under the lock, then post their notification after releasing it, and only
 * when the value changed and the matching monitoring is on.
 */
#include "Device.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "foundation/AppHome.h"
#include "foundation/NotificationCenter.h"

namespace ui {
namespace {

// One mutex guards every field of the single Device, and also the identifier file's read and
// write.
std::mutex& deviceMutex() {
    static std::mutex m;
    return m;
}

std::string newUpperUuid() {
    std::random_device rd;
    // Two random_device draws are combined into a 64-bit seed.
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    uint8_t b[16];
    // Two 64-bit draws fill the 16 bytes, lowest byte first.
    for (int i = 0; i < 16; i += 8) {
        uint64_t v = gen();
        for (int k = 0; k < 8; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
    char out[37];
    // 32 upper-case hex digits in groups of 8-4-4-4-12 make 36 characters, plus the terminator,
    // which gives 37.
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// Dashes must sit at 8, 13, 18 and 23 and hex digits of either case elsewhere, so a stored
// lower-case id is accepted and returned as read.
bool looksLikeUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

}  // namespace

Device& Device::currentDevice() {
    static Device device;
    return device;
}

void Device::setIdentifierForVendorAvailable(bool available) {
    std::lock_guard<std::mutex> lock(deviceMutex());
    available_ = available;
}

// The first line of the file is returned when it parses as a UUID. Otherwise a new id replaces a
// missing or malformed file. When the library directory cannot be made, the fresh id is returned
// unsaved, so a later call makes a different one.
std::optional<std::string> Device::identifierForVendor() {
    std::lock_guard<std::mutex> lock(deviceMutex());
    if (!available_) return std::nullopt;
    const std::string path = fnd::AppHome::library() + "/device-vendor-id";
    {
        std::ifstream in(path);
        std::string text;
        if (in && std::getline(in, text) && looksLikeUuid(text)) return text;
    }
    std::string id = newUpperUuid();
    if (!fnd::AppHome::ensureDirectory(fnd::AppHome::library())) return id;
    fnd::AppHome::writeFileAtomically(path, id + "\n", 0600, true);
    return id;
}

void Device::setProximityMonitoringEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(deviceMutex());
    proximityMonitoring_ = enabled;
    // Turning monitoring off resets the state to "nothing near" without posting.
    if (!enabled) proximityNear_ = false;
}

bool Device::isProximityMonitoringEnabled() const {
    std::lock_guard<std::mutex> lock(deviceMutex());
    return proximityMonitoring_;
}

bool Device::proximityState() const {
    std::lock_guard<std::mutex> lock(deviceMutex());
    return proximityNear_;
}

void Device::setProximityStateForTesting(bool nearSensor) {
    {
        std::lock_guard<std::mutex> lock(deviceMutex());
        // Nothing is posted while monitoring is off or when the state is unchanged. Posting after
        // the lock is released lets observers call back into Device without blocking on this
        // non-recursive mutex.
        if (!proximityMonitoring_ || proximityNear_ == nearSensor) return;
        proximityNear_ = nearSensor;
    }
    fnd::NotificationCenter::defaultCenter().post(kProximityStateDidChangeNotification);
}

void Device::beginGeneratingDeviceOrientationNotifications() {
    std::lock_guard<std::mutex> lock(deviceMutex());
    // A counter, so nested begins each need an end; an end at zero does nothing, so the count
    // never goes below zero.
    ++orientationGenerators_;
}

void Device::endGeneratingDeviceOrientationNotifications() {
    std::lock_guard<std::mutex> lock(deviceMutex());
    if (orientationGenerators_ > 0) --orientationGenerators_;
}

bool Device::isGeneratingDeviceOrientationNotifications() const {
    std::lock_guard<std::mutex> lock(deviceMutex());
    return orientationGenerators_ > 0;
}

int64_t Device::orientation() const {
    std::lock_guard<std::mutex> lock(deviceMutex());
    // The stored orientation survives while nobody generates notifications; only the reading turns
    // into Unknown.
    return orientationGenerators_ > 0 ? orientation_ : OrientationUnknown;
}

void Device::setOrientationForTesting(int64_t orientation) {
    // The new value is stored even while nothing generates notifications, so a later begin reports
    // it, but no notification is posted then.
    if (orientation < OrientationUnknown || orientation > OrientationFaceDown) orientation = OrientationUnknown;
    {
        std::lock_guard<std::mutex> lock(deviceMutex());
        if (orientation_ == orientation) return;
        orientation_ = orientation;
        if (orientationGenerators_ == 0) return;
    }
    fnd::NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification);
}

}  // namespace ui
