/*
 * Records short videos and takes still photos on top of the base capture coordinator. It adds
 * video, audio and still-image outputs to the session, takes sample buffers on two serial queues
 * and hands them to a DVAssetWriterCoordinator while the status is Recording. Under lock_, the
 * status goes from Idle through StartingRecording and Recording to StoppingRecording and back to
 * Idle, moved by the start and stop calls and by the writer's callbacks; only the begin and the
 * finish reach the delegate, on its callback queue. The accelerometer tracks an orientation
 * between recordings and is paused while one runs.
 */
#include "DVCaptureSessionAssetWriterCoordinator.h"

#include <cmath>

#include "KLLocalizedString.h"
#include "ui/Screen.h"

std::shared_ptr<DVCaptureSessionAssetWriterCoordinator> DVCaptureSessionAssetWriterCoordinator::make() {
    // initialize() runs only once the object is owned by a shared_ptr, because
    // addDataOutputsToCaptureSession and the accelerometer setup call shared_from_this and
    // weak_from_this, which find no owner inside the constructor.
    auto coordinator = std::shared_ptr<DVCaptureSessionAssetWriterCoordinator>(new DVCaptureSessionAssetWriterCoordinator());
    coordinator->initialize();
    return coordinator;
}

DVCaptureSessionAssetWriterCoordinator::~DVCaptureSessionAssetWriterCoordinator() {
    // Stops the readings so the main-queue handler gets no more; the handler itself holds the
    // coordinator only weakly.
    if (motionManager_) motionManager_->stopAccelerometerUpdates();
}

void DVCaptureSessionAssetWriterCoordinator::initialize() {
    // Base setup comes first, before the session from captureSession() is given outputs.
    DVCaptureSessionCoordinator::initialize();
    // The platform lets this queue target the high-priority global queue; the stand-in's
    // serial queues share one generous worker pool and have no target queues.
    videoDataOutputQueue_ = std::make_shared<fnd::SerialQueue>(kDVCaptureVideoDataQueueLabel);
    // Both queues must exist before the outputs get their sample-buffer delegate, which names the
    // queue each output delivers on; audio and video arrive on separate queues, so the handler
    // guards shared state with lock_.
    audioDataOutputQueue_ = std::make_shared<fnd::SerialQueue>(kDVCaptureAudioDataQueueLabel);
    addDataOutputsToCaptureSession(captureSession());
    addStillImageOutputToCaptureSession(captureSession());
    // Orientation tracking starts at once, so a photo or recording taken later uses a recent
    // reading.
    startUpdateAccelerometer();
}

void DVCaptureSessionAssetWriterCoordinator::addDataOutputsToCaptureSession(const media::CaptureSessionPtr& session) {
    auto self = std::static_pointer_cast<DVCaptureSessionAssetWriterCoordinator>(shared_from_this());
    // The outputs hold the coordinator weakly, so they do not keep it alive.
    std::weak_ptr<media::CaptureSampleBufferDelegate> delegate = std::static_pointer_cast<media::CaptureSampleBufferDelegate>(self);
    videoDataOutput_ = media::CaptureDataOutput::makeVideo();
    // Late video frames are kept rather than dropped, so the writer is not handed gaps.
    videoDataOutput_->setAlwaysDiscardsLateVideoFrames(false);
    videoDataOutput_->setSampleBufferDelegate(delegate, videoDataOutputQueue_);
    audioDataOutput_ = media::CaptureDataOutput::makeAudio();
    audioDataOutput_->setSampleBufferDelegate(delegate, audioDataOutputQueue_);
    addOutputToCaptureSession(videoDataOutput_, session);
    // The connection is looked up after the output joins the session; with no connection or no
    // stabilization support the mode is left as it was.
    if (auto connection = videoDataOutput_->connectionWithMediaType(media::MediaType::Video);
        connection && connection->isVideoStabilizationSupported())
        connection->setPreferredVideoStabilizationMode(media::VideoStabilizationMode::Cinematic);
    addOutputToCaptureSession(audioDataOutput_, session);
    // Comes last because it reads the recommended settings of audioDataOutput_.
    setCompressionSettings();
}

