#pragma once
// The stand-in microphone: it hears its source (AudioSource.h) at its sample rate, paced by
// the clock: what it has captured is the clock's time since start() times the rate, so with
// the virtual clock `Clock::advance(1)` captures exactly one second. Nothing runs between
// reads: a reader collects what became due with capture(). One reader at a time (not
// thread-safe on its own; its owner guards it).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "media/AudioSource.h"
#include "media/MediaError.h"

namespace media {

class Microphone {
public:
    // The source new microphones hear: tests, `--mic FILE` and settings choose it.
    static void setDefaultSource(AudioSourceSpec spec);
    static AudioSourceSpec defaultSource();

    explicit Microphone(int sampleRate, AudioSourceSpec spec = defaultSource());

    // Opens the source and starts the capture clock; false with `error` when the source
    // cannot be read. With `heardSince` (a reading of the clock's monotonic time, no later
    // than now) the capture counts from then: the input ran from that moment (the press
    // that asked for it) while its reader was still being made ready.
    bool start(Error* error = nullptr, std::optional<double> heardSince = std::nullopt);
    void stop();
    bool isRunning() const { return running_; }

    // Samples due by now and not yet taken.
    int64_t pendingSamples() const;
    // Appends up to `maxSamples` of the due samples to `out`; returns how many.
    size_t capture(std::vector<float>& out, int64_t maxSamples = INT64_MAX);
    // Takes up to `maxSamples` due samples without producing them (a reader that stopped
    // keeping what it hears); returns how many.
    int64_t discard(int64_t maxSamples = INT64_MAX);
    // Samples taken since start().
    int64_t samplesTaken() const { return taken_; }
    // The clock's monotonic reading when start() began hearing: sample n was heard n/rate later.
    double startTime() const { return startTime_; }
    int sampleRate() const { return sampleRate_; }
    const AudioSourceSpec& spec() const { return spec_; }

private:
    int sampleRate_;
    AudioSourceSpec spec_;
    std::unique_ptr<AudioSource> source_;
    bool running_ = false;
    double startTime_ = 0;
    int64_t taken_ = 0;
};

}  // namespace media
