/*
 * Keeps a session's inputs and outputs, marks each output with the media types its inputs provide,
 * and while running drives tick() from a repeating timer on a serial capture queue. tick() copies
 * the outputs and makes the frame and the sound under the session's recursive mutex, then hands
 * them to each output after releasing it. Public methods take that same mutex, which lets addInput
 * and addOutput call the can-add checks and reattach while holding it. Configuration blocks nest
 * through a counter: while it is above zero, reattach does nothing and ticks make nothing.
 */
#include "media/CaptureSession.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/Logger.h"

namespace media {

std::shared_ptr<CaptureSession> CaptureSession::make() {
    auto session = std::shared_ptr<CaptureSession>(new CaptureSession());
    // The constructor is private, so sessions come only from here as shared pointers, which
    // startRunning needs for weak_from_this.
    session->captureQueue_ = std::make_shared<fnd::SerialQueue>("media.capturesession.capture");
    return session;
}

CaptureSession::~CaptureSession() {
    // Stops the timer from firing again; its block holds only a weak reference, so a tick already
    // queued finds no session.
    if (timer_) timer_->invalidate();
}

bool CaptureSession::canAddInput(const CaptureDeviceInputPtr& input) const {
    if (!input) return false;
    std::lock_guard lock(mutex_);
    if (refusedDevice_ && input->device() == refusedDevice_) return false;
    // One device of each kind at a time.
    return std::none_of(inputs_.begin(), inputs_.end(), [&](const CaptureDeviceInputPtr& i) {
        // Rejects the same input twice and a second device of a type already present, for example
        // a front camera input while the back camera input is in place.
        return i == input || i->device()->mediaType() == input->device()->mediaType();
    });
}

void CaptureSession::addInput(const CaptureDeviceInputPtr& input) {
    std::lock_guard lock(mutex_);
    if (!canAddInput(input)) return;
    inputs_.push_back(input);
    reattach();
}

void CaptureSession::removeInput(const CaptureDeviceInputPtr& input) {
    std::lock_guard lock(mutex_);
    // Removing the camera makes every output's video connection null from then on, unless a
    // configuration is open.
    std::erase(inputs_, input);
    reattach();
}

std::vector<CaptureDeviceInputPtr> CaptureSession::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

bool CaptureSession::canAddOutput(const CaptureOutputPtr& output) const {
    if (!output) return false;
    std::lock_guard lock(mutex_);
    return std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(const CaptureOutputPtr& output) {
    std::lock_guard lock(mutex_);
    if (!canAddOutput(output)) return;
    outputs_.push_back(output);
    reattach();
}

void CaptureSession::removeOutput(const CaptureOutputPtr& output) {
    std::lock_guard lock(mutex_);
    // Detached here directly, because reattach only touches the outputs still in the list.
    if (std::erase(outputs_, output) > 0) output->setAttached(false, false, false);
}

std::vector<CaptureOutputPtr> CaptureSession::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void CaptureSession::setRefusedDevice(std::shared_ptr<CaptureDevice> device) {
    std::lock_guard lock(mutex_);
    refusedDevice_ = std::move(device);
}

void CaptureSession::reattach() {
    // Deferred while a configuration is open; the outermost commit applies it.
    if (configurationDepth_ > 0) return;
    bool video = false, audio = false;
    // Any input that is not Video counts as audio.
    for (auto& i : inputs_) (i->device()->mediaType() == MediaType::Video ? video : audio) = true;
    for (auto& o : outputs_) o->setAttached(true, video, audio);
}

bool CaptureSession::canSetSessionPreset(const std::string& preset) const {
    return preset == kCaptureSessionPresetHigh || preset == kCaptureSessionPresetMedium || preset == kCaptureSessionPresetLow;
}

void CaptureSession::setSessionPreset(const std::string& preset) {
    if (!canSetSessionPreset(preset)) return;
    std::lock_guard lock(mutex_);
    preset_ = preset;
}

std::string CaptureSession::sessionPreset() const {
    std::lock_guard lock(mutex_);
    return preset_;
}

std::pair<int32_t, int32_t> CaptureSession::frameSizeLocked() const {
    auto setup = CaptureDevice::setup();
    // Medium and Low have fixed sizes. High, the only other preset canSetSessionPreset accepts,
    // uses the setup's native frame.
    if (preset_ == kCaptureSessionPresetMedium) return {480, 360};
    if (preset_ == kCaptureSessionPresetLow) return {192, 144};
    return {setup.frameWidth, setup.frameHeight};
}

std::pair<int32_t, int32_t> CaptureSession::frameSize() const {
    std::lock_guard lock(mutex_);
    return frameSizeLocked();
}

void CaptureSession::beginConfiguration() {
    std::lock_guard lock(mutex_);
    ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
    std::lock_guard lock(mutex_);
    // A commit without a matching begin does nothing, and only the commit that closes the
    // outermost block reattaches.
    if (configurationDepth_ > 0 && --configurationDepth_ == 0) reattach();
}

void CaptureSession::startRunning() {
    std::lock_guard lock(mutex_);
    if (running_) return;
    running_ = true;
    // Starting at -1 makes the first tick produce frame 0 and skip the gap check.
    frameIndex_ = -1;
    delivered_ = dropped_ = 0;
    // Frames are stamped with the frame interval of the clock they are made in, and the
    // microphone hears from this moment on, both on the monotonic clock, so both share one
    // timeline however late the queue runs.
    runStart_ = fnd::Clock::monotonic();
    microphone_.reset();
    if (std::any_of(inputs_.begin(), inputs_.end(), [](auto& i) { return i->device()->mediaType() == MediaType::Audio; }))
        startMicrophoneLocked();
    // The rate is at least 1, so a configured rate of 0 or below gives one frame per second
    // instead of a division by zero.
    double rate = std::max(1.0, CaptureDevice::setup().frameRate);
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    // The timer captures only a weak reference, so it does not keep the session alive.
    timer_ = fnd::Timer::schedule(1.0 / rate, true, [weak] {
        if (auto self = weak.lock()) self->tick();
    }, *captureQueue_);
}

void CaptureSession::stopRunning() {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (microphone_) microphone_->stop();
    microphone_.reset();
}

bool CaptureSession::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int64_t CaptureSession::deliveredFrameCount() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

int64_t CaptureSession::droppedFrameCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

SampleBufferPtr CaptureSession::latestVideoFrame() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

// The caller holds mutex_. On failure, microphone_ stays null, and tick tries again on every tick
// while a microphone input remains.
void CaptureSession::startMicrophoneLocked() {
    microphone_ = std::make_unique<Microphone>(kCaptureMicrophoneSampleRate);
    Error error;
    if (!microphone_->start(&error)) {
        fnd::Logger::shared().log(fnd::LogLevel::Error, "microphone: " + error.localizedDescription);
        microphone_.reset();
        return;
    }
    // Sound is stamped from the moment the microphone hears, after its source is open.
    microphoneStart_ = microphone_->startTime();
}

void CaptureSession::tick() {
    std::vector<CaptureOutputPtr> outputs;
    SampleBufferPtr frame, sound;
    {
        std::lock_guard lock(mutex_);
        // Ticks that fall inside a configuration make nothing and count neither as delivered nor
        // as dropped.
        if (!running_ || configurationDepth_ > 0) return;
        outputs = outputs_;
        std::shared_ptr<CaptureDevice> camera, mic;
        for (auto& i : inputs_) (i->device()->mediaType() == MediaType::Video ? camera : mic) = i->device();
        if (camera) {
            auto size = frameSizeLocked();
            // The source is rebuilt when the camera is switched or the preset changes the frame
            // size.
            if (!source_ || sourceDevice_ != camera || sourceSize_ != size) {
                Error error;
                source_ = makeCameraSource(camera->localizedName(), size.first, size.second,
                                           CaptureDevice::setup().videoFile, &error);
                if (!source_) {
                    fnd::Logger::shared().log(fnd::LogLevel::Error, "camera source: " + error.localizedDescription);
                    // If the video file cannot be read, the camera falls back to the generated
                    // test pattern.
                    source_ = makeCameraSource(camera->localizedName(), size.first, size.second);
                }
                sourceDevice_ = camera;
                sourceSize_ = size;
            }
            double rate = std::max(1.0, CaptureDevice::setup().frameRate);
            // The virtual clock fires every tick, however late its queue serves them: frame
            // n is stamped n/rate into the run. On the real clock a frame carries the
            // reading at which the camera made it. Ticks the capture queue served late run
            // back to back once it catches up; one of them makes the frame and the rest make
            // none, since a frame stamped ahead of the clock would put the picture ahead of
            // the sound for the rest of the take. The slots a late tick passed over are
            // counted as dropped.
            double stamp = 0;
            int64_t index = frameIndex_ + 1;
            bool makes = true;
            if (fnd::Clock::isVirtual()) {
                // For example, at rate 30 frame 45 is stamped 1.5 s after runStart_.
                stamp = runStart_ + double(index) / rate;
            } else {
                stamp = fnd::Clock::monotonic();
                if (frameIndex_ >= 0) {
                    // For example, at rate 30 with the last stamp at 1.000, a tick at 1.100 gives
                    // a gap of 3, so it makes a frame and adds 2 dropped. A back-to-back tick at
                    // 1.010 gives 0.3 and makes none.
                    double gap = (stamp - lastStamp_) * rate;
                    if (gap < 0.5) makes = false;
                    else dropped_ += std::max<int64_t>(0, std::llround(gap) - 1);
                }
                // The index follows elapsed time: 2 s into a run at 30 fps gives 60, even if fewer
                // frames were made, and it is never below the last index plus one.
                index = std::max<int64_t>(index, std::llround((stamp - runStart_) * rate));
            }
            if (makes) {
                frameIndex_ = index;
                lastStamp_ = stamp;
                ++delivered_;
                // The row stride is four bytes per BGRA pixel.
                frame = SampleBuffer::makeVideo(size.first, size.second, source_->frame(index), size.first * 4,
                                                MediaTime::fromSeconds(stamp));
                latest_ = frame;
            }
        }
        if (mic) {
            if (!microphone_) startMicrophoneLocked();
            if (microphone_) {
                // Read before capture so that the batch is stamped at its first sample: 44100
                // samples already taken puts it 1 s after microphoneStart_.
                int64_t before = microphone_->samplesTaken();
                std::vector<float> samples;
                microphone_->capture(samples);
                if (!samples.empty())
                    sound = SampleBuffer::makeAudio(std::move(samples), kCaptureMicrophoneSampleRate,
                                                    MediaTime::fromSeconds(microphoneStart_ + double(before) / kCaptureMicrophoneSampleRate));
            }
        } else if (microphone_) {
            microphone_->stop();
            microphone_.reset();
        }
    }
    // Delivery happens outside the session lock, on the capture queue. Each output is asked for
    // its connection, so an output that was detached or has no input of that type gets nothing,
    // and audio goes before video.
    for (auto& o : outputs) {
        if (sound)
            if (auto c = o->connectionWithMediaType(MediaType::Audio)) o->sessionDidCapture(sound, c);
        if (frame)
            if (auto c = o->connectionWithMediaType(MediaType::Video)) o->sessionDidCapture(frame, c);
    }
}

}  // namespace media