bool DVCaptureSessionAssetWriterCoordinator::addStillImageOutputToCaptureSession(const media::CaptureSessionPtr& session) {
    stillImageOutput_ = media::CaptureStillImageOutput::make();
    return addOutputToCaptureSession(stillImageOutput_, session);
}

media::VideoSettings DVCaptureSessionAssetWriterCoordinator::videoSettingsForScreenHeight(double h) {
    media::VideoSettings settings;
    settings.codec = media::kVideoCodecH264;
    settings.scalingMode = media::kVideoScalingModeResizeAspectFill;
    // A square frame whose side is twice the screen height rounded up to a multiple of 16: for h =
    // 667, 1334 / 16 = 83.375, rounded up to 84, giving 1344 × 1344.
    int32_t side = int32_t(std::ceil(2 * h / 16)) * 16;
    settings.width = side;
    settings.height = side;
    // Six bits per second for each unit of 2h²: h = 667 gives 2 × 667² = 889778, times 6 =
    // 5338668.
    settings.averageBitRate = int64_t(std::trunc(std::trunc(2 * h * h) * 6));
    settings.expectedSourceFrameRate = 15;
    // A key frame at least every 30 frames, that is every 2 seconds at the expected 15 frames per
    // second.
    settings.maxKeyFrameInterval = 30;
    settings.profileLevel = media::kVideoProfileLevelH264BaselineAutoLevel;
    return settings;
}

void DVCaptureSessionAssetWriterCoordinator::setCompressionSettings() {
    // Sizes the video from the main screen's height at the time of the call.
    videoCompressionSettings_ = videoSettingsForScreenHeight(ui::Screen::main().bounds().size.height);
    audioCompressionSettings_ = audioDataOutput_->recommendedAudioSettingsForAssetWriter();
}

void DVCaptureSessionAssetWriterCoordinator::setupVideoPipelineWithInputFormatDescription(media::FormatDescriptionPtr description) {
    std::lock_guard lock(lock_);
    // The description stored here is what lets later video buffers go on to the writer;
    // startRecordingToOutputFileURL reads it for the video track.
    outputVideoFormatDescription_ = std::move(description);
}

void DVCaptureSessionAssetWriterCoordinator::teardownVideoPipeline() {
    std::lock_guard lock(lock_);
    // After this the next video buffer sets the pipeline up again instead of being written.
    outputVideoFormatDescription_.reset();
}

void DVCaptureSessionAssetWriterCoordinator::captureOutputDidOutputSampleBuffer(media::CaptureOutput& output,
                                                                               const media::SampleBufferPtr& buffer,
                                                                               const media::CaptureConnectionPtr& connection) {
    // Buffers without a connection are dropped; each branch below matches both the output object
    // and its current connection, so buffers from any other output are ignored.
    if (!buffer || !connection) return;
    if (&output == videoDataOutput_.get() && connection == videoDataOutput_->connectionWithMediaType(media::MediaType::Video)) {
        std::lock_guard lock(lock_);
        if (outputVideoFormatDescription_) {
            outputVideoFormatDescription_ = buffer->formatDescription();
            // Buffers reach the writer only in Recording, which begins when the writer reports it
            // is prepared; buffers arriving while it is still starting or already stopping are not
            // written.
            if (recordingStatus_ == DVRecordingStatusRecording && assetWriterCoordinator_)
                assetWriterCoordinator_->appendVideoSampleBuffer(buffer);
        } else {
            setupVideoPipelineWithInputFormatDescription(buffer->formatDescription());
        }
    } else if (&output == audioDataOutput_.get() &&
               connection == audioDataOutput_->connectionWithMediaType(media::MediaType::Audio)) {
        std::lock_guard lock(lock_);
        // Kept for every audio buffer; startRecordingToOutputFileURL adds an audio track only once
        // one has been stored.
        outputAudioFormatDescription_ = buffer->formatDescription();
        if (recordingStatus_ == DVRecordingStatusRecording && assetWriterCoordinator_)
            assetWriterCoordinator_->appendAudioSampleBuffer(buffer);
    }
}

