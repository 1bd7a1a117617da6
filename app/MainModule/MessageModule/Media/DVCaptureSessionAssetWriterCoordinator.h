/*
 * Declares the recording coordinator. It extends DVCaptureSessionCoordinator and implements both
 * the sample-buffer delegate interface and DVAssetWriterCoordinatorDelegate. Instances come from
 * make(), because the constructor is protected, and their setup runs in the initialize() override.
 * The recording status is one of the DVRecordingStatus values and is guarded by the base's
 * recursive lock_. startCaptureOrientation_ is atomic, so it can be used without that lock. The
 * static helpers map screen height, orientation and gravity to settings, transforms and
 * orientations; being static, they read no instance fields.
 */
#pragma once
// The camera page's coordinator: the capture session of DVCaptureSessionCoordinator plus
// video and audio data outputs, a still-image output for photos, the recording status
// machine driving one DVAssetWriterCoordinator per recording, and the accelerometer
// reading that decides which way photos and recordings are turned.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DVAssetWriterCoordinator.h"
#include "DVCaptureSessionCoordinator.h"
#include "media/CaptureDataOutput.h"
#include "media/MotionManager.h"

// Distinct labels for the video-data, audio-data and writer-callback queues.
inline constexpr const char* kDVCaptureVideoDataQueueLabel = "com.dravik.dv.capturesession.videodata";
inline constexpr const char* kDVCaptureAudioDataQueueLabel = "com.dravik.dv.capturesession.audiodata";
inline constexpr const char* kDVCaptureWriterCallbackQueueLabel = "com.dravik.dv.capturesession.writercallback";
inline constexpr const char* kDVShortRecorderErrorDomain = "DVShortRercoder";
inline constexpr const char* kDVCaptureSessionAssetWriterCoordinatorClassName = "DVCaptureSessionAssetWriterCoordinator";

// The states run Idle, Starting, Recording, Stopping in that order. recordingStatus() and
// transitionToRecordingStatusError pass them as plain int64_t, so the type does not catch a value
// outside 0..3.
enum DVRecordingStatus : int64_t {
    DVRecordingStatusIdle = 0,
    DVRecordingStatusStartingRecording = 1,
    DVRecordingStatusRecording = 2,
    DVRecordingStatusStoppingRecording = 3,
};

class DVCaptureSessionAssetWriterCoordinator : public DVCaptureSessionCoordinator,
                                               public media::CaptureSampleBufferDelegate,
                                               public DVAssetWriterCoordinatorDelegate {
public:
    // This is the creation path, since the constructor is protected. The virtual initialize() can
    // run here after construction, when this class's override is in place.
    static std::shared_ptr<DVCaptureSessionAssetWriterCoordinator> make();
    ~DVCaptureSessionAssetWriterCoordinator() override;

    // These override the base's no-op recording hooks.
    void startRecordingToOutputFileURL(const std::string& url) override;
    void stopRecording() override;
    // Exactly one of the error and the image is set.
    using PhotoCompletion = std::function<void(const media::Error& error, gfx::ImagePtr image)>;
    void capturePhoto(PhotoCompletion completion);
    int64_t currentVideoOrientation() const;

    int64_t recordingStatus() const;
    std::string recordingURL() const;
    int64_t startCaptureOrientation() const;
    media::FormatDescriptionPtr outputVideoFormatDescription() const;
    media::FormatDescriptionPtr outputAudioFormatDescription() const;
    const std::optional<media::VideoSettings>& videoCompressionSettings() const { return videoCompressionSettings_; }
    const std::optional<media::AudioSettings>& audioCompressionSettings() const { return audioCompressionSettings_; }
    const std::shared_ptr<media::CaptureDataOutput>& videoDataOutput() const { return videoDataOutput_; }
    const std::shared_ptr<media::CaptureDataOutput>& audioDataOutput() const { return audioDataOutput_; }
    const std::shared_ptr<media::CaptureStillImageOutput>& stillImageOutput() const { return stillImageOutput_; }
    std::shared_ptr<DVAssetWriterCoordinator> assetWriterCoordinator() const;
    bool isAccelerometerUpdating() const;

    // The recording's square side and bit rate for a screen `screenHeight` points tall.
    static media::VideoSettings videoSettingsForScreenHeight(double screenHeight);
    // The track transform for an orientation (1..4, else portrait) and camera position.
    static media::AffineTransform videoTransformForOrientation(int64_t orientation, media::CaptureDevicePosition position);
    // The orientation a gravity reading means.
    static int64_t orientationForGravity(double x, double y);

    // The CaptureSampleBufferDelegate callback, given the output that produced the buffer and its
    // connection.
    void captureOutputDidOutputSampleBuffer(media::CaptureOutput& output, const media::SampleBufferPtr& buffer,
                                            const media::CaptureConnectionPtr& connection) override;
    // Callbacks of DVAssetWriterCoordinatorDelegate, made on this class by the asset writer
    // coordinator.
    void writerCoordinatorDidFinishPreparing(DVAssetWriterCoordinator& coordinator) override;
    void writerCoordinatorDidFailWithError(DVAssetWriterCoordinator& coordinator, const media::Error& error) override;
    void writerCoordinatorDidFinishRecording(DVAssetWriterCoordinator& coordinator) override;

    void addDataOutputsToCaptureSession(const media::CaptureSessionPtr& session);
    bool addStillImageOutputToCaptureSession(const media::CaptureSessionPtr& session);
    void setCompressionSettings();
    void setupVideoPipelineWithInputFormatDescription(media::FormatDescriptionPtr description);
    void teardownVideoPipeline();
    void startUpdateAccelerometer();
    void stopUpdateAccelerometer();

protected:
    DVCaptureSessionAssetWriterCoordinator() = default;
    // By the base's rule, the base's initialize() runs first, so the session and session queue
    // exist before this class's steps.
    void initialize() override;

private:
    // Called under the lock.
    void transitionToRecordingStatusError(int64_t status, const media::Error& error);

    std::shared_ptr<fnd::SerialQueue> videoDataOutputQueue_, audioDataOutputQueue_;
    std::shared_ptr<media::CaptureDataOutput> videoDataOutput_, audioDataOutput_;
    std::optional<media::VideoSettings> videoCompressionSettings_;
    std::optional<media::AudioSettings> audioCompressionSettings_;
    // The base's lock_ guards this field; that lock's comment assigns the recording status to it.
    int64_t recordingStatus_ = DVRecordingStatusIdle;
    std::string recordingURL_;
    media::FormatDescriptionPtr outputVideoFormatDescription_, outputAudioFormatDescription_;
    std::shared_ptr<DVAssetWriterCoordinator> assetWriterCoordinator_;
    // Atomic, so it can be read and written without taking lock_.
    std::atomic<int64_t> startCaptureOrientation_{0};
    std::shared_ptr<media::MotionManager> motionManager_;
};
