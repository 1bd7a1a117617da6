/*
 * Records a voice message into a uniquely named AAC file and reports its course to a weak
 * delegate. startVoiceRecorder asks for the microphone. recorderInit then sets the session to
 * play-and-record on a serial queue shared by all recorders. startRecordingOnMain then creates and
 * starts the recorder, an interruption observer and two repeating timers on the main thread.
 * recorderStatus_ is 0 when idle, 1 while preparing, 2 while recording and 3 once a stop or cancel
 * is asked; a request made during preparation is acted on when startRecordingOnMain completes.
 * Stop, cancel and failure all return the status to 0.
 */
#include "KLVoiceRecorder.h"

#include <cmath>
#include <filesystem>

#include "DVMessageUtility.h"
#include "kits/KLFileManagerHelper.h"
#include "KLLocalizedString.h"
#include "KLMessageUtility.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "media/AudioFileInfo.h"

// Every session call of every recorder, in the order asked.
fnd::DispatchQueue& KLVoiceRecorder::sessionQueue() {
    // The queue is allocated once and never freed, so it stays usable by a recorder destroyed
    // during program exit.
    static auto* queue = new fnd::SerialQueue("com.kelvor.voiceRecorder.session");
    return *queue;
}

KLVoiceRecorder::~KLVoiceRecorder() {
    interruptionObserver_.remove();
    // Dropped mid-recording (its panel went without cancelling): nobody will receive the
    // file, and the session must not stay in play-and-record.
    if (recorder_ || preparing_) {
        // endRecording does nothing if preparation has not yet made a recorder. The session reset
        // is queued either way, behind any preparation step already on the serial queue, and that
        // step's later callbacks find the recorder gone.
        endRecording(false);
        resetSession(0);
    }
}

// This error is used when the recorder gives no error of its own, and for an overlong recording.
media::Error KLVoiceRecorder::recorderError() {
    return media::Error{kErrorDomain, kErrorCode, KLLocalizedString("录音出现错误,请重试")};
}

template <class F>
void KLVoiceRecorder::report(F&& call) {
    if (auto delegate = delegate_.lock()) call(*delegate);
}

bool KLVoiceRecorder::otherAudioPlaying() const { return kits::AudioSession::sharedInstance().isOtherAudioPlaying(); }

int32_t KLVoiceRecorder::recordTimeMax() {
    // An unset or non-positive limit becomes 60 and is stored.
    if (recordTimeMax_ <= 0) recordTimeMax_ = 60;
    return recordTimeMax_;
}

std::string KLVoiceRecorder::voiceRecorderPath() {
    // The folder is made on the first call and cached; create_directories takes an error code
    // here, so it does not throw.
    if (voiceRecorderPath_.empty()) {
        std::string path = KLFileManagerHelper::pathForDocumentsDirectory() + "/VoiceRecords";
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        voiceRecorderPath_ = path;
    }
    return voiceRecorderPath_;
}

void KLVoiceRecorder::warmUpInBackground() {
    fnd::after(kWarmUpDelay, fnd::globalQueue(fnd::QueuePriority::Background), [] { media::AudioRecorder::warmUp(); });
}

void KLVoiceRecorder::startVoiceRecorder() {
    pressedAt_ = fnd::Clock::monotonic();
    // The answer is read right after the request returns: a question still on screen
    // counts as no answer.
    auto answer = std::make_shared<int>(-1);
    kits::AudioSession::sharedInstance().requestRecordPermission([answer](bool granted) { *answer = granted ? 1 : 0; });
    if (*answer == 0) {
        report([](KLVoiceRecorderDelegate& d) { d.voiceRecorderStopWithPermissionDenied(); });
    } else if (*answer == 1) {
        recorderInit();
    } else {
        // The answer is still -1, so the delegate hears a cancel.
        report([](KLVoiceRecorderDelegate& d) { d.voiceRecorderDidCancelRecord(); });
    }
}

