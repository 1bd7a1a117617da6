#pragma once
// Compression settings of a writer's tracks, with the names the capture code uses for
// codecs, profiles and scaling modes.
#include <cstdint>
#include <string>

namespace media {

inline constexpr const char* kVideoCodecH264 = "avc1";
inline constexpr const char* kVideoProfileLevelH264BaselineAutoLevel = "H264_Baseline_AutoLevel";
inline constexpr const char* kVideoScalingModeResizeAspectFill = "AVVideoScalingModeResizeAspectFill";
inline constexpr const char* kAudioFormatMPEG4AAC = "aac";
inline constexpr const char* kFileTypeMPEG4 = "public.mpeg-4";

struct VideoSettings {
    std::string codec = kVideoCodecH264;
    int32_t width = 0;
    int32_t height = 0;
    std::string scalingMode;  // empty: stretch to the size
    int64_t averageBitRate = 0;  // 0: the encoder's own choice
    double expectedSourceFrameRate = 0;
    int32_t maxKeyFrameInterval = 0;
    std::string profileLevel;
    bool operator==(const VideoSettings&) const = default;
};

struct AudioSettings {
    std::string formatID = kAudioFormatMPEG4AAC;
    int32_t sampleRate = 0;  // 0: the source's
    int32_t channels = 0;    // 0: the source's
    int64_t bitRate = 0;     // 0: 64 kb/s per channel
    bool operator==(const AudioSettings&) const = default;
};

}  // namespace media
