#pragma once
// Rewrites a media file as MPEG-4 without re-encoding: the video and audio streams are
// copied packet for packet, with each video track's display matrix (its preferred
// transform). With `fastStart` the index ("moov") is written before the media data
// ("mdat"), so a download can start playing before it is complete. Cancelling (the flag
// set from any thread) stops between packets. Any failure removes the partial output.
// Blocking: call it off the main thread.
#include <atomic>
#include <string>

#include "media/MediaError.h"

namespace media {

inline constexpr int64_t kExportCancelledCode = -17;

Error exportMpeg4(const std::string& sourcePath, const std::string& outputPath, bool fastStart,
                  const std::atomic<bool>* cancelled = nullptr);

}  // namespace media
