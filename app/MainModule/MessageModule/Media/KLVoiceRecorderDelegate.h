#pragma once
// What a voice recorder reports to its one delegate, always on the main thread. Each has
// an empty default, so a delegate implements only the reports it cares about.
#include <cstdint>
#include <string>

#include "media/MediaError.h"

class KLVoiceRecorderDelegate {
public:
    virtual ~KLVoiceRecorderDelegate() = default;
    // The microphone permission is refused.
    virtual void voiceRecorderStopWithPermissionDenied() {}
    // The session is configured; the recording is about to start.
    virtual void voiceRecorderWillRecord() {}
    // Session configuration or activation, the recorder's creation, or the elapsed time failed.
    virtual void voiceRecorderStartFailWithError(const media::Error& error) { (void)error; }
    // A start while a recording was still running; that recording goes on.
    virtual void voiceRecorderStartFailWithLastRunning() {}
    // Whole seconds elapsed, from 1 up to the limit minus 1, ten times a second.
    virtual void voiceRecorderDidVoiceDurationChanged(double seconds) { (void)seconds; }
    // The input level in (0, 1].
    virtual void voiceRecorderPeakPowerForChannel(double level) { (void)level; }
    // A stop ended a recording of at most 0.5 s (its file is gone).
    virtual void voiceRecorderFailWithRecordVoiceShort() {}
    // A stop ended a recording: the AAC file and its whole seconds (at least 1).
    virtual void voiceRecorderDidFinishRecordWithPathDuration(const std::string& path, int32_t duration) {
        (void)path;
        (void)duration;
    }
    // A cancel ended the recording (its file is gone), or the permission question is still open.
    virtual void voiceRecorderDidCancelRecord() {}
};
