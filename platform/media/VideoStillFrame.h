#pragma once
// One still picture of a video file at a given time, as the track is meant to be seen (its
// rotation applied): the frame on screen at that moment, not the nearest key frame. Gives
// nothing for a missing, unreadable or picture-less file; never throws. Decoding is slow:
// call it off the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MediaByteSource.h"

namespace media {

struct StillFrame {
    int width = 0;
    int height = 0;
    // Rows of width × 4 bytes, B G R A in memory (premultiplied, opaque), top row first.
    std::vector<uint8_t> bgra;
};

// `applyTransform` false gives the frame as stored, without the track's rotation.
std::optional<StillFrame> stillFrameOfVideo(const std::string& path, double seconds, bool applyTransform = true);

// Frames of one video file in playback order: the decoder stays open between calls, so a
// time a little after the previous one costs only the frames in between. An earlier time,
// or one far ahead, seeks to the key frame before it first. Not thread-safe: one user.
class VideoFrameReader {
public:
    // Null for a missing, unreadable or picture-less file.
    static std::unique_ptr<VideoFrameReader> open(const std::string& path, bool applyTransform = true);
    // A file still arriving: bytes not there yet are never waited for (the frame before
    // them is given, and a later call goes on once they came).
    static std::unique_ptr<VideoFrameReader> open(std::shared_ptr<MediaByteSource> source, bool applyTransform = true);
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;
    // The frame on screen at `seconds` (the last one at or before it; the first one before
    // the first frame); nothing when the file cannot be decoded there.
    std::optional<StillFrame> frameAt(double seconds);

private:
    struct Impl;
    explicit VideoFrameReader(std::unique_ptr<Impl> impl);
    static std::unique_ptr<VideoFrameReader> finishOpen(std::unique_ptr<Impl> impl, bool applyTransform);
    std::unique_ptr<Impl> impl_;
};

}  // namespace media
