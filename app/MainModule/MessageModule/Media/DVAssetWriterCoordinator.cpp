/*
 * Records one capture session into an MPEG-4 file through a status machine: Idle while tracks and
 * the delegate are set, PreparingToRecord while a background task builds the platform writer on
 * the writing queue, Recording while buffers are appended, two finishing steps, then Finished or
 * Failed. Each status change takes the mutex and goes through transitionToStatus. That method
 * queues the writer's release on the writing queue, adding cancellation and removal of the file on
 * failure, and posts Recording, Finished and Failed to the delegate. The writer, its inputs and
 * the session flag are touched only by writing-queue tasks, so they follow that queue's order.
 */
#include "DVAssetWriterCoordinator.h"

#include <filesystem>

#include "KLLocalizedString.h"
#include "foundation/Logger.h"

// The constructor is private, so the object is made with new inside a shared_ptr; the asynchronous
// steps rely on shared_from_this, which needs that ownership.
std::shared_ptr<DVAssetWriterCoordinator> DVAssetWriterCoordinator::initWithURL(const std::string& url) {
    auto coordinator = std::shared_ptr<DVAssetWriterCoordinator>(new DVAssetWriterCoordinator());
    coordinator->url_ = url;
    coordinator->writingQueue_ = std::make_shared<fnd::SerialQueue>(kDVAssetWriterWritingQueueLabel);
    return coordinator;
}

int64_t DVAssetWriterCoordinator::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void DVAssetWriterCoordinator::addVideoTrackWithSourceFormatDescriptionSettings(media::FormatDescriptionPtr description,
                                                                               std::optional<media::VideoSettings> settings) {
    if (!description) return;
    std::lock_guard lock(mutex_);
    // Only the first description given while Idle is kept; a second call, or one after
    // prepareToRecord, is ignored. Absent settings mean fallback settings are derived at
    // preparation.
    if (status_ != DVAssetWriterCoordinatorStatusIdle || videoTrackSourceFormatDescription_) return;
    videoTrackSourceFormatDescription_ = std::move(description);
    videoTrackSettings_ = std::move(settings);
}

void DVAssetWriterCoordinator::addAudioTrackWithSourceFormatDescriptionSettings(media::FormatDescriptionPtr description,
                                                                               std::optional<media::AudioSettings> settings) {
    if (!description) return;
    std::lock_guard lock(mutex_);
    if (status_ != DVAssetWriterCoordinatorStatusIdle || audioTrackSourceFormatDescription_) return;
    audioTrackSourceFormatDescription_ = std::move(description);
    audioTrackSettings_ = std::move(settings);
}

void DVAssetWriterCoordinator::setVideoTrackTransform(const media::AffineTransform& transform) {
    std::lock_guard lock(mutex_);
    videoTrackTransform_ = transform;
}

void DVAssetWriterCoordinator::setDelegateCallbackQueue(std::shared_ptr<DVAssetWriterCoordinatorDelegate> delegate,
                                                        std::shared_ptr<fnd::DispatchQueue> queue) {
    // The delegate is held weakly, so the coordinator never keeps it alive.
    if (delegate && !queue) return;
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    delegateCallbackQueue_ = delegate ? std::move(queue) : nullptr;
}

media::VideoSettings DVAssetWriterCoordinator::fallbackVideoSettingsForSourceFormatDescription(
    const media::FormatDescription& description) {
    media::VideoSettings settings;
    settings.codec = media::kVideoCodecH264;
    settings.width = description.width;
    settings.height = description.height;
    // Pixel count picks the factor. 1280x720 gives 921600 pixels, not below 640x480, so
    // averageBitRate = 10.1 x 921600 = 9308160. 480x360 gives 172800, below it, so 4.05 x 172800 =
    // 699840. The product is taken in 64 bits.
    int64_t pixels = int64_t(description.width) * description.height;
    float bitsPerPixel = pixels < 640 * 480 ? 4.05f : 10.1f;
    settings.averageBitRate = int64_t(bitsPerPixel * float(pixels));
    settings.expectedSourceFrameRate = 30;
    settings.maxKeyFrameInterval = 30;
    return settings;
}

