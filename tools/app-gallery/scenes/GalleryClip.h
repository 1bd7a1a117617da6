#pragma once
// Short generated videos for the scenes that show one: ninety frames (three seconds at 30
// frames a second) written once per app home as H.264 in MPEG-4, each frame painted by the
// caller into BGRA pixels.
#include <cstdint>
#include <functional>
#include <string>

namespace gallery {

// Paints frame `index` (0..89) into `px`, `width` x `height` BGRA pixels, rows packed.
using ClipPainter = std::function<void(int index, int width, int height, uint8_t* px)>;

// The clip at `path`, written on first use; "" when it cannot be written.
std::string galleryClipFile(const std::string& path, int width, int height, const ClipPainter& paint);

}  // namespace gallery
