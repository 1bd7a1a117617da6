#pragma once
// What a stand-in camera sees: a generated test pattern (colour bars, a marker moving
// across them, the frame number and the camera's name), or the frames of a video file
// played in a loop. Frames are 32-bit BGRA at the size asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaError.h"

namespace media {

class CameraSource {
public:
    virtual ~CameraSource() = default;
    // Frame number `index` (from 0) as `height` rows of 4 × `width` bytes.
    virtual std::vector<uint8_t> frame(int64_t index) = 0;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

protected:
    CameraSource(int32_t width, int32_t height) : width_(width), height_(height) {}
    int32_t width_, height_;
};

// The test pattern, or the file's frames when `videoFile` is not empty; null with `error`
// when the file cannot be read or the size is not positive.
std::unique_ptr<CameraSource> makeCameraSource(const std::string& cameraName, int32_t width, int32_t height,
                                               const std::string& videoFile = {}, Error* error = nullptr);

}  // namespace media