media::AffineTransform DVCaptureSessionAssetWriterCoordinator::videoTransformForOrientation(
    int64_t orientation, media::CaptureDevicePosition position) {
    using media::AffineTransform;
    // Front camera: a horizontal mirror, then a rotation by orientation (4 → 0, 3 → π, 2 → 3π/2,
    // anything else → π/2).
    if (position == media::CaptureDevicePosition::Front) {
        auto mirror = AffineTransform::scale(-1, 1);
        switch (orientation) {
        case 4: return mirror.rotated(0);
        case 3: return mirror.rotated(M_PI);
        case 2: return mirror.rotated(3 * M_PI_2);
        default: return mirror.rotated(M_PI_2);
        }
    }
    // Back camera: rotation only, with 3 and 4 swapped against the front (4 → π, 3 → 0); 2 and the
    // rest match.
    switch (orientation) {
    case 4: return AffineTransform::rotation(M_PI);
    case 3: return AffineTransform::rotation(0);
    case 2: return AffineTransform::rotation(3 * M_PI_2);
    default: return AffineTransform::rotation(M_PI_2);
    }
}

void DVCaptureSessionAssetWriterCoordinator::startRecordingToOutputFileURL(const std::string& url) {
    auto self = std::static_pointer_cast<DVCaptureSessionAssetWriterCoordinator>(shared_from_this());
    std::shared_ptr<DVAssetWriterCoordinator> writer;
    media::FormatDescriptionPtr videoFormat, audioFormat;
    {
        std::lock_guard lock(lock_);
        // Only an idle coordinator starts; a call during a recording returns without effect. The
        // move to StartingRecording sends the delegate nothing.
        if (recordingStatus_ != DVRecordingStatusIdle) return;
        transitionToRecordingStatusError(DVRecordingStatusStartingRecording, {});
        recordingURL_ = url;
        writer = DVAssetWriterCoordinator::initWithURL(url);
        assetWriterCoordinator_ = writer;
        // The writer reports to this coordinator from the start, so that a stop arriving
        // before preparation (which fails the writer) is always reported.
        writer->setDelegateCallbackQueue(std::static_pointer_cast<DVAssetWriterCoordinatorDelegate>(self),
                                         std::make_shared<fnd::SerialQueue>(kDVCaptureWriterCallbackQueueLabel));
        // Copied under the lock so the tracks are added without holding it; a format still null
        // means no buffer of that kind has arrived yet.
        videoFormat = outputVideoFormatDescription_;
        audioFormat = outputAudioFormatDescription_;
    }
    auto input = cameraDeviceInput();
    auto position = input ? input->device()->position() : media::CaptureDevicePosition::Unspecified;
    // The transform is fixed from the orientation read when the recording starts; an unknown
    // camera position takes the back-camera rotations.
    writer->setVideoTrackTransform(videoTransformForOrientation(startCaptureOrientation_, position));
    // Freezes startCaptureOrientation_ for the length of the recording; stopRecording restarts the
    // updates.
    stopUpdateAccelerometer();
    if (audioFormat) writer->addAudioTrackWithSourceFormatDescriptionSettings(audioFormat, audioCompressionSettings_);
    writer->addVideoTrackWithSourceFormatDescriptionSettings(videoFormat, videoCompressionSettings_);
    // Preparation ends in writerCoordinatorDidFinishPreparing or
    // writerCoordinatorDidFailWithError, delivered on the writer callback queue made above.
    writer->prepareToRecord();
}

void DVCaptureSessionAssetWriterCoordinator::stopRecording() {
    std::shared_ptr<DVAssetWriterCoordinator> writer;
    {
        std::lock_guard lock(lock_);
        // Idle: nothing to stop. Stopping already: the writer is finishing the file, and a
        // second finish must not disturb it.
        if (recordingStatus_ != DVRecordingStatusStartingRecording && recordingStatus_ != DVRecordingStatusRecording) return;
        // The move to StoppingRecording is not reported; the finish comes from the writer's
        // callback.
        transitionToRecordingStatusError(DVRecordingStatusStoppingRecording, {});
        writer = assetWriterCoordinator_;
    }
    // The writer's answer, finish or failure, arrives later through the callbacks below; both
    // bring the status back to Idle.
    if (writer) writer->finishRecording();
    // Orientation tracking resumes as soon as the stop is asked for, before the file is finished.
    startUpdateAccelerometer();
}