void KLVoiceRecorder::recorderInit() {
    // A status other than 0 means an earlier recording is still preparing, running or stopping, so
    // this start is refused.
    if (recorderStatus_ != 0) {
        report([](KLVoiceRecorderDelegate& d) { d.voiceRecorderStartFailWithLastRunning(); });
        return;
    }
    recorderStatus_ = 1;
    preparing_ = true;
    if (otherAudioPlaying()) shouldDeactivation_ = true;
    // When other audio is playing, the session is activated here and deactivated again on reset.
    // The flag is copied so the queued block uses this request's value rather than reading the
    // member off the main thread.
    const bool activate = shouldDeactivation_;
    std::weak_ptr<KLVoiceRecorder> weak = weak_from_this();
    // The block holds the recorder weakly, and its result returns to the main thread by post,
    // where a recorder that is gone is skipped.
    sessionQueue().async([weak, activate] {
        auto& session = kits::AudioSession::sharedInstance();
        media::Error error;
        // A failed category change, or a failed activation when one is needed, ends the start with
        // that error.
        if (!session.setCategoryWithOptions(kits::AudioSession::kCategoryPlayAndRecord,
                                            kits::AudioSession::kOptionDuckOthers, &error) ||
            (activate && !session.setActiveWithOptions(true, 0, &error))) {
            fnd::RunLoop::main().post([weak, error] {
                if (auto self = weak.lock()) self->voiceRecorderFailed(error);
            });
            return;
        }
        // Here rather than in the recorder's opening on the main thread; a failure to load
        // is the opening's to report.
        media::AudioRecorder::warmUp();
        fnd::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->startRecordingOnMain();
        });
    });
}

void KLVoiceRecorder::startRecordingOnMain() {
    if (!preparing_) return;  // a failure report already ended this start
    report([](KLVoiceRecorderDelegate& d) { d.voiceRecorderWillRecord(); });
    fnd::Json settings = {
        {media::AudioRecorder::kSampleRateKey, 16000.0f},
        {media::AudioRecorder::kFormatIDKey, int32_t(media::AudioRecorder::kFormatMPEG4AAC)},
        {media::AudioRecorder::kLinearPCMBitDepthKey, 16},
        {media::AudioRecorder::kNumberOfChannelsKey, 1},
    };
    // Drops the timers and any earlier recorder, with its file, before the new path is chosen.
    deleteRecorder();
    recordPath_ = getRecorderPath();
    media::Error error;
    recorder_ = media::AudioRecorder::create("file://" + recordPath_, settings, &error);
    if (!recorder_) {
        voiceRecorderFailed(error);
        return;
    }

    std::weak_ptr<KLVoiceRecorder> weak = weak_from_this();
    auto& session = kits::AudioSession::sharedInstance();
    interruptionObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kits::AudioSession::kInterruptionNotification,
        [weak](const fnd::Notification& note) {
            int64_t type = -1;
            if (note.userInfo.is_object()) {
                auto it = note.userInfo.find(kits::AudioSession::kInterruptionTypeKey);
                if (it != note.userInfo.end() && it->is_number_integer()) type = it->get<int64_t>();
            }
            // Only an interruption that begins stops the recording; a missing or non-integer type
            // reads as -1 and is ignored.
            if (type != int64_t(kits::AudioSession::kInterruptionTypeBegan)) return;
            // The recorder is only touched on the main thread.
            fnd::RunLoop::main().dispatch([weak] {
                auto self = weak.lock();
                // This is a stop, not a cancel, so a recording of at least one second is still
                // delivered.
                if (self && self->recorder_) self->stopVoiceRecorder();
            });
        },
        session.notificationObject());
    // Each failure from here on undoes what was set up so far before reporting.
    if (!recorder_->prepareToRecord(&error)) {
        interruptionObserver_.remove();
        recorder_.reset();
        voiceRecorderFailed(error);
        return;
    }
    recorder_->setMeteringEnabled(true);
    // From the press: what was said while the session and the encoder were made ready is
    // kept. A stop asked meanwhile ends a recording that starts now, as too short.
    const double heardSince = recorderStatus_ == 3 ? fnd::Clock::monotonic() : pressedAt_;
    // kRecordBound caps the length. On failure the recorder's own error is preferred, and the
    // generic one is used otherwise.
    if (!recorder_->recordForDuration(kRecordBound, heardSince)) {
        error = recorder_->lastError();
        interruptionObserver_.remove();
        recorder_->deleteRecording();
        recorder_.reset();
        voiceRecorderFailed(error ? error : recorderError());
        return;
    }

    levelTimer_.reset();
    countTimer_.reset();
    // Both timers run in the common run-loop modes, so they keep firing while the main run loop
    // tracks touches; their target is the recorder, passed weakly.
    levelTimer_ = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
        kLevelInterval, weak_from_this(),
        [](const std::shared_ptr<void>& target, KLSafeTimer&) {
            static_cast<KLVoiceRecorder*>(target.get())->didLevelTimerCallback();
        },
        nullptr, true, "NSRunLoopCommonModes");
    countTimer_ = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
        kCountInterval, weak_from_this(),
        [](const std::shared_ptr<void>& target, KLSafeTimer&) {
            static_cast<KLVoiceRecorder*>(target.get())->didCountTimerCallback();
        },
        nullptr, true, "NSRunLoopCommonModes");

    // preparing_ clears only now, so a stop asked at any earlier point is handled here, once.
    preparing_ = false;
    if (recorderStatus_ == 3) {
        stopVoiceRecorder();
    } else {
        recorderStatus_ = 2;
    }
}

