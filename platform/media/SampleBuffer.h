#pragma once
// What capture outputs deliver and the writer takes: one video frame (32-bit BGRA, the
// camera's native landscape picture) or a run of mono PCM samples, with its presentation
// time and a format description. Immutable once made, so it is shared between queues by
// shared ownership.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/MediaTime.h"

namespace media {

enum class MediaType { Video, Audio };

struct FormatDescription {
    MediaType mediaType = MediaType::Video;
    int32_t width = 0;  // video: pixel dimensions
    int32_t height = 0;
    int32_t sampleRate = 0;  // audio: float PCM
    int32_t channels = 0;
};
using FormatDescriptionPtr = std::shared_ptr<const FormatDescription>;

class SampleBuffer;
using SampleBufferPtr = std::shared_ptr<const SampleBuffer>;

class SampleBuffer {
public:
    // `pixels` holds height rows of `stride` bytes (stride >= 4 × width).
    static SampleBufferPtr makeVideo(int32_t width, int32_t height, std::vector<uint8_t> pixels, int32_t stride,
                                     MediaTime presentationTime);
    static SampleBufferPtr makeAudio(std::vector<float> samples, int32_t sampleRate, MediaTime presentationTime);

    const FormatDescriptionPtr& formatDescription() const { return format_; }
    MediaType mediaType() const { return format_->mediaType; }
    MediaTime presentationTime() const { return time_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    int32_t stride() const { return stride_; }
    const std::vector<float>& samples() const { return samples_; }

private:
    SampleBuffer() = default;
    FormatDescriptionPtr format_;
    MediaTime time_;
    std::vector<uint8_t> pixels_;
    int32_t stride_ = 0;
    std::vector<float> samples_;
};

}  // namespace media
