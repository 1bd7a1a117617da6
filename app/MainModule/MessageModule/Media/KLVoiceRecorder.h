#pragma once
// Records one voice message at a time from the microphone into an AAC file in the signed-in
// user's voice folder, and reports level, elapsed seconds and the outcome to its delegate
// (KLVoiceRecorderDelegate.h), on the main thread.
//
// Statuses: 0 idle, 1 preparing, 2 recording, 3 stop or cancel asked. A start asks for the
// microphone permission (an answer not yet given reports a cancel: the user starts again
// after answering), then configures the audio session off the main thread and records on
// the main thread. A stop or cancel asked while preparing is finished as a stop as soon as
// the preparation ends (will-record, then too short). Recordings stop by themselves at
// recordTimeMax() (60 s: reported as 60); an elapsed time beyond ten times the limit is
// taken as a broken recorder: a cancel, then kErrorDomain / -1.
//
// The session's play-and-record configuration and its reset to ambient after each stop or
// cancel run on one serial queue shared by every recorder, so a reset can never land after
// the next start's configuration. The configuration also makes sure FFmpeg and the encoder
// are ready (the first time in a run that takes a good part of a second), so the main
// thread never loads them; the voice panel has them readied before the first press
// (warmUpInBackground). A recording keeps what the microphone heard from the press on,
// however long its preparation took; only a stop asked while preparing records nothing. The files of cancelled and too-short recordings are
// deleted: nobody receives their paths.
//
// All operations on the main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "kits/KLSafeTimer.h"
#include "KLVoiceRecorderDelegate.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "media/AudioRecorder.h"

class KLVoiceRecorder : public std::enable_shared_from_this<KLVoiceRecorder> {
public:
    static constexpr const char* kErrorDomain = "com.dravik.dv.voiceRecorder";
    static constexpr int64_t kErrorCode = -1;
    // How often the input level is read: once a display frame.
    static constexpr double kLevelInterval = 1.0 / 60;
    static constexpr double kCountInterval = 0.1;
    // The recorder's own bound; the limit is enforced by the duration tick.
    static constexpr double kRecordBound = 160.0;
    // How long after warmUpInBackground() the work starts: clear of the frames of the screen
    // being opened, whose main thread the loading of FFmpeg would hold up at the dynamic
    // loader's lock.
    static constexpr double kWarmUpDelay = 1.0;

    KLVoiceRecorder() = default;
    ~KLVoiceRecorder();

    // The serial queue every recorder's session calls run on, so that a test can hold it
    // and look at the preparing state before the session answers.
    static fnd::DispatchQueue& sessionQueue();
    // Readies FFmpeg and the encoder on a background queue, kWarmUpDelay from now, so that a
    // recording about to be asked for starts at once. Main thread.
    static void warmUpInBackground();

    void setRecorderDelegate(const std::weak_ptr<KLVoiceRecorderDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<KLVoiceRecorderDelegate> recorderDelegate() const { return delegate_.lock(); }

    void startVoiceRecorder();
    void stopVoiceRecorder();
    void cancelVoiceRecorder();

    bool otherAudioPlaying() const;
    // Whole seconds recorded so far (rounded: more than half a second counts); 0 without a
    // recording. Beyond ten times the limit it cancels and reports the recorder's error.
    int32_t voiceRecordTime();
    int32_t recordTimeMax();
    void setRecordTimeMax(int32_t seconds) { recordTimeMax_ = seconds; }
    // Documents/VoiceRecords, created when missing (recordings go to the user's voice folder).
    std::string voiceRecorderPath();

    uint64_t recorderStatus() const { return recorderStatus_; }
    const std::string& recordPath() const { return recordPath_; }
    bool shouldDeactivation() const { return shouldDeactivation_; }

    // The recorder's own error: kErrorDomain, kErrorCode, "录音出现错误,请重试" localised.
    static media::Error recorderError();

    // Whole seconds of the file's audio, rounded half up; 1 when shorter than 1.5 s or
    // when the file is missing or unreadable.
    static int32_t audioDurationWithFilepath(const std::string& filepath);
    // The audio length in seconds; a negative value when the file cannot be read.
    static double audioSecondsWithFilepath(const std::string& filepath);

private:
    void recorderInit();
    void startRecordingOnMain();
    std::string getRecorderPath();
    void deleteRecorder();
    void voiceRecorderFailed(const media::Error& error);
    void didLevelTimerCallback();
    void didCountTimerCallback();
    void resetSession(uint64_t categoryOptions);
    // Ends the platform recording: stops it, and deletes its file unless it is kept.
    void endRecording(bool keepFile);
    template <class F>
    void report(F&& call);

    std::weak_ptr<KLVoiceRecorderDelegate> delegate_;
    uint64_t recorderStatus_ = 0;
    int32_t recordTimeMax_ = 0;
    bool shouldDeactivation_ = false;
    std::string recordPath_;
    std::string voiceRecorderPath_;
    std::shared_ptr<media::AudioRecorder> recorder_;
    std::shared_ptr<KLSafeTimer> levelTimer_, countTimer_;
    fnd::ObserverToken interruptionObserver_;
    // Between the start of a preparation and its end (recording, or a failure report).
    bool preparing_ = false;
    // The clock's monotonic time of the last start: the press the recording counts from.
    double pressedAt_ = 0;
    // Set while voiceRecordTime() cancels a recording whose time ran out of range.
    bool cancelledOutOfRange_ = false;
};