void DVCaptureSessionAssetWriterCoordinator::writerCoordinatorDidFinishPreparing(DVAssetWriterCoordinator& coordinator) {
    std::lock_guard lock(lock_);
    // Reports from a writer that is no longer the current one are ignored, so a late callback from
    // an earlier recording cannot move the status.
    if (&coordinator != assetWriterCoordinator_.get()) return;
    // If a stop came first the status is StoppingRecording and stays so.
    if (recordingStatus_ == DVRecordingStatusStartingRecording)
        transitionToRecordingStatusError(DVRecordingStatusRecording, {});
}

void DVCaptureSessionAssetWriterCoordinator::writerCoordinatorDidFailWithError(DVAssetWriterCoordinator& coordinator,
                                                                              const media::Error& error) {
    std::lock_guard lock(lock_);
    if (&coordinator != assetWriterCoordinator_.get()) return;
    // A failure in any status drops the writer and returns to Idle with the error, which the
    // delegate receives as a finished recording carrying that error.
    assetWriterCoordinator_.reset();
    transitionToRecordingStatusError(DVRecordingStatusIdle, error);
}

void DVCaptureSessionAssetWriterCoordinator::writerCoordinatorDidFinishRecording(DVAssetWriterCoordinator& coordinator) {
    std::lock_guard lock(lock_);
    if (&coordinator != assetWriterCoordinator_.get()) return;
    // A finish outside StoppingRecording is ignored.
    if (recordingStatus_ != DVRecordingStatusStoppingRecording) return;
    assetWriterCoordinator_.reset();
    transitionToRecordingStatusError(DVRecordingStatusIdle, {});
}

void DVCaptureSessionAssetWriterCoordinator::transitionToRecordingStatusError(int64_t status, const media::Error& error) {
    // Callers hold lock_. The status is stored even when unchanged, and a repeat of the same
    // status sends nothing.
    int64_t old = recordingStatus_;
    recordingStatus_ = status;
    if (old == status) return;
    auto delegate = delegate_.lock();
    auto queue = delegateCallbackQueue_;
    if (!delegate || !queue) return;
    // Only two kinds of move are reported. A finish is any move to Idle with an error, or
    // StoppingRecording to Idle without one; a begin is StartingRecording to Recording.
    // StartingRecording to StoppingRecording, for example, sends nothing.
    bool finished = (status == DVRecordingStatusIdle && error) ||
                    (old == DVRecordingStatusStoppingRecording && status == DVRecordingStatusIdle && !error);
    bool began = old == DVRecordingStatusStartingRecording && status == DVRecordingStatusRecording;
    if (!finished && !began) return;
    auto self = shared_from_this();
    std::weak_ptr<DVCaptureSessionCoordinatorDelegate> weak = delegate;
    // The URL is copied now, so the report names this recording's file even if another starts
    // before the queue runs.
    std::string url = recordingURL_;
    // The delegate is held weakly in the block and the report is dropped if it is gone by then;
    // the coordinator is kept alive until the block runs.
    queue->async([self, weak, finished, url, error] {
        auto d = weak.lock();
        if (!d) return;
        if (finished) d->coordinatorDidFinishRecordingToOutputFileURLError(*self, url, error);
        else d->coordinatorDidBeginRecording(*self);
    });
}

int64_t DVCaptureSessionAssetWriterCoordinator::currentVideoOrientation() const {
    int64_t o = startCaptureOrientation_;
    // Values outside 1 to 4 fall back to 3.
    return o >= 1 && o <= 4 ? o : 3;
}

