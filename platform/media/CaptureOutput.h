#pragma once
// Base of what a capture session feeds. An output has one connection per media type it
// takes; a connection exists only while the output is in a session that has an input of
// that type (no camera, no video connection).
#include <memory>
#include <mutex>

#include "media/CaptureConnection.h"
#include "media/SampleBuffer.h"

namespace media {

class CaptureSession;

class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
public:
    virtual ~CaptureOutput() = default;
    CaptureConnectionPtr connectionWithMediaType(MediaType type) const;

protected:
    friend class CaptureSession;
    CaptureOutput(bool takesVideo, bool takesAudio);
    // Called on the session's capture queue for each buffer of a connected type.
    virtual void sessionDidCapture(const SampleBufferPtr& buffer, const CaptureConnectionPtr& connection) = 0;
    void setAttached(bool attached, bool hasVideo, bool hasAudio);

    mutable std::mutex outputMutex_;
    CaptureConnectionPtr video_, audio_;
    bool attached_ = false, hasVideo_ = false, hasAudio_ = false;
};
using CaptureOutputPtr = std::shared_ptr<CaptureOutput>;

}  // namespace media
