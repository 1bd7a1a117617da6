#pragma once
// The base kit's image compression: JPEG data of an image brought under a size limit.
#include <cstdint>
#include <vector>

#include "graphics/Image.h"

class KLImageHelper {
public:
    // JPEG data of `image` no longer than `lengthLimitKB` kilobytes (1024 bytes each) when
    // that can be reached: the best JPEG quality that fits, and, when even the lowest
    // quality is too long, ever smaller copies of the image. Empty for a nil image or an
    // image that cannot be encoded; a limit of 0 or less gives the smallest data reached.
    static std::vector<uint8_t> kl_compressImageLengthLimit(const gfx::ImagePtr& image, int64_t lengthLimitKB);
};
