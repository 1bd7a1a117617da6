#pragma once
// What the camera page hands to its send handler: a photo (type 0; also what a recording
// under one second becomes) or a short video (type 1) in the current user's video folder.
// A plain record; every field is set by the page. The video file belongs to whoever
// receives the item.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Geometry.h"
#include "graphics/Image.h"

enum DVCaptureMediaItemType : int64_t {
    DVCaptureMediaItemTypePhoto = 0,
    DVCaptureMediaItemTypeVideo = 1,
};

struct DVCaptureMediaItem {
    int64_t type = DVCaptureMediaItemTypePhoto;
    double createDate = 0;                // Unix seconds
    std::optional<std::string> filePath;  // videos: the MPEG-4 file
    uint64_t fileSize = 0;                // photos: the JPEG (quality 0.8) length; videos: the file's
    gfx::Size resolution;                 // as seen: a video's size after its track transform
    double duration = 0;                  // whole seconds of a video; 0 for a still photo
    gfx::ImagePtr captureImage;           // photos only
};

using DVCaptureSendHandler = std::function<void(const std::shared_ptr<DVCaptureMediaItem>& item)>;
