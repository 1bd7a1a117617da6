#pragma once
// One picture of a call: 32-bit BGRA rows of 4 × width bytes, opaque. Shared read-only
// between the thread that made it and the views that draw it.
#include <cstdint>
#include <memory>
#include <vector>

namespace media {

struct RtcVideoFrame {
    int32_t width = 0;
    int32_t height = 0;
    int64_t index = 0;  // the sender's frame number
    std::vector<uint8_t> bgra;
};

using RtcVideoFramePtr = std::shared_ptr<const RtcVideoFrame>;

// What shows a call's pictures: the preview of the own camera or the peer's video. Frames
// arrive on the engine's threads; an implementation keeps the latest and draws it later.
class RtcVideoRenderer {
public:
    virtual ~RtcVideoRenderer() = default;
    virtual void renderFrame(RtcVideoFramePtr frame) = 0;
};

}  // namespace media
