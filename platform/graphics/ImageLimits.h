#pragma once
// How much a decoder may inflate one picture. Checked from the header (and each GIF frame's
// descriptor) before any pixel buffer is made, never after: a picture whose frame passes
// maxPixels is refused; an animation ends before the frame that would take its kept frames
// past maxAnimationBytes (4 bytes a pixel, every frame kept as a whole canvas). GIF frames
// are read one at a time, so no more than one frame's indices is held at once.
//
// The bytes themselves are bounded too (maxInputBytes): data longer than that is refused
// unread, and a file is read only when it is a regular file whose size passes, so a
// device, a pipe or a file that grows while it is read never fills memory.
//
// Image::decode and Image::fromFile use ownFile(); everything whose bytes another party
// chose goes through decodeImage(..., network()), and every file holding such bytes through
// imageFromFile(path, network()) (or readImageFile when the bytes are wanted too).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"

namespace gfx {

struct DecodeLimits {
    int64_t maxPixels = 0;
    int64_t maxAnimationBytes = 0;
    int64_t maxInputBytes = std::numeric_limits<int64_t>::max();

    // The user's own files (photos taken or picked, the bundle): far above any real photo.
    // 64 M pixels (256 MB) a frame, 512 MB an animation, 256 MB of bytes.
    static constexpr DecodeLimits ownFile() {
        return {64LL * 1024 * 1024, 512LL * 1024 * 1024, 256LL * 1024 * 1024};
    }
    // Bytes another party chose (avatars, caller pictures, bubble pictures and GIFs, the
    // media browser, received files, the picture downloader and its cache): a 12 M-pixel
    // camera photo fits. 4096 × 3072 pixels (48 MB) a frame, 128 MB an animation, 16 MB of
    // bytes (what the downloader accepts from the network).
    static constexpr DecodeLimits network() { return {4096LL * 3072, 128LL * 1024 * 1024, 16LL * 1024 * 1024}; }
};

// Image::decode under `limits`; nullptr when the picture passes them or is not a picture.
//
// `shownPixels`, when not empty, is the box in pixels the picture is shown in (a thumbnail,
// an avatar): a larger picture comes out at the smallest size that still covers that box,
// its aspect kept, so what is kept costs what is shown, not what was sent. A JPEG is
// decoded at that size already (the decoder's own 1/2, 1/4, 1/8 steps); the frames of a GIF
// are made smaller one by one as they are composed. Never made larger.
ImagePtr decodeImage(const uint8_t* data, size_t size, double scale, const DecodeLimits& limits,
                     Size shownPixels = {});
inline ImagePtr decodeImage(const std::vector<uint8_t>& data, double scale, const DecodeLimits& limits,
                            Size shownPixels = {}) {
    return decodeImage(data.data(), data.size(), scale, limits, shownPixels);
}
// The bytes of a picture file under limits.maxInputBytes: nullopt for anything but a
// regular file, for a file above the bound (checked before reading, and again while
// reading) and for a file that cannot be read.
std::optional<std::vector<uint8_t>> readImageFile(const std::string& path, const DecodeLimits& limits);
// Image::fromFile under `limits`: readImageFile, then decodeImage. For every file whose
// bytes came from another party, wherever the app stored it.
ImagePtr imageFromFile(const std::string& path, const DecodeLimits& limits, Size shownPixels = {});
// What an image keeps in memory: its pixels and every kept animation frame's (a frame that
// shares the still image's pixels counts once).
int64_t decodedByteCost(const Image& image);

}  // namespace gfx
