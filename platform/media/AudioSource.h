#pragma once
// What a stand-in microphone hears: a generated signal (a sine tone, speech-like bursts,
// silence) or a WAV/AAC/M4A file, decoded and resampled to the rate asked for, mono, as
// float samples in [-1, 1]. A file source loops, so a microphone never runs dry.
#include <cstddef>
#include <memory>
#include <string>

#include "media/MediaError.h"

namespace media {

struct AudioSourceSpec {
    enum class Kind { Tone, Speech, Silence, File };
    Kind kind = Kind::Speech;
    double frequency = 440;  // Tone
    double amplitude = 0.3;  // Tone and Speech: peak, full scale 1
    std::string path;        // File

    static AudioSourceSpec tone(double frequency, double amplitude = 0.3);
    static AudioSourceSpec speech();
    static AudioSourceSpec silence();
    static AudioSourceSpec file(std::string path);
    // "tone", "tone:FREQ", "tone:FREQ:AMP", "speech", "silence"; anything else is a file path.
    static AudioSourceSpec parse(const std::string& text);
    std::string description() const;
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills `out` with the next `count` samples.
    virtual void read(float* out, size_t count) = 0;
    // Moves on by `count` samples without producing them.
    virtual void skip(size_t count) = 0;
    int sampleRate() const { return sampleRate_; }

protected:
    explicit AudioSource(int sampleRate) : sampleRate_(sampleRate) {}
    int sampleRate_;
};

// Null with `error` set when a file cannot be read or the rate is not positive.
std::unique_ptr<AudioSource> makeAudioSource(const AudioSourceSpec& spec, int sampleRate, Error* error = nullptr);

}  // namespace media