void DVCaptureSessionAssetWriterCoordinator::capturePhoto(PhotoCompletion completion) {
    // With no output or no video connection the completion gets error 200 at once.
    auto connection = stillImageOutput_ ? stillImageOutput_->connectionWithMediaType(media::MediaType::Video) : nullptr;
    if (!connection) {
        if (completion)
            completion({kDVShortRecorderErrorDomain, 200, KLLocalizedString("Camera session not started or Photo disabled")},
                       nullptr);
        return;
    }
    connection->setVideoScaleAndCropFactor(1.0);
    if (connection->isVideoOrientationSupported())
        connection->setVideoOrientation(media::CaptureVideoOrientation(currentVideoOrientation()));
    auto input = cameraDeviceInput();
    // Mirrored exactly when the camera in use is the front one.
    connection->setVideoMirrored(input && input->device()->position() == media::CaptureDevicePosition::Front);
    stillImageOutput_->captureStillImageAsynchronouslyFromConnection(
        connection, [completion](media::SampleBufferPtr buffer, media::Error error) {
            if (!completion) return;
            // A missing buffer or any error goes to the completion as it is, with no image.
            if (!buffer || error) {
                completion(error, nullptr);
                return;
            }
            auto data = media::CaptureStillImageOutput::jpegStillImageDataRepresentation(buffer);
            // Empty JPEG data or data that does not decode both end in error 200 in this class's
            // domain.
            auto image = data.empty() ? nullptr : gfx::Image::decode(data);
            if (!image) {
                completion({kDVCaptureSessionAssetWriterCoordinatorClassName, 200, KLLocalizedString("Failed to create jpeg data")},
                           nullptr);
                return;
            }
            completion({}, image);
        });
}

int64_t DVCaptureSessionAssetWriterCoordinator::orientationForGravity(double x, double y) {
    // The axis of larger magnitude wins, ties going to y. On y, 2 only when y is at least 0.3:
    // (0.1, 0.2) gives 1 and (0.1, 0.5) gives 2. On x, (0.8, 0.1) gives 4 and (-0.8, 0.1) gives 3.
    if (std::abs(y) >= std::abs(x)) return y >= 0.3 ? 2 : 1;
    return x >= 0 ? 4 : 3;
}

void DVCaptureSessionAssetWriterCoordinator::startUpdateAccelerometer() {
    std::lock_guard lock(lock_);
    // A manager is made again after stopUpdateAccelerometer dropped it; without an accelerometer
    // nothing updates and the last orientation stays.
    if (!motionManager_) motionManager_ = media::MotionManager::make();
    if (!motionManager_->isAccelerometerAvailable()) return;
    // One reading a second, handled on the main queue.
    motionManager_->setAccelerometerUpdateInterval(1.0);
    std::weak_ptr<DVCaptureSessionCoordinator> weak = weak_from_this();
    motionManager_->startAccelerometerUpdates(fnd::mainQueue(), [weak](media::Acceleration g) {
        auto self = std::static_pointer_cast<DVCaptureSessionAssetWriterCoordinator>(weak.lock());
        // A weak capture, so the manager does not keep the coordinator alive.
        if (self) self->startCaptureOrientation_ = orientationForGravity(g.x, g.y);
    });
}

void DVCaptureSessionAssetWriterCoordinator::stopUpdateAccelerometer() {
    std::lock_guard lock(lock_);
    // The manager is dropped only when it was running, so a stop with no active updates leaves it
    // in place.
    if (motionManager_ && motionManager_->isAccelerometerActive()) {
        motionManager_->stopAccelerometerUpdates();
        motionManager_.reset();
    }
}

bool DVCaptureSessionAssetWriterCoordinator::isAccelerometerUpdating() const {
    std::lock_guard lock(lock_);
    return motionManager_ && motionManager_->isAccelerometerActive();
}

int64_t DVCaptureSessionAssetWriterCoordinator::recordingStatus() const {
    std::lock_guard lock(lock_);
    return recordingStatus_;
}

std::string DVCaptureSessionAssetWriterCoordinator::recordingURL() const {
    std::lock_guard lock(lock_);
    return recordingURL_;
}

// Read without lock_; the value is written by the accelerometer handler on the main queue.
int64_t DVCaptureSessionAssetWriterCoordinator::startCaptureOrientation() const { return startCaptureOrientation_; }

media::FormatDescriptionPtr DVCaptureSessionAssetWriterCoordinator::outputVideoFormatDescription() const {
    std::lock_guard lock(lock_);
    return outputVideoFormatDescription_;
}

media::FormatDescriptionPtr DVCaptureSessionAssetWriterCoordinator::outputAudioFormatDescription() const {
    std::lock_guard lock(lock_);
    return outputAudioFormatDescription_;
}

std::shared_ptr<DVAssetWriterCoordinator> DVCaptureSessionAssetWriterCoordinator::assetWriterCoordinator() const {
    std::lock_guard lock(lock_);
    return assetWriterCoordinator_;
}
