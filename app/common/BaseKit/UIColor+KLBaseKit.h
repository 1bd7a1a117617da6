#pragma once
// The base kit's colour and image helpers, under the platform class names the screens use:
// UIColor::colorWithHexString("#66dc79") and UIImage::kl_imageWithColor(colour).
#include <cstdint>
#include <string_view>

#include "graphics/Color.h"
#include "graphics/Image.h"

namespace UIColor {
// Six hex digits with or without "#", either case; alpha 1 unless given. A text that is
// not six hex digits gives clear, so a typo shows as nothing rather than as black.
inline gfx::Color colorWithHexString(std::string_view hex, double alpha = 1.0) {
    return gfx::colorWithHexString(hex, alpha);
}
// A 24-bit RGB value (0xRRGGBB) with an alpha; bits above the 24 are ignored.
inline gfx::Color colorWithHexAlpha(uint32_t hex, double alpha) {
    return gfx::Color::rgb(static_cast<int>((hex >> 16) & 0xff), static_cast<int>((hex >> 8) & 0xff),
                           static_cast<int>(hex & 0xff), alpha);
}
}  // namespace UIColor

namespace UIImage {
// A one-point image of one colour; buttons and bars stretch it over any size.
inline gfx::ImagePtr kl_imageWithColor(gfx::Color color) { return gfx::Image::solidColor(color, {1, 1}, 1); }
}  // namespace UIImage
