#pragma once
// What a browser asset has loaded: a picture (still or GIF), or a playable video given as
// a URL (a "file://" URL of a file on the device, or a remote one), with the read-back
// file when the video is a local file. Empty while nothing is loaded.
#include <memory>
#include <optional>
#include <string>

#include "graphics/Image.h"
#include "media/UrlAsset.h"

struct DVUnderlyingAsset {
    gfx::ImagePtr image;
    std::optional<std::string> videoURL;
    std::shared_ptr<const media::UrlAsset> urlAsset;

    bool empty() const { return !image && !videoURL && !urlAsset; }
    explicit operator bool() const { return !empty(); }
};
