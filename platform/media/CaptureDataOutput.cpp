/*
 * Builds video and audio data outputs and passes each captured buffer to the delegate on the
 * delegate's own queue. The session calls sessionDidCapture on its capture queue. The delegate and
 * queue are read under the output's mutex, and the call is posted asynchronously. For video, a
 * counter of posted but unfinished deliveries lets the output drop a new frame, and count it,
 * while an earlier frame is still with the delegate.
 */
#include "media/CaptureDataOutput.h"

#include "media/CaptureSession.h"

namespace media {

// A video output gets only a video connection and an audio output only an audio one.
CaptureDataOutput::CaptureDataOutput(MediaType type)
    : CaptureOutput(type == MediaType::Video, type == MediaType::Audio), type_(type) {}

std::shared_ptr<CaptureDataOutput> CaptureDataOutput::makeVideo() {
    return std::shared_ptr<CaptureDataOutput>(new CaptureDataOutput(MediaType::Video));
}

std::shared_ptr<CaptureDataOutput> CaptureDataOutput::makeAudio() {
    return std::shared_ptr<CaptureDataOutput>(new CaptureDataOutput(MediaType::Audio));
}

void CaptureDataOutput::setSampleBufferDelegate(std::weak_ptr<CaptureSampleBufferDelegate> delegate,
                                                std::shared_ptr<fnd::DispatchQueue> queue) {
    std::lock_guard lock(outputMutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

void CaptureDataOutput::sessionDidCapture(const SampleBufferPtr& buffer, const CaptureConnectionPtr& connection) {
    std::weak_ptr<CaptureSampleBufferDelegate> delegate;
    std::shared_ptr<fnd::DispatchQueue> queue;
    {
        std::lock_guard lock(outputMutex_);
        delegate = delegate_;
        queue = queue_;
    }
    // With no queue set, or a delegate already destroyed, the buffer is discarded without being
    // counted as dropped.
    if (!queue || delegate.expired()) return;
    bool video = type_ == MediaType::Video;
    if (video && discardsLate_ && inFlight_.load() > 0) {
        ++dropped_;
        return;
    }
    if (video) ++inFlight_;
    // The block holds a strong reference, so the output outlives the delivery and the decrement
    // below. shared_from_this needs shared ownership, which both factories give.
    auto self = std::static_pointer_cast<CaptureDataOutput>(shared_from_this());
    queue->async([self, delegate, buffer, connection, video] {
        if (auto d = delegate.lock()) d->captureOutputDidOutputSampleBuffer(*self, buffer, connection);
        // The count falls after the delegate returns, and also when the delegate expired in the
        // meantime, so it never stays raised.
        if (video) --self->inFlight_;
    });
}

// Fixed values: AAC at the session's microphone rate, mono, 64000 bits per second. They do not
// depend on the output's media type.
AudioSettings CaptureDataOutput::recommendedAudioSettingsForAssetWriter() const {
    AudioSettings settings;
    settings.formatID = kAudioFormatMPEG4AAC;
    settings.sampleRate = kCaptureMicrophoneSampleRate;
    settings.channels = 1;
    settings.bitRate = 64000;
    return settings;
}

}  // namespace media
