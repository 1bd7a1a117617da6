#pragma once
// Photos: the latest camera frame, turned and mirrored as the connection asks, handed to
// the handler asynchronously (on a global queue); JPEG data is made from it on request.
#include <functional>
#include <memory>
#include <vector>

#include "media/CaptureOutput.h"
#include "media/MediaError.h"

namespace media {

class CaptureStillImageOutput : public CaptureOutput {
public:
    static std::shared_ptr<CaptureStillImageOutput> make();

    using Handler = std::function<void(SampleBufferPtr buffer, Error error)>;
    // No frame yet (session not running): the handler gets no buffer and an error.
    void captureStillImageAsynchronouslyFromConnection(const CaptureConnectionPtr& connection, Handler handler);
    // Empty when the buffer is not a video frame.
    static std::vector<uint8_t> jpegStillImageDataRepresentation(const SampleBufferPtr& buffer);

    // The frame turned for `orientation` from the sensor's landscape-right, then mirrored.
    static SampleBufferPtr orient(const SampleBufferPtr& frame, CaptureVideoOrientation orientation, bool mirrored);

protected:
    void sessionDidCapture(const SampleBufferPtr& buffer, const CaptureConnectionPtr& connection) override;

private:
    CaptureStillImageOutput() : CaptureOutput(true, false) {}
    SampleBufferPtr latest_;
};

}  // namespace media
