#pragma once
// A media file read back: its tracks (natural size and preferred transform for video),
// its duration, and whether it can be played, answered asynchronously.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/AffineTransform.h"
#include "media/MediaTime.h"
#include "media/SampleBuffer.h"

namespace media {

struct AssetTrack {
    MediaType mediaType = MediaType::Video;
    std::string codec;     // FFmpeg's codec name: "h264", "aac"
    int32_t naturalWidth = 0;
    int32_t naturalHeight = 0;
    AffineTransform preferredTransform;
    int32_t sampleRate = 0;
    MediaTime startTime;  // of the first sample in the file's timeline
};

class UrlAsset {
public:
    // Reads the file's header; an unreadable file gives an asset with no tracks.
    static std::shared_ptr<UrlAsset> make(const std::string& path);

    const std::string& path() const { return path_; }
    std::vector<AssetTrack> tracksWithMediaType(MediaType type) const;
    const std::vector<AssetTrack>& tracks() const { return tracks_; }
    MediaTime duration() const { return duration_; }
    // "playable": a track the decoders can read; the handler runs on a global queue.
    void loadPlayable(std::function<void(bool playable)> handler) const;
    bool isPlayable() const { return playable_; }

private:
    UrlAsset() = default;
    std::string path_;
    std::vector<AssetTrack> tracks_;
    MediaTime duration_;
    bool playable_ = false;
};

}  // namespace media
