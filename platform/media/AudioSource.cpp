/*
 * Turns a spec, parsed from text or built by the factory functions, into a mono float sample
 * generator at a chosen rate: silence, a sine tone, speech-like bursts from a fixed seed, or a
 * decoded file played in a loop. makeAudioSource picks the concrete class. Each class implements
 * read to fill samples and skip to advance its own counters without producing output. Instances
 * keep their own state and share nothing.
 */
#include "media/AudioSource.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/PcmAudio.h"

namespace media {

AudioSourceSpec AudioSourceSpec::tone(double frequency, double amplitude) {
    AudioSourceSpec s;
    s.kind = Kind::Tone;
    s.frequency = frequency;
    s.amplitude = amplitude;
    return s;
}

AudioSourceSpec AudioSourceSpec::speech() { return AudioSourceSpec{}; }

AudioSourceSpec AudioSourceSpec::silence() {
    AudioSourceSpec s;
    s.kind = Kind::Silence;
    return s;
}

AudioSourceSpec AudioSourceSpec::file(std::string path) {
    AudioSourceSpec s;
    s.kind = Kind::File;
    s.path = std::move(path);
    return s;
}

// Example: "tone:220:0.5" gives 220 Hz at 0.5, since strtod stops at the colon and the amplitude
// is read after it. "tone:abc" keeps 440 because end stays at the start. An amplitude outside (0,
// 1] keeps 0.3, and "toneX" becomes a file path.
AudioSourceSpec AudioSourceSpec::parse(const std::string& text) {
    if (text == "speech") return speech();
    if (text == "silence") return silence();
    if (text == "tone" || text.rfind("tone:", 0) == 0) {
        AudioSourceSpec s = tone(440);
        // "tone" and "tone:" are 4 and 5 characters long, so they keep 440 Hz.
        if (text.size() > 5) {
            char* end = nullptr;
            double f = std::strtod(text.c_str() + 5, &end);
            if (end != text.c_str() + 5 && f > 0) s.frequency = f;
            if (end && *end == ':') {
                double a = std::strtod(end + 1, nullptr);
                if (a > 0 && a <= 1) s.amplitude = a;
            }
        }
        return s;
    }
    return file(text);
}

// The frequency is truncated: 440.7 reads "tone 440 Hz".
std::string AudioSourceSpec::description() const {
    switch (kind) {
    case Kind::Tone: return "tone " + std::to_string(int(frequency)) + " Hz";
    case Kind::Speech: return "speech-like signal";
    case Kind::Silence: return "silence";
    case Kind::File: return "file " + path;
    }
    // Reached only if kind holds a value outside the enumerators.
    return {};
}

namespace {

class SilenceSource : public AudioSource {
public:
    explicit SilenceSource(int rate) : AudioSource(rate) {}
    void read(float* out, size_t count) override { std::fill(out, out + count, 0.0f); }
    void skip(size_t) override {}
};

class ToneSource : public AudioSource {
public:
    // Radians per sample: 440 Hz at 48000 Hz is about 0.0576.
    ToneSource(int rate, double frequency, double amplitude)
        : AudioSource(rate), step_(2 * M_PI * frequency / rate), amplitude_(amplitude) {}
    void read(float* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) out[i] = float(amplitude_ * std::sin(step_ * double(n_++)));
    }
    void skip(size_t count) override { n_ += count; }

private:
    double step_, amplitude_;
    uint64_t n_ = 0;  // sample index: the phase never drifts however long it runs
};

// Syllable-like voiced bursts (a gliding pitch with a few harmonics under a smooth
// envelope), short gaps between them and a longer pause every few syllables, from a
// fixed seed: the same "speech" every time, with levels that move like a voice's.
class SpeechSource : public AudioSource {
public:
    // voiced_ starts false and nextSegment flips it, so the signal opens with a syllable.
    SpeechSource(int rate, double amplitude) : AudioSource(rate), amplitude_(amplitude) { nextSegment(); }
    void read(float* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) out[i] = next();
    }
    // Whole segments are stepped over, calling nextSegment at each boundary, so segment lengths
    // and random draws follow the same order as reading; phase_ and the per-sample noise draws do
    // not move.
    void skip(size_t count) override {
        while (count > 0) {
            size_t left = size_t(segmentLength_ - position_);
            size_t step = std::min(left, count);
            position_ += int64_t(step);
            count -= step;
            if (position_ >= segmentLength_) nextSegment();
        }
    }

private:
    // A 64-bit linear congruential step; the top 53 bits divided by 2^53 give a value in [0, 1).
    double random() {
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(seed_ >> 11) / double(1ULL << 53);
    }
    // A voiced segment lasts 0.12–0.28 s, starts at 110–220 Hz, ends at 0.85–1.15 times that pitch
    // and has loudness 0.55–1. A gap after every fifth syllable lasts 0.3–0.6 s, otherwise
    // 0.04–0.15 s. At 16000 Hz a 0.2 s syllable is 3200 samples.
    void nextSegment() {
        position_ = 0;
        voiced_ = !voiced_;
        if (voiced_) {
            segmentLength_ = int64_t((0.12 + 0.16 * random()) * sampleRate_);
            pitchStart_ = 110 + 110 * random();
            pitchEnd_ = pitchStart_ * (0.85 + 0.3 * random());
            loudness_ = 0.55 + 0.45 * random();
            ++syllables_;
        } else {
            double pause = (syllables_ % 5 == 0) ? 0.3 + 0.3 * random() : 0.04 + 0.11 * random();
            segmentLength_ = int64_t(pause * sampleRate_);
        }
        // At least one sample, so skip and next always move on even at very low rates.
        if (segmentLength_ < 1) segmentLength_ = 1;
    }
    // x runs from 0 to 1 across the segment; the pitch glides linearly and the envelope sin²(πx)
    // is 0 at both ends. Six harmonics weighted 1/(1.6k) are summed, and a little noise of ±0.002
    // times the amplitude is added in gaps too before clamping.
    float next() {
        double value = 0;
        if (voiced_) {
            double x = double(position_) / double(segmentLength_);
            double pitch = pitchStart_ + (pitchEnd_ - pitchStart_) * x;
            phase_ += 2 * M_PI * pitch / sampleRate_;
            // Wrapping once the phase passes 64 cycles keeps it small, so sin keeps its precision
            // on long runs.
            if (phase_ > 2 * M_PI * 64) phase_ = std::fmod(phase_, 2 * M_PI);
            double envelope = std::sin(M_PI * x);
            double wave = 0;
            for (int k = 1; k <= 6; ++k) wave += std::sin(phase_ * k) / (k * 1.6);
            value = amplitude_ * loudness_ * envelope * envelope * wave / 1.5;
        }
        value += amplitude_ * 0.004 * (random() - 0.5);
        if (++position_ >= segmentLength_) nextSegment();
        return float(std::clamp(value, -1.0, 1.0));
    }

