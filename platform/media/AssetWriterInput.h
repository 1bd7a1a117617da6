#pragma once
// One track of an asset writer: its settings, the source format as a hint, and for video
// the transform written into the track's display matrix. Buffers go through the writer.
#include <atomic>
#include <memory>
#include <optional>

#include "media/AffineTransform.h"
#include "media/SampleBuffer.h"
#include "media/WriterSettings.h"

namespace media {

class AssetWriter;

class AssetWriterInput {
public:
    static std::shared_ptr<AssetWriterInput> makeVideo(const VideoSettings& settings, FormatDescriptionPtr sourceFormatHint = nullptr);
    static std::shared_ptr<AssetWriterInput> makeAudio(const AudioSettings& settings, FormatDescriptionPtr sourceFormatHint = nullptr);

    MediaType mediaType() const { return type_; }
    const VideoSettings& videoSettings() const { return video_; }
    const AudioSettings& audioSettings() const { return audio_; }
    const FormatDescriptionPtr& sourceFormatHint() const { return hint_; }
    bool expectsMediaDataInRealTime() const { return realTime_; }
    void setExpectsMediaDataInRealTime(bool realTime) { realTime_ = realTime; }
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t) { transform_ = t; }

    // True while its writer is writing, the input is not marked finished and, for video,
    // fewer than kReadyFrames frames wait for the encoder. Appends are encoded in order on
    // the writer's own queue; a real-time source drops the frames it offers while the
    // input is not ready rather than queueing them without bound. An append made anyway
    // waits while kMaxQueuedFrames wait already. Sound is small and always taken.
    static constexpr int kReadyFrames = 3;
    static constexpr int kMaxQueuedFrames = 8;
    bool isReadyForMoreMediaData() const;
    bool appendSampleBuffer(const SampleBufferPtr& buffer);
    void markAsFinished() { finished_ = true; }

private:
    friend class AssetWriter;
    explicit AssetWriterInput(MediaType type) : type_(type) {}
    MediaType type_;
    VideoSettings video_;
    AudioSettings audio_;
    FormatDescriptionPtr hint_;
    bool realTime_ = false;
    AffineTransform transform_;
    std::atomic<bool> finished_{false};
    std::atomic<int> queued_{0};  // appended, not yet encoded
    std::weak_ptr<AssetWriter> writer_;
    int index_ = -1;  // in the writer's track list
};
using AssetWriterInputPtr = std::shared_ptr<AssetWriterInput>;

}  // namespace media
