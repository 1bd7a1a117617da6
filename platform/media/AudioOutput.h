#pragma once
// Where played sound goes: the phone's speakers. One output serves the process; it is a
// NullAudioOutput (counts what would be heard) until the window host installs the real
// device (platform/host/SdlAudioOutput).
//
// A player hands the output "voices": a decoded buffer and the frame to start from. The
// voice sounds from now until it is stopped or runs out; pausing, seeking and resuming
// are a stop and a new voice. Cues (system sounds) are played once to their end.
//
// The route follows the audio session's category (the session sets it): the earpiece
// under play-and-record, the loudspeaker otherwise. Thread-safe.
//
// A live stream (a call's received audio) has no end: the output pulls it as it plays,
// and it sounds until stopped. An output that plays nothing (the null one) only counts it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/PcmAudio.h"

namespace media {

// A live source pulled by the output from its own thread.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual int sampleRate() const = 0;  // mono
    // Fills `out` with the next `frames` samples (silence where nothing has arrived).
    virtual void read(float* out, size_t frames) = 0;
};

class AudioOutput {
public:
    enum class Route { Speaker, Earpiece };

    virtual ~AudioOutput() = default;

    // Starts sounding `pcm` from `fromFrame`; returns the voice's id (never 0).
    virtual uint64_t start(std::shared_ptr<const PcmAudio> pcm, int64_t fromFrame, float volume) = 0;
    // Silences the voice; unknown or finished ids are ignored.
    virtual void stop(uint64_t voice) = 0;
    virtual void setVolume(uint64_t voice, float volume) = 0;
    // The frame of the voice's buffer being heard now, for an output that keeps its own pace
    // (a sound device, whose clock a player's picture follows); none for an output paced by
    // the clock itself, or for a voice that is unknown or has run out.
    virtual std::optional<double> heardFrame(uint64_t voice) const {
        (void)voice;
        return std::nullopt;
    }
    virtual void playCue(const std::string& name, std::shared_ptr<const PcmAudio> pcm) = 0;
    // Starts pulling `stream`; stop() with the returned id ends it.
    virtual uint64_t startStream(std::shared_ptr<AudioStream> stream, float volume) = 0;

    void setRoute(Route route) { route_.store(route); }
    Route route() const { return route_.load(); }

    static std::shared_ptr<AudioOutput> shared();
    // Replaces the process's output (null: back to a fresh NullAudioOutput).
    static void install(std::shared_ptr<AudioOutput> output);

private:
    std::atomic<Route> route_{Route::Speaker};
};

const char* routeName(AudioOutput::Route route);

}  // namespace media
