// The decoder's bounds: picture bytes decoded under small limits that the fuzzer picks, and
// every result checked against them (one frame within the pixel bound, the kept frames
// within the animation bound). A decoder that inflated first and checked after passes no
// input here: the fuzzer's memory limit ends it. The same bytes are decoded for a small box
// too (what a thumbnail keeps, never larger than the box needs), and under a byte bound just
// below their length, which must refuse them unread.
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/ImageLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Up to 64 K pixels a frame, and up to 16 such frames.
    const gfx::DecodeLimits limits{1 + int64_t{data[0]} * 257, (1 + int64_t{data[1] & 15}) * (64 * 1024 * 4 + 1024)};
    const uint8_t* bytes = data + 2;
    const size_t length = size - 2;
    if (length > 0) {
        gfx::DecodeLimits shorter = limits;
        shorter.maxInputBytes = static_cast<int64_t>(length) - 1;
        if (gfx::decodeImage(bytes, length, 1, shorter)) std::abort();
    }
    auto image = gfx::decodeImage(bytes, length, 1, limits);
    if (!image) return 0;
    const auto pixels = [](const gfx::ImagePtr& i) { return int64_t{i->pixelWidth()} * i->pixelHeight(); };
    if (pixels(image) > limits.maxPixels) std::abort();
    int64_t kept = 0;
    for (const auto& frame : image->frames()) {
        if (!frame.image || pixels(frame.image) > limits.maxPixels) std::abort();
        kept += pixels(frame.image) * 4 + 1024;
    }
    if (kept > limits.maxAnimationBytes) std::abort();

    const gfx::Size box{double(1 + (data[0] >> 4)), double(1 + (data[1] >> 4))};
    auto small = gfx::decodeImage(bytes, length, 1, limits, box);
    if (!small || small->frames().size() != image->frames().size()) std::abort();
    // Never larger than the whole picture, nor than the box needs (the side that decides
    // fits it exactly, give or take the rounding up).
    auto check = [&](const gfx::ImagePtr& whole, const gfx::ImagePtr& shown) {
        if (!shown || shown->pixelWidth() > whole->pixelWidth() || shown->pixelHeight() > whole->pixelHeight()) std::abort();
        const bool tooWide = shown->pixelWidth() > box.width + 1 && shown->pixelHeight() > box.height + 1;
        if (tooWide) std::abort();
        if (std::fabs(shown->size().width - whole->size().width) > whole->size().width * 0.5 + 1) std::abort();
    };
    check(image, small);
    for (size_t i = 0; i < small->frames().size(); ++i) check(image->frames()[i].image, small->frames()[i].image);
    if (gfx::decodedByteCost(*small) > gfx::decodedByteCost(*image)) std::abort();
    return 0;
}