std::string KLVoiceRecorder::getRecorderPath() {
    const std::string folder = KLFileManagerHelper::voiceDirectoryPathOfCurrentUser();
    // The name hashes the time: two recordings within one clock reading would share it and
    // the second would overwrite a file already handed out, so a taken name is made again
    // from a varied stem.
    std::string path = folder + "/" + DVMessageUtility::createHashName(std::string("MySound.aac"));
    // There are at most 999 retries, with stems MySound1.aac to MySound999.aac; after that the
    // last name is returned as it is.
    for (int n = 1; KLFileManagerHelper::existsItemAtPath(path) && n < 1000; ++n)
        path = folder + "/" + DVMessageUtility::createHashName("MySound" + std::to_string(n) + ".aac");
    return path;
}

void KLVoiceRecorder::deleteRecorder() {
    levelTimer_.reset();
    countTimer_.reset();
    if (recorder_) endRecording(false);
}

// When keepFile is false the file is also deleted; the recorder is released either way.
void KLVoiceRecorder::endRecording(bool keepFile) {
    if (!recorder_) return;
    recorder_->stop();
    if (!keepFile) recorder_->deleteRecording();
    recorder_.reset();
}

void KLVoiceRecorder::voiceRecorderFailed(const media::Error& error) {
    // The status returns to 0 only after the report, so a start asked from inside the report is
    // refused as still running.
    auto deliver = [weak = weak_from_this(), error] {
        auto self = weak.lock();
        if (!self) return;
        self->preparing_ = false;
        self->report([&](KLVoiceRecorderDelegate& d) { d.voiceRecorderStartFailWithError(error); });
        self->recorderStatus_ = 0;
    };
    // On the main thread the report is made at once; from any other thread it is posted, holding
    // the recorder weakly.
    if (fnd::isMainThread()) {
        deliver();
    } else {
        fnd::RunLoop::main().post(deliver);
    }
}

void KLVoiceRecorder::didLevelTimerCallback() {
    if (!recorder_) return;
    recorder_->updateMeters();
    double power = recorder_->averagePowerForChannel(0);
    // Turns the channel power into a level: 0 gives 1, and -40 gives 10^-0.6, about 0.25.
    double level = std::pow(10.0, 0.015 * power);
    report([level](KLVoiceRecorderDelegate& d) { d.voiceRecorderPeakPowerForChannel(level); });
}

