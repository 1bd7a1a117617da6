#pragma once
// Pictures of a video asset at given times. With zero tolerances (and in this stand-in
// always) the picture is the frame on screen at that moment, not the nearest key frame;
// wider tolerances are kept and allowed, never needed. With the preferred transform
// applied the picture is turned the way the track is meant to be seen. Decoding is slow:
// call it off the main thread; any thread may use a generator.
#include <memory>

#include "graphics/Image.h"
#include "media/MediaError.h"
#include "media/MediaTime.h"
#include "media/UrlAsset.h"
#include "media/VideoStillFrame.h"

namespace media {

class AssetImageGenerator {
public:
    explicit AssetImageGenerator(std::shared_ptr<const UrlAsset> asset) : asset_(std::move(asset)) {}

    const std::shared_ptr<const UrlAsset>& asset() const { return asset_; }
    bool appliesPreferredTrackTransform() const { return appliesTransform_; }
    void setAppliesPreferredTrackTransform(bool applies) { appliesTransform_ = applies; }
    MediaTime requestedTimeToleranceBefore() const { return toleranceBefore_; }
    void setRequestedTimeToleranceBefore(MediaTime t) { toleranceBefore_ = t; }
    MediaTime requestedTimeToleranceAfter() const { return toleranceAfter_; }
    void setRequestedTimeToleranceAfter(MediaTime t) { toleranceAfter_ = t; }

    // The picture at `time`, or null with `error` set: no asset, no video track, or a file
    // that cannot be decoded. `actualTime` receives the time asked for.
    gfx::ImagePtr copyImageAtTime(MediaTime time, MediaTime* actualTime = nullptr, Error* error = nullptr) const;

private:
    std::shared_ptr<const UrlAsset> asset_;
    bool appliesTransform_ = false;
    MediaTime toleranceBefore_{1, 0}, toleranceAfter_{1, 0};  // "positive infinity"
};

// A decoded frame as an image (null for an empty frame).
gfx::ImagePtr imageOfStillFrame(const StillFrame& frame);

}  // namespace media