    double amplitude_;
    uint64_t seed_ = 0x5eed5eedULL;
    bool voiced_ = false;
    int64_t segmentLength_ = 0, position_ = 0;
    double pitchStart_ = 0, pitchEnd_ = 0, loudness_ = 1, phase_ = 0;
    uint64_t syllables_ = 0;
};

// The whole file decoded once into memory (voice-message sized files), then looped.
class FileSource : public AudioSource {
public:
    FileSource(int rate, std::vector<float> samples) : AudioSource(rate), samples_(std::move(samples)) {}
    void read(float* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) {
            out[i] = samples_[position_];
            position_ = (position_ + 1) % samples_.size();
        }
    }
    void skip(size_t count) override { position_ = (position_ + count) % samples_.size(); }

private:
    std::vector<float> samples_;
    size_t position_ = 0;
};

}  // namespace

// The rate is checked before the kind, so even silence needs a positive rate.
std::unique_ptr<AudioSource> makeAudioSource(const AudioSourceSpec& spec, int sampleRate, Error* error) {
    if (sampleRate <= 0) {
        if (error) *error = Error{kMediaErrorDomain, ErrorCode::Unsupported, "Sample rate must be positive"};
        return nullptr;
    }
    switch (spec.kind) {
    case AudioSourceSpec::Kind::Silence: return std::make_unique<SilenceSource>(sampleRate);
    case AudioSourceSpec::Kind::Tone:
        return std::make_unique<ToneSource>(sampleRate, spec.frequency, spec.amplitude);
    case AudioSourceSpec::Kind::Speech: return std::make_unique<SpeechSource>(sampleRate, spec.amplitude);
    case AudioSourceSpec::Kind::File: {
        // Decoded as every other reader of audio files decodes: several channels fold to
        // mono by their average, so a stereo file is heard at the level it plays at.
        PcmAudio pcm;
        if (!decodeAudioFile(spec.path, pcm, sampleRate, 1, error)) return nullptr;
        return std::make_unique<FileSource>(sampleRate, std::move(pcm.samples));
    }
    }
    // Reached only for a kind outside the enumerators.
    return nullptr;
}

}  // namespace media
