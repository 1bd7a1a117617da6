#pragma once
// A point or span of media time as a rational number (value / timescale), the way sample
// buffers, the writer and read-back files carry it. A timescale of 0 means "no time".
#include <cmath>
#include <cstdint>

namespace media {

struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;

    bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? double(value) / timescale : 0.0; }
    static MediaTime fromSeconds(double seconds, int32_t timescale = 1000000000) {
        return {int64_t(std::llround(seconds * timescale)), timescale};
    }
};

}  // namespace media