int32_t KLVoiceRecorder::voiceRecordTime() {
    double t = recorder_ ? recorder_->currentTime() : 0;
    // Beyond ten times the limit (600 s with the default 60), the recording is cancelled and
    // deleted, the delegate hears a cancel and then a failure, and the flag tells the caller it is
    // over.
    if (t > 10.0 * recordTimeMax()) {
        media::Error error = recorderError();
        cancelVoiceRecorder();
        voiceRecorderFailed(error);
        cancelledOutOfRange_ = true;
        return int32_t(std::min(t, 2147483647.0));
    }
    // Rounds half down: 2.5 gives 2 and 2.6 gives 3.
    double whole = std::trunc(t);
    return int32_t(whole) + (t - whole > 0.5 ? 1 : 0);
}

void KLVoiceRecorder::didCountTimerCallback() {
    cancelledOutOfRange_ = false;
    int32_t a = voiceRecordTime();
    if (cancelledOutOfRange_) return;  // already cancelled and reported
    if (a <= 0) return;
    // With the default limit of 60, a reading of 59.6 rounds to 60, so the recording is stopped
    // and delivered.
    if (a >= recordTimeMax()) {
        stopVoiceRecorder();
        return;
    }
    report([a](KLVoiceRecorderDelegate& d) { d.voiceRecorderDidVoiceDurationChanged(double(a)); });
}

// Returns the session to ambient with the given options, on the same serial queue so it follows
// any setup still pending. Deactivating notifies other audio so that it can resume.
void KLVoiceRecorder::resetSession(uint64_t categoryOptions) {
    const bool deactivate = shouldDeactivation_;
    sessionQueue().async([categoryOptions, deactivate] {
        auto& session = kits::AudioSession::sharedInstance();
        session.setCategoryWithOptions(kits::AudioSession::kCategoryAmbient, categoryOptions);
        if (deactivate) session.setActiveWithOptions(false, kits::AudioSession::kOptionNotifyOthersOnDeactivation);
    });
}

void KLVoiceRecorder::stopVoiceRecorder() {
    recorderStatus_ = 3;
    // Asked while preparing: the preparation finishes it (once, however often it is asked).
    if (preparing_) return;
    interruptionObserver_.remove();
    levelTimer_.reset();
    countTimer_.reset();
    cancelledOutOfRange_ = false;
    // The timers and observer are removed before the length is read, so no later tick reports on
    // this recording.
    int32_t d = voiceRecordTime();
    if (cancelledOutOfRange_) return;  // cancelled and reported as out of range
    // Under one second (0.4 s rounds to 0), the file is deleted and the delegate hears it was too
    // short. Otherwise the file is closed before its path and whole seconds are handed over.
    endRecording(d >= 1);
    if (d < 1) {
        report([](KLVoiceRecorderDelegate& r) { r.voiceRecorderFailWithRecordVoiceShort(); });
    } else {
        std::string path = recordPath_;
        report([&](KLVoiceRecorderDelegate& r) { r.voiceRecorderDidFinishRecordWithPathDuration(path, d); });
    }
    recorderStatus_ = 0;
    resetSession(kits::AudioSession::kOptionDuckOthers);
}

// Works like a stop, but any file is deleted and the session reset passes no options.
void KLVoiceRecorder::cancelVoiceRecorder() {
    recorderStatus_ = 3;
    if (preparing_) return;
    interruptionObserver_.remove();
    levelTimer_.reset();
    countTimer_.reset();
    endRecording(false);
    report([](KLVoiceRecorderDelegate& r) { r.voiceRecorderDidCancelRecord(); });
    recorderStatus_ = 0;
    resetSession(0);
}

double KLVoiceRecorder::audioSecondsWithFilepath(const std::string& filepath) {
    return KLMessageUtility::audioSecondsWithFilepath(filepath);
}

int32_t KLVoiceRecorder::audioDurationWithFilepath(const std::string& filepath) {
    return KLMessageUtility::audioDurationWithFilepath(filepath);
}
