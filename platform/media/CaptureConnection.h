#pragma once
// The link between a session's input of one media type and an output, with the settings
// that change what the output receives: orientation, mirroring, stabilisation and
// scale-and-crop. Settings are read on the session's queues, so they are guarded.
#include <cstdint>
#include <mutex>

#include "media/SampleBuffer.h"

namespace media {

enum class CaptureVideoOrientation : int64_t { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
enum class VideoStabilizationMode : int64_t { Off = 0, Standard = 1, Cinematic = 2, Auto = -1 };

class CaptureConnection {
public:
    explicit CaptureConnection(MediaType type) : type_(type) {}
    MediaType mediaType() const { return type_; }

    bool isVideoOrientationSupported() const { return type_ == MediaType::Video; }
    CaptureVideoOrientation videoOrientation() const { std::lock_guard l(m_); return orientation_; }
    void setVideoOrientation(CaptureVideoOrientation o) { std::lock_guard l(m_); if (type_ == MediaType::Video) orientation_ = o; }
    bool isVideoMirroringSupported() const { return type_ == MediaType::Video; }
    bool isVideoMirrored() const { std::lock_guard l(m_); return mirrored_; }
    void setVideoMirrored(bool m) { std::lock_guard l(m_); if (type_ == MediaType::Video) mirrored_ = m; }
    bool isVideoStabilizationSupported() const { return type_ == MediaType::Video; }
    VideoStabilizationMode preferredVideoStabilizationMode() const { std::lock_guard l(m_); return stabilization_; }
    void setPreferredVideoStabilizationMode(VideoStabilizationMode mode) { std::lock_guard l(m_); stabilization_ = mode; }
    double videoScaleAndCropFactor() const { std::lock_guard l(m_); return scaleAndCrop_; }
    void setVideoScaleAndCropFactor(double f) { std::lock_guard l(m_); if (f >= 1) scaleAndCrop_ = f; }

private:
    MediaType type_;
    mutable std::mutex m_;
    CaptureVideoOrientation orientation_ = CaptureVideoOrientation::LandscapeRight;  // the sensor's own
    bool mirrored_ = false;
    VideoStabilizationMode stabilization_ = VideoStabilizationMode::Off;
    double scaleAndCrop_ = 1;
};
using CaptureConnectionPtr = std::shared_ptr<CaptureConnection>;

}  // namespace media
