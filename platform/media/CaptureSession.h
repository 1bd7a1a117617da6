#pragma once
// The stand-in capture session: camera and microphone inputs, outputs, a preset, and a
// capture queue that, while running, makes a camera frame every 1/rate s on the clock
// (virtual in tests) and collects what the microphone heard since the last frame. Frames
// and samples are stamped with the clock's monotonic time: on the real clock a frame carries
// the reading at which the camera made it, as a real camera stamps it, never its number
// times 1/rate. When the capture queue runs late the frames that fell due meanwhile are
// dropped (and counted), never shifted in time, and the ticks it then serves back to back
// make one frame, so picture and sound stay on one timeline however slow the machine is.
// (On the virtual clock, which fires every tick, frame n is stamped n/rate into the run.)
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Queue.h"
#include "media/CameraSource.h"
#include "media/CaptureDeviceInput.h"
#include "media/CaptureOutput.h"
#include "media/Microphone.h"

namespace media {

// The rate the session hears the microphone at.
inline constexpr int32_t kCaptureMicrophoneSampleRate = 44100;

inline constexpr const char* kCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* kCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* kCaptureSessionPresetLow = "AVCaptureSessionPresetLow";

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static std::shared_ptr<CaptureSession> make();
    ~CaptureSession();

    bool canAddInput(const CaptureDeviceInputPtr& input) const;
    void addInput(const CaptureDeviceInputPtr& input);  // ignored when it cannot be added
    void removeInput(const CaptureDeviceInputPtr& input);
    std::vector<CaptureDeviceInputPtr> inputs() const;
    bool canAddOutput(const CaptureOutputPtr& output) const;
    void addOutput(const CaptureOutputPtr& output);
    void removeOutput(const CaptureOutputPtr& output);
    std::vector<CaptureOutputPtr> outputs() const;
    // Tests: a session that will not take this device (the phone refusing a camera).
    void setRefusedDevice(std::shared_ptr<CaptureDevice> device);

    bool canSetSessionPreset(const std::string& preset) const;
    void setSessionPreset(const std::string& preset);
    std::string sessionPreset() const;

    // Changes between begin and commit take effect together at commit (no frame sees half).
    void beginConfiguration();
    void commitConfiguration();

    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // The latest camera frame, for previews; null before the first one.
    SampleBufferPtr latestVideoFrame() const;
    // Frame size the preset gives with the current setup.
    std::pair<int32_t, int32_t> frameSize() const;
    // Since startRunning: frames delivered, and frames that fell due while the capture
    // queue was late and were never made.
    int64_t deliveredFrameCount() const;
    int64_t droppedFrameCount() const;

private:
    CaptureSession() = default;
    void tick();
    void startMicrophoneLocked();
    void reattach();
    std::pair<int32_t, int32_t> frameSizeLocked() const;

    mutable std::recursive_mutex mutex_;
    std::vector<CaptureDeviceInputPtr> inputs_;
    std::vector<CaptureOutputPtr> outputs_;
    std::string preset_ = kCaptureSessionPresetHigh;
    int configurationDepth_ = 0;
    std::shared_ptr<CaptureDevice> refusedDevice_;
    bool running_ = false;
    std::shared_ptr<fnd::SerialQueue> captureQueue_;
    std::shared_ptr<fnd::Timer> timer_;
    std::unique_ptr<CameraSource> source_;
    std::shared_ptr<CaptureDevice> sourceDevice_;
    std::pair<int32_t, int32_t> sourceSize_{0, 0};
    int64_t frameIndex_ = -1;  // the last frame's number on the run's timeline
    int64_t delivered_ = 0, dropped_ = 0;
    double runStart_ = 0;
    double lastStamp_ = 0;
    std::unique_ptr<Microphone> microphone_;
    double microphoneStart_ = 0;
    SampleBufferPtr latest_;
};
using CaptureSessionPtr = std::shared_ptr<CaptureSession>;

}  // namespace media
