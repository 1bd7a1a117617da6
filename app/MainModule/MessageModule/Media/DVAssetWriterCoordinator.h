#pragma once
// Writes one recording into one MPEG-4 file. Tracks are added while idle, then the writer
// is prepared off the caller's thread, fed camera and microphone buffers, and finished.
// Every use of the platform writer runs on the writing queue; the status and the track
// parameters live under the coordinator's lock; the delegate is called on its own queue,
// never under the lock. One coordinator serves one recording: finished and failed are final.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DVAssetWriterCoordinatorDelegate.h"
#include "foundation/Queue.h"
#include "media/AssetWriter.h"

inline constexpr const char* kDVAssetWriterErrorDomain = "com.dravik.dv.assetwriter";
inline constexpr const char* kDVAssetWriterInputSetupErrorDomain = "com.dravik.dv.assetwriter.inputsetup";
inline constexpr const char* kDVAssetWriterWritingQueueLabel = "com.dravik.dv.assetwriter.writing";

enum DVAssetWriterCoordinatorStatus : int64_t {
    DVAssetWriterCoordinatorStatusIdle = 0,
    DVAssetWriterCoordinatorStatusPreparingToRecord = 1,
    DVAssetWriterCoordinatorStatusRecording = 2,
    DVAssetWriterCoordinatorStatusFinishingRecordingPart1 = 3,
    DVAssetWriterCoordinatorStatusFinishingRecordingPart2 = 4,
    DVAssetWriterCoordinatorStatusFinished = 5,
    DVAssetWriterCoordinatorStatusFailed = 6,
};

class DVAssetWriterCoordinator : public std::enable_shared_from_this<DVAssetWriterCoordinator> {
public:
    static std::shared_ptr<DVAssetWriterCoordinator> initWithURL(const std::string& url);

    const std::string& URL() const { return url_; }
    const std::shared_ptr<fnd::SerialQueue>& writingQueue() const { return writingQueue_; }
    int64_t status() const;
    // Video frames of this recording left out because the encoder was behind (the writer
    // input not ready); sound is never left out.
    int64_t droppedVideoFrameCount() const { return droppedVideoFrames_; }

    void addVideoTrackWithSourceFormatDescriptionSettings(media::FormatDescriptionPtr description,
                                                          std::optional<media::VideoSettings> settings);
    void addAudioTrackWithSourceFormatDescriptionSettings(media::FormatDescriptionPtr description,
                                                          std::optional<media::AudioSettings> settings);
    void setVideoTrackTransform(const media::AffineTransform& transform);
    // A delegate without a queue is ignored; a null delegate clears it.
    void setDelegateCallbackQueue(std::shared_ptr<DVAssetWriterCoordinatorDelegate> delegate,
                                  std::shared_ptr<fnd::DispatchQueue> queue);

    void prepareToRecord();
    void appendVideoSampleBuffer(const media::SampleBufferPtr& buffer);
    void appendAudioSampleBuffer(const media::SampleBufferPtr& buffer);
    void finishRecording();

    static media::VideoSettings fallbackVideoSettingsForSourceFormatDescription(const media::FormatDescription& description);
    static media::Error cannotSetupInputError();

private:
    DVAssetWriterCoordinator() = default;
    void appendSampleBufferOfMediaType(const media::SampleBufferPtr& buffer, media::MediaType type);
    bool setupAssetWriterVideoInput(media::Error* error);
    bool setupAssetWriterAudioInput(media::Error* error);
    void prepareOnWritingQueue();
    // Called under the lock.
    void transitionToStatus(int64_t status, const media::Error& error);

    std::string url_;
    mutable std::mutex mutex_;  // the coordinator's lock
    int64_t status_ = DVAssetWriterCoordinatorStatusIdle;
    std::shared_ptr<fnd::SerialQueue> writingQueue_;
    std::weak_ptr<DVAssetWriterCoordinatorDelegate> delegate_;
    std::shared_ptr<fnd::DispatchQueue> delegateCallbackQueue_;
    media::FormatDescriptionPtr videoTrackSourceFormatDescription_, audioTrackSourceFormatDescription_;
    std::optional<media::VideoSettings> videoTrackSettings_;
    std::optional<media::AudioSettings> audioTrackSettings_;
    media::AffineTransform videoTrackTransform_ = media::AffineTransform::rotation(M_PI_2);
    // Used only on the writing queue.
    media::AssetWriterPtr assetWriter_;
    media::AssetWriterInputPtr videoInput_, audioInput_;
    bool haveStartedSession_ = false;
    std::atomic<int64_t> droppedVideoFrames_{0};
};
