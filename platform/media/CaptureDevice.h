#pragma once
// The stand-in capture devices: a back and a front camera and the microphone. Which of
// them exist, whether the user granted access, and the camera's native frame size are
// process-wide settings that tests and tools change with configure(). Camera settings
// change only under the configuration lock, as on the phone; the zoom ramp moves on the
// clock (virtual in tests), in powers of two per second.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/Geometry.h"
#include "media/MediaError.h"
#include "media/SampleBuffer.h"

namespace media {

enum class CaptureDevicePosition : int64_t { Unspecified = 0, Back = 1, Front = 2 };
enum class FocusMode : int64_t { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };

struct CaptureDeviceSetup {
    bool backCamera = true;
    bool frontCamera = true;
    bool microphone = true;
    bool cameraAccess = true;
    bool microphoneAccess = true;
    int32_t frameWidth = 1920;  // the camera's native (landscape) frame
    int32_t frameHeight = 1080;
    double frameRate = 30;
    double maxZoomFactor = 16;
    // Frames of this video file (looped) in place of the generated test pattern.
    std::string videoFile;
};

class CaptureDevice {
public:
    static void configure(const CaptureDeviceSetup& setup);
    static CaptureDeviceSetup setup();
    // The devices of a media type, back camera first; the same objects until configure().
    static std::vector<std::shared_ptr<CaptureDevice>> devices(MediaType type);
    static std::shared_ptr<CaptureDevice> defaultDevice(MediaType type);
    static bool accessGranted(MediaType type);

    const std::string& uniqueID() const { return uniqueID_; }
    const std::string& localizedName() const { return name_; }
    MediaType mediaType() const { return type_; }
    CaptureDevicePosition position() const { return position_; }

    bool lockForConfiguration(Error* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;
    // Tests: the next locks are refused (another app holds the camera).
    void setRefusesConfigurationLock(bool refuses);

    bool isFocusModeSupported(FocusMode mode) const;
    FocusMode focusMode() const;
    bool setFocusMode(FocusMode mode);  // false when unsupported or not locked
    bool isFocusPointOfInterestSupported() const { return type_ == MediaType::Video && position_ == CaptureDevicePosition::Back; }
    gfx::Point focusPointOfInterest() const;
    bool setFocusPointOfInterest(gfx::Point point);

    double maxZoomFactor() const;  // of the active format
    double videoZoomFactor() const;  // where the ramp has got to by now
    bool rampToVideoZoomFactor(double factor, double rate);
    bool isRampingVideoZoom() const;

private:
    CaptureDevice(std::string id, std::string name, MediaType type, CaptureDevicePosition position);
    double zoomLocked(double now) const;

    std::string uniqueID_, name_;
    MediaType type_;
    CaptureDevicePosition position_;
    mutable std::mutex mutex_;
    bool locked_ = false;
    bool refusesLock_ = false;
    FocusMode focusMode_ = FocusMode::AutoFocus;
    gfx::Point focusPoint_{0.5, 0.5};
    double maxZoom_ = 16;
    double zoomFrom_ = 1, zoomTo_ = 1, zoomRate_ = 0, zoomStart_ = 0;
};

}  // namespace media