media::Error DVAssetWriterCoordinator::cannotSetupInputError() {
    media::Error error{kDVAssetWriterInputSetupErrorDomain, 0, KLLocalizedString("Recording cannot be started")};
    error.localizedFailureReason = KLLocalizedString("Cannot setup asset writer input.");
    return error;
}

void DVAssetWriterCoordinator::prepareToRecord() {
    {
        std::lock_guard lock(mutex_);
        // Only an Idle coordinator starts, and the status changes before anything is queued, so a
        // second call returns here.
        if (status_ != DVAssetWriterCoordinatorStatusIdle) return;
        transitionToStatus(DVAssetWriterCoordinatorStatusPreparingToRecord, {});
    }
    // Made off the caller's thread; the platform writer itself is only touched on the
    // writing queue, so a finish or a clean-up queued meanwhile runs after it.
    auto self = shared_from_this();
    fnd::globalQueue(fnd::QueuePriority::Background).async([self] {
        self->writingQueue_->sync([self] { self->prepareOnWritingQueue(); });
    });
}

void DVAssetWriterCoordinator::prepareOnWritingQueue() {
    media::Error error;
    // Made outside the lock; on failure writer is null and error is filled in, which the last
    // block turns into Failed.
    auto writer = media::AssetWriter::make(url_, media::kFileTypeMPEG4, &error);
    {
        std::lock_guard lock(mutex_);
        if (status_ == DVAssetWriterCoordinatorStatusFailed) {
            // Failed while this was on its way (a finish before recording): nothing of this
            // recording may be left behind.
            if (writer) writer->cancelWriting();
            return;
        }
    }
    assetWriter_ = writer;
    if (writer) {
        bool haveVideo, haveAudio;
        {
            std::lock_guard lock(mutex_);
            // Snapshot taken and the lock released, because the input setup below locks the same
            // non-recursive mutex itself.
            haveVideo = videoTrackSourceFormatDescription_ != nullptr;
            haveAudio = audioTrackSourceFormatDescription_ != nullptr;
        }
        // Inputs are added only for the tracks that were given; video goes first, and a video
        // failure skips audio.
        bool ok = (!haveVideo || setupAssetWriterVideoInput(&error)) && (!haveAudio || setupAssetWriterAudioInput(&error));
        if (ok && !writer->startWriting()) error = writer->error();
    }
    std::lock_guard lock(mutex_);
    // Three outcomes. An error fails the recording. If a finish arrived during setup, it already
    // set Failed, so the new writer is cancelled. Otherwise Recording is entered and the delegate
    // hears didFinishPreparing.
    if (error) {
        transitionToStatus(DVAssetWriterCoordinatorStatusFailed, error);
    } else if (status_ == DVAssetWriterCoordinatorStatusFailed) {
        assetWriter_->cancelWriting();
    } else {
        transitionToStatus(DVAssetWriterCoordinatorStatusRecording, {});
    }
}

bool DVAssetWriterCoordinator::setupAssetWriterVideoInput(media::Error* error) {
    media::FormatDescriptionPtr description;
    std::optional<media::VideoSettings> given;
    media::AffineTransform transform;
    {
        std::lock_guard lock(mutex_);
        description = videoTrackSourceFormatDescription_;
        given = videoTrackSettings_;
        transform = videoTrackTransform_;
    }
    // The description is non-null because this runs only for an added video track. A writer that
    // rejects the settings or the input yields cannotSetupInputError, not the writer's own error.
    auto settings = given ? *given : fallbackVideoSettingsForSourceFormatDescription(*description);
    if (assetWriter_->canApplyOutputSettings(settings)) {
        auto input = media::AssetWriterInput::makeVideo(settings, description);
        // The stored transform is a quarter-turn rotation unless setVideoTrackTransform replaced
        // it.
        input->setExpectsMediaDataInRealTime(true);
        input->setTransform(transform);
        if (assetWriter_->canAddInput(input)) {
            assetWriter_->addInput(input);
            videoInput_ = input;
            return true;
        }
    }
    if (error) *error = cannotSetupInputError();
    return false;
}

