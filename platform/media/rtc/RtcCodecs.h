#pragma once
// The call's codecs through libavcodec: VP8 pictures (libvpx, real-time settings, one
// packet per picture, a keyframe on demand) and Opus voice (libopus, 48 kHz mono, 20 ms
// frames). Each object is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/rtc/RtcVideoFrame.h"

namespace media {

inline constexpr int kRtcAudioRate = 48000;
inline constexpr int kRtcAudioFrame = 960;  // 20 ms

class RtcVideoEncoder {
public:
    // Null when FFmpeg or libvpx is missing or the size is odd or not positive.
    static std::unique_ptr<RtcVideoEncoder> make(int width, int height, int fps);
    ~RtcVideoEncoder();
    // One BGRA picture of the encoder's size; the packet ("" when the encoder held it back).
    std::string encode(const std::vector<uint8_t>& bgra, int64_t index, bool keyframe, bool* isKeyframe);

private:
    RtcVideoEncoder() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class RtcVideoDecoder {
public:
    static std::unique_ptr<RtcVideoDecoder> make();
    ~RtcVideoDecoder();
    // The picture as BGRA, or null when the packet does not decode (damaged, or no keyframe
    // seen yet).
    RtcVideoFramePtr decode(const std::string& packet, int64_t index);

private:
    RtcVideoDecoder() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class RtcAudioEncoder {
public:
    static std::unique_ptr<RtcAudioEncoder> make();
    ~RtcAudioEncoder();
    // Exactly kRtcAudioFrame mono samples in [-1, 1]; the packet ("" on failure).
    std::string encode(const float* samples);

private:
    RtcAudioEncoder() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class RtcAudioDecoder {
public:
    static std::unique_ptr<RtcAudioDecoder> make();
    ~RtcAudioDecoder();
    // Mono samples at kRtcAudioRate; false when the packet does not decode.
    bool decode(const std::string& packet, std::vector<float>& out);

private:
    RtcAudioDecoder() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace media
