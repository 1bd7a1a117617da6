#pragma once
// Receives the buffers of a video or audio data output, on the queue given with it.
#include "media/CaptureConnection.h"
#include "media/SampleBuffer.h"

namespace media {

class CaptureOutput;

class CaptureSampleBufferDelegate {
public:
    virtual ~CaptureSampleBufferDelegate() = default;
    virtual void captureOutputDidOutputSampleBuffer(CaptureOutput& output, const SampleBufferPtr& buffer,
                                                    const CaptureConnectionPtr& connection) = 0;
};

}  // namespace media
