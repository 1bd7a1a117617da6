/*
 * Builds immutable sample buffers, a BGRA video frame or a run of mono float PCM, each with its
 * own new format description; invalid arguments give null instead of a buffer.
 */
#include "media/SampleBuffer.h"

namespace media {

SampleBufferPtr SampleBuffer::makeVideo(int32_t width, int32_t height, std::vector<uint8_t> pixels, int32_t stride,
                                        MediaTime presentationTime) {
    // For width 640 and height 480 the stride must be at least 2560 and the pixels at least 2560 ×
    // 480 bytes; the size check multiplies in size_t.
    if (width <= 0 || height <= 0 || stride < width * 4 || pixels.size() < size_t(stride) * size_t(height)) return nullptr;
    auto format = std::make_shared<FormatDescription>();
    format->mediaType = MediaType::Video;
    format->width = width;
    format->height = height;
    std::shared_ptr<SampleBuffer> buffer(new SampleBuffer());
    buffer->format_ = std::move(format);
    buffer->time_ = presentationTime;
    buffer->pixels_ = std::move(pixels);
    buffer->stride_ = stride;
    return buffer;
}

SampleBufferPtr SampleBuffer::makeAudio(std::vector<float> samples, int32_t sampleRate, MediaTime presentationTime) {
    // Only the rate is checked: an empty sample vector is accepted, and the channel count is
    // always 1.
    if (sampleRate <= 0) return nullptr;
    auto format = std::make_shared<FormatDescription>();
    format->mediaType = MediaType::Audio;
    format->sampleRate = sampleRate;
    format->channels = 1;
    std::shared_ptr<SampleBuffer> buffer(new SampleBuffer());
    buffer->format_ = std::move(format);
    buffer->time_ = presentationTime;
    buffer->samples_ = std::move(samples);
    return buffer;
}

}  // namespace media
