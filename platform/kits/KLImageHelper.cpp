#include "kits/KLImageHelper.h"

#include <algorithm>
#include <cmath>

namespace {

// Quality steps tried by halving; six rounds keep the encode count small.
constexpr int kQualityRounds = 6;
constexpr double kLowestQuality = 0.05;
// Below this many pixels on a side a smaller copy no longer helps.
constexpr int kSmallestSide = 16;

// The longest quality in [kLowestQuality, 1] whose data fits, or the lowest quality's data.
std::vector<uint8_t> bestQualityWithin(const gfx::Image& image, size_t limit) {
    std::vector<uint8_t> best = image.jpegData(1.0);
    if (best.empty() || best.size() <= limit) return best;
    std::vector<uint8_t> lowest = image.jpegData(kLowestQuality);
    if (lowest.size() > limit) return lowest;
    best = std::move(lowest);
    double lo = kLowestQuality, hi = 1.0;
    for (int i = 0; i < kQualityRounds; ++i) {
        const double mid = (lo + hi) / 2;
        std::vector<uint8_t> data = image.jpegData(mid);
        if (!data.empty() && data.size() <= limit) {
            best = std::move(data);
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return best;
}

}  // namespace

std::vector<uint8_t> KLImageHelper::kl_compressImageLengthLimit(const gfx::ImagePtr& image, int64_t lengthLimitKB) {
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return {};
    const size_t limit = lengthLimitKB > 0 ? static_cast<size_t>(lengthLimitKB) * 1024 : 0;
    std::vector<uint8_t> data = bestQualityWithin(*image, limit);
    if (data.empty() || data.size() <= limit) return data;

    // Still too long at the lowest quality: shrink the picture itself, by the square root
    // of the overshoot (data length grows with the pixel count), until it fits.
    gfx::ImagePtr current = image;
    while (data.size() > limit) {
        const int w = current->pixelWidth(), h = current->pixelHeight();
        if (std::min(w, h) <= kSmallestSide) break;
        double ratio = std::sqrt(static_cast<double>(std::max<size_t>(limit, 1)) / static_cast<double>(data.size()));
        ratio = std::clamp(ratio, 0.1, 0.9);
        const double nw = std::max<double>(kSmallestSide, std::floor(w * ratio));
        const double nh = std::max<double>(kSmallestSide, std::floor(h * ratio));
        gfx::ImagePtr smaller = current->scaled({nw / current->scale(), nh / current->scale()});
        if (!smaller || smaller->pixelWidth() >= w) break;
        current = smaller;
        std::vector<uint8_t> next = bestQualityWithin(*current, limit);
        if (next.empty()) break;
        data = std::move(next);
    }
    return data;
}