bool DVAssetWriterCoordinator::setupAssetWriterAudioInput(media::Error* error) {
    media::FormatDescriptionPtr description;
    std::optional<media::AudioSettings> given;
    {
        std::lock_guard lock(mutex_);
        description = audioTrackSourceFormatDescription_;
        given = audioTrackSettings_;
    }
    auto settings = given ? *given : media::AudioSettings{};
    if (assetWriter_->canApplyOutputSettings(settings)) {
        auto input = media::AssetWriterInput::makeAudio(settings, description);
        input->setExpectsMediaDataInRealTime(true);
        if (assetWriter_->canAddInput(input)) {
            assetWriter_->addInput(input);
            audioInput_ = input;
            return true;
        }
    }
    if (error) *error = cannotSetupInputError();
    return false;
}

void DVAssetWriterCoordinator::appendVideoSampleBuffer(const media::SampleBufferPtr& buffer) {
    appendSampleBufferOfMediaType(buffer, media::MediaType::Video);
}

void DVAssetWriterCoordinator::appendAudioSampleBuffer(const media::SampleBufferPtr& buffer) {
    appendSampleBufferOfMediaType(buffer, media::MediaType::Audio);
}

void DVAssetWriterCoordinator::appendSampleBufferOfMediaType(const media::SampleBufferPtr& buffer, media::MediaType type) {
    // Rejects null buffers and buffers arriving before Recording; the status is checked again on
    // the queue, since it can change before the task runs.
    if (!buffer) return;
    {
        std::lock_guard lock(mutex_);
        if (status_ < DVAssetWriterCoordinatorStatusRecording) return;
    }
    auto self = shared_from_this();
    writingQueue_->async([self, buffer, type] {
        {
            std::lock_guard lock(self->mutex_);
            // Part1 still lets through buffers queued ahead of the finish task; from Part2 on, the
            // writer is finishing or released.
            if (self->status_ >= DVAssetWriterCoordinatorStatusFinishingRecordingPart2) return;
        }
        auto& writer = self->assetWriter_;
        if (!writer) return;
        // The session starts at the first video frame's presentation time; audio arriving earlier
        // is dropped just below.
        if (!self->haveStartedSession_ && type == media::MediaType::Video) {
            writer->startSessionAtSourceTime(buffer->presentationTime());
            self->haveStartedSession_ = true;
        }
        if (!self->haveStartedSession_) return;  // sound ahead of the first frame
        auto& input = type == media::MediaType::Video ? self->videoInput_ : self->audioInput_;
        // While writing, a video frame the input cannot take yet is counted and skipped.
        if (input && type == media::MediaType::Video && writer->status() == media::AssetWriterStatus::Writing &&
            !input->isReadyForMoreMediaData()) {
            ++self->droppedVideoFrames_;
            return;
        }
        if (input && input->isReadyForMoreMediaData() && writer->status() == media::AssetWriterStatus::Writing) {
            // A failed append fails the whole recording, with the writer's error or a generic
            // EncoderFailed one.
            if (!input->appendSampleBuffer(buffer)) {
                auto error = writer->error();
                if (!error) error = {media::kMediaErrorDomain, media::ErrorCode::EncoderFailed, "The buffer could not be written."};
                std::lock_guard lock(self->mutex_);
                self->transitionToStatus(DVAssetWriterCoordinatorStatusFailed, error);
            }
        }
    });
}

