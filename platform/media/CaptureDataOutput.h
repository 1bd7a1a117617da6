#pragma once
// A video or an audio data output: every buffer of its type goes to the delegate on the
// delegate's queue. A video output may drop frames that arrive while the previous one is
// still with the delegate (alwaysDiscardsLateVideoFrames, on by default, as on the phone).
#include <atomic>
#include <memory>

#include "foundation/Queue.h"
#include "media/CaptureOutput.h"
#include "media/CaptureSampleBufferDelegate.h"
#include "media/WriterSettings.h"

namespace media {

class CaptureDataOutput : public CaptureOutput {
public:
    static std::shared_ptr<CaptureDataOutput> makeVideo();
    static std::shared_ptr<CaptureDataOutput> makeAudio();

    MediaType mediaType() const { return type_; }
    void setSampleBufferDelegate(std::weak_ptr<CaptureSampleBufferDelegate> delegate,
                                 std::shared_ptr<fnd::DispatchQueue> queue);
    bool alwaysDiscardsLateVideoFrames() const { return discardsLate_; }
    void setAlwaysDiscardsLateVideoFrames(bool discards) { discardsLate_ = discards; }
    // What an audio output suggests for writing its buffers into an MPEG-4 file.
    AudioSettings recommendedAudioSettingsForAssetWriter() const;
    // Buffers dropped as late so far.
    int64_t droppedFrames() const { return dropped_; }

protected:
    void sessionDidCapture(const SampleBufferPtr& buffer, const CaptureConnectionPtr& connection) override;

private:
    explicit CaptureDataOutput(MediaType type);
    MediaType type_;
    std::weak_ptr<CaptureSampleBufferDelegate> delegate_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
    std::atomic<bool> discardsLate_{true};
    std::atomic<int> inFlight_{0};
    std::atomic<int64_t> dropped_{0};
};

}  // namespace media
