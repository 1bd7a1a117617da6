#pragma once
// Pictures made in code for the sample conversation the service keeps, and for the
// gallery's fixtures that show the same kinds of media: the same bytes on every run.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "graphics/Color.h"

namespace svc {

// A landscape of w × h as PNG: sky, sun and two hills.
std::string landscapePng(int w, int h, gfx::Color sky, gfx::Color hill);

// A looping size × size GIF of `frames` frames, each shown `delayCs` hundredths of a
// second, in four colours (`palette`: RGB of colours 0..3); `pixel(frame, x, y)` gives
// each pixel's colour index. With `transparent` (0..3) that colour lets the page show through,
// and each frame is cleared before the next is drawn.
std::string fourColourGif(int size, const std::array<uint8_t, 12>& palette, int frames, int delayCs,
                          const std::function<int(int frame, int x, int y)>& pixel, int transparent = -1);

// Four 96 × 96 frames of a green dot going round a ring of grey ones, on a clear ground.
std::string spinnerGif();

}  // namespace svc