void DVAssetWriterCoordinator::finishRecording() {
    std::lock_guard lock(mutex_);
    auto self = shared_from_this();
    switch (status_) {
    case DVAssetWriterCoordinatorStatusRecording:
        // Part1 is set at once, so later finish calls fall to the default case. The queued task
        // moves to Part2 only after the buffers queued before it have run.
        transitionToStatus(DVAssetWriterCoordinatorStatusFinishingRecordingPart1, {});
        writingQueue_->async([self] {
            std::lock_guard lock(self->mutex_);
            if (self->status_ != DVAssetWriterCoordinatorStatusFinishingRecordingPart1) return;
            self->transitionToStatus(DVAssetWriterCoordinatorStatusFinishingRecordingPart2, {});
            auto writer = self->assetWriter_;
            writer->finishWriting([self, writer] {
                std::lock_guard lock(self->mutex_);
                if (writer->status() == media::AssetWriterStatus::Completed) {
                    self->transitionToStatus(DVAssetWriterCoordinatorStatusFinished, {});
                } else {
                    auto error = writer->error();
                    if (!error) error = {media::kMediaErrorDomain, media::ErrorCode::EncoderFailed, "The file could not be finished."};
                    self->transitionToStatus(DVAssetWriterCoordinatorStatusFailed, error);
                }
            });
        });
        break;
    case DVAssetWriterCoordinatorStatusIdle:
    case DVAssetWriterCoordinatorStatusPreparingToRecord: {
        // A finish before recording began counts as a failure. The queued cancel acts on a writer
        // already made; a preparation still on its way sees Failed and cancels its own writer.
        writingQueue_->async([self] {
            if (self->assetWriter_) self->assetWriter_->cancelWriting();
        });
        media::Error error{kDVAssetWriterErrorDomain, 0, KLLocalizedString("Recording finish abnormal")};
        error.localizedFailureReason = KLLocalizedString("Not recording");
        transitionToStatus(DVAssetWriterCoordinatorStatusFailed, error);
        break;
    }
    case DVAssetWriterCoordinatorStatusFailed:
        break;
    default:
        // A finish already under way or done: the file being finished stays as it is.
        break;
    }
}

void DVAssetWriterCoordinator::transitionToStatus(int64_t status, const media::Error& error) {
    // Repeating the current status does nothing, so the clean-up and the delegate call happen
    // once.
    if (status == status_) return;
    if (status == DVAssetWriterCoordinatorStatusFinished || status == DVAssetWriterCoordinatorStatusFailed) {
        auto self = shared_from_this();
        bool failed = status == DVAssetWriterCoordinatorStatusFailed;
        // Runs after every task already on the writing queue, so no append meets a released
        // writer. A failed recording's partly written file is deleted, and any removal error is
        // swallowed by the error_code.
        writingQueue_->async([self, failed] {
            if (failed && self->assetWriter_) self->assetWriter_->cancelWriting();
            self->assetWriter_.reset();
            self->videoInput_.reset();
            self->audioInput_.reset();
            if (failed) {
                std::error_code ec;
                std::filesystem::remove(self->url_, ec);
            }
        });
    }
    status_ = status;
    if (status != DVAssetWriterCoordinatorStatusRecording && status != DVAssetWriterCoordinatorStatusFinished &&
        status != DVAssetWriterCoordinatorStatusFailed)
        return;
    auto delegate = delegate_.lock();
    if (!delegate || !delegateCallbackQueue_) return;
    auto self = shared_from_this();
    std::weak_ptr<DVAssetWriterCoordinatorDelegate> weak = delegate;
    // Posted rather than called, since the lock is held here; a delegate that is gone by the time
    // the task runs gets no call.
    delegateCallbackQueue_->async([self, weak, status, error] {
        auto d = weak.lock();
        if (!d) return;
        if (status == DVAssetWriterCoordinatorStatusRecording) d->writerCoordinatorDidFinishPreparing(*self);
        else if (status == DVAssetWriterCoordinatorStatusFinished) d->writerCoordinatorDidFinishRecording(*self);
        else d->writerCoordinatorDidFailWithError(*self, error);
    });
}
