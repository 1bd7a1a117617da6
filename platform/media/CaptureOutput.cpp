/*
 * Creates at construction the connections an output can take. One is reported only while the
 * session has marked the output attached with an input of that type, through setAttached.
 */
#include "media/CaptureOutput.h"

namespace media {

CaptureOutput::CaptureOutput(bool takesVideo, bool takesAudio) {
    if (takesVideo) video_ = std::make_shared<CaptureConnection>(MediaType::Video);
    if (takesAudio) audio_ = std::make_shared<CaptureConnection>(MediaType::Audio);
}

CaptureConnectionPtr CaptureOutput::connectionWithMediaType(MediaType type) const {
    std::lock_guard lock(outputMutex_);
    if (!attached_) return nullptr;
    if (type == MediaType::Video) return hasVideo_ ? video_ : nullptr;
    // Any type other than Video is treated as audio.
    return hasAudio_ ? audio_ : nullptr;
}

void CaptureOutput::setAttached(bool attached, bool hasVideo, bool hasAudio) {
    std::lock_guard lock(outputMutex_);
    attached_ = attached;
    hasVideo_ = hasVideo;
    hasAudio_ = hasAudio;
}

}  // namespace media
