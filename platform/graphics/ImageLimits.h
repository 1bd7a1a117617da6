#pragma once
// How much a decoder may inflate one picture. Checked from the header (and each GIF frame's
// descriptor) before any pixel buffer is made, never after: a picture whose frame passes
// maxPixels is refused; an animation ends before the frame that would take its kept frames
// past maxAnimationBytes (4 bytes a pixel, every frame kept as a whole canvas). GIF frames
// are read one at a time, so no more than one frame's indices is held at once.
//
// Image::decode and Image::fromFile use ownFile(); everything whose bytes another party
// chose goes through decodeImage(..., network()).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Image.h"

namespace gfx {

struct DecodeLimits {
    int64_t maxPixels = 0;
    int64_t maxAnimationBytes = 0;

    // The user's own files (photos taken or picked, the bundle): far above any real photo.
    // 64 M pixels (256 MB) a frame, 512 MB an animation.
    static constexpr DecodeLimits ownFile() { return {64LL * 1024 * 1024, 512LL * 1024 * 1024}; }
    // Bytes another party chose (avatars, caller pictures, bubble pictures and GIFs, the
    // picture downloader and its cache): a 12 M-pixel camera photo fits. 4096 × 3072 pixels
    // (48 MB) a frame, 128 MB an animation.
    static constexpr DecodeLimits network() { return {4096LL * 3072, 128LL * 1024 * 1024}; }
};

// Image::decode under `limits`; nullptr when the picture passes them or is not a picture.
ImagePtr decodeImage(const uint8_t* data, size_t size, double scale, const DecodeLimits& limits);
inline ImagePtr decodeImage(const std::vector<uint8_t>& data, double scale, const DecodeLimits& limits) {
    return decodeImage(data.data(), data.size(), scale, limits);
}
// Image::fromFile under `limits` (a file that came from another party, stored by the app).
ImagePtr imageFromFile(const std::string& path, const DecodeLimits& limits);

}  // namespace gfx
