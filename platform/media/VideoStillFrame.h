#pragma once
// One still picture of a video file at a given time, as the track is meant to be seen (its
// rotation applied): the frame on screen at that moment, not the nearest key frame. Gives
// nothing for a missing, unreadable or picture-less file; never throws. Decoding is slow:
// call it off the main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

struct StillFrame {
    int width = 0;
    int height = 0;
    // Rows of width × 4 bytes, B G R A in memory (premultiplied, opaque), top row first.
    std::vector<uint8_t> bgra;
};

// `applyTransform` false gives the frame as stored, without the track's rotation.
std::optional<StillFrame> stillFrameOfVideo(const std::string& path, double seconds, bool applyTransform = true);

}  // namespace media
