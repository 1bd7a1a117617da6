// The decoder's bounds: picture bytes decoded under small limits that the fuzzer picks, and
// every result checked against them (one frame within the pixel bound, the kept frames
// within the animation bound). A decoder that inflated first and checked after passes no
// input here: the fuzzer's memory limit ends it.
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/ImageLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Up to 64 K pixels a frame, and up to 16 such frames.
    const gfx::DecodeLimits limits{1 + int64_t{data[0]} * 257, (1 + int64_t{data[1] & 15}) * (64 * 1024 * 4 + 1024)};
    auto image = gfx::decodeImage(data + 2, size - 2, 1, limits);
    if (!image) return 0;
    const auto pixels = [](const gfx::ImagePtr& i) { return int64_t{i->pixelWidth()} * i->pixelHeight(); };
    if (pixels(image) > limits.maxPixels) std::abort();
    int64_t kept = 0;
    for (const auto& frame : image->frames()) {
        if (!frame.image || pixels(frame.image) > limits.maxPixels) std::abort();
        kept += pixels(frame.image) * 4 + 1024;
    }
    if (kept > limits.maxAnimationBytes) std::abort();
    return 0;
}
