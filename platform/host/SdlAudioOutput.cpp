/*
 * Plays decoded PCM buffers and live streams through one SDL audio device that is asked for 48 kHz
 * stereo float. Callers add, stop and re-volume voices and streams under a mutex, while SDL's
 * callback thread runs mix. mix resamples each buffer by linear interpolation and each stream by
 * nearest sample, applies volumes and the earpiece gain, then clamps the sum. Each mix call also
 * records where every voice's chunk began and when, so heardFrame can estimate what is audible
 * between callbacks. makeSdlAudioOutput hands out an instance only after open succeeded.
 */
#include "host/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "foundation/Clock.h"
#include "host/SdlLibrary.h"

namespace host {

namespace {

// Scales everything mixed while route() reports the earpiece.
constexpr float kEarpieceGain = 0.35f;

class SdlAudioOutput : public media::AudioOutput {
public:
    int64_t voiceFramesMixed() const { return voiceFrames_.load(); }

    ~SdlAudioOutput() override {
        // Without the library no SDL call can be made, so nothing is released.
        if (!sdllib::load()) return;
        if (device_) SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open() {
        if (!sdllib::load() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // 1024 frames per callback is about 21 ms at 48 kHz, the span heardFrame spreads a chunk
        // over.
        want.samples = 1024;
        want.callback = &SdlAudioOutput::fill;
        want.userdata = this;
        // With no allowed changes (0), SDL converts for the hardware, so mix can rely on the
        // requested float stereo layout.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        rate_ = have.freq;
        // Unpausing starts the callback, which calls mix on SDL's thread from here on.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    uint64_t start(std::shared_ptr<const media::PcmAudio> pcm, int64_t fromFrame, float volume) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // An id is used up even when the voice is rejected (no frames or zero rate), so stop and
        // setVolume on it just find nothing.
        uint64_t id = nextId_++;
        if (pcm && pcm->frames() > 0 && pcm->sampleRate > 0) {
            const double from = double(std::max<int64_t>(0, fromFrame));
            // A negative fromFrame starts at 0. chunkStart starts at the same frame, and chunkAt
            // is -1 until the first mix.
            voices_.push_back({id, std::move(pcm), from, volume, from, -1});
        }
        return id;
    }

    uint64_t startStream(std::shared_ptr<media::AudioStream> stream, float volume) override {
        std::lock_guard<std::mutex> lock(mutex_);
        uint64_t id = nextId_++;
        if (stream && stream->sampleRate() > 0) streams_.push_back({id, std::move(stream), volume});
        return id;
    }

    void stop(uint64_t voice) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Voices and streams draw ids from one counter, so both lists are searched.
        std::erase_if(streams_, [&](const Stream& s) { return s.id == voice; });
        voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; }),
                      voices_.end());
    }

    // The device takes a voice a buffer at a time: what it took at its last call is heard
    // over that buffer's length from then, so the frame heard now moves on smoothly between
    // calls and stops where the last buffer ends when the device falls behind. Before the
    // device's first call for the voice, its first frame.
    std::optional<double> heardFrame(uint64_t voice) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& v : voices_) {
            if (v.id != voice) continue;
            if (v.chunkAt < 0) return v.chunkStart;
            const double taken = v.position - v.chunkStart;
            // Example: 1024-frame chunks at 48000 Hz last about 0.0213 s; 10 ms after a call that
            // took 1024 frames, share is about 0.47, so about chunkStart + 481 is reported.
            const double share = chunkSeconds_ > 0 ? (fnd::Clock::monotonic() - v.chunkAt) / chunkSeconds_ : 1;
            return v.chunkStart + taken * std::clamp(share, 0.0, 1.0);
        }
        return std::nullopt;
    }

    void setVolume(uint64_t voice, float volume) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& v : voices_)
            if (v.id == voice) v.volume = volume;
        for (auto& s : streams_)
            if (s.id == voice) s.volume = volume;
    }

    void playCue(const std::string&, std::shared_ptr<const media::PcmAudio> pcm) override {
        start(std::move(pcm), 0, 1.0f);
    }

private:
    struct Stream {
        uint64_t id;
        std::shared_ptr<media::AudioStream> stream;
        float volume;
    };
    struct Voice {
        uint64_t id;
        std::shared_ptr<const media::PcmAudio> pcm;
        double position;  // in the buffer's frames
        float volume;
        double chunkStart = 0;  // where the device's last call for it began
        double chunkAt = -1;    // the clock at that call (-1: not called yet)
    };

    static void fill(void* userdata, Uint8* stream, int length) {
        // length is in bytes: 8192 bytes / 4 per float / 2 channels gives 1024 frames.
        static_cast<SdlAudioOutput*>(userdata)->mix(reinterpret_cast<float*>(stream), size_t(length) / sizeof(float) / 2);
    }

    // Linear interpolation from each buffer's rate to the device's.
    void mix(float* out, size_t frames) {
        // Zeroed before taking the lock because every voice and stream adds into it.
        std::fill(out, out + frames * 2, 0.0f);
        std::lock_guard<std::mutex> lock(mutex_);
        float gain = route() == Route::Earpiece ? kEarpieceGain : 1.0f;
        const double now = fnd::Clock::monotonic();
        chunkSeconds_ = double(frames) / rate_;
        for (auto& v : voices_) {
            const auto& pcm = *v.pcm;
            v.chunkStart = v.position;
            v.chunkAt = now;
            // Frames of the buffer per device frame: a 24000 Hz buffer gives 0.5, so each source
            // frame spans two output frames.
            const double step = double(pcm.sampleRate) / rate_;
            const int64_t total = pcm.frames();
            size_t mixed = 0;
            for (size_t i = 0; i < frames && v.position < double(total); ++i, v.position += step, ++mixed) {
                auto at = int64_t(v.position);
                double t = v.position - double(at);
                // Clamped to the last frame so the final interpolation never reads past the
                // buffer.
                int64_t next = std::min(at + 1, total - 1);
                for (int c = 0; c < 2; ++c) {
                    // A mono buffer feeds both output channels; channels beyond the second are not
                    // read.
                    int ch = std::min(c, pcm.channels - 1);
                    float a = pcm.samples[size_t(at * pcm.channels + ch)];
                    float b = pcm.samples[size_t(next * pcm.channels + ch)];
                    out[i * 2 + size_t(c)] += gain * v.volume * float(a + (b - a) * t);
                }
            }
            voiceFrames_ += int64_t(mixed);
        }
        // Voices that have played out are dropped here, after which heardFrame returns nullopt for
        // them.
        voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                     [](const Voice& v) { return v.position >= double(v.pcm->frames()); }),
                      voices_.end());
        // Streams by nearest sample: a call's voice, where a hair of aliasing goes unheard.
        for (auto& s : streams_) {
            const double step = double(s.stream->sampleRate()) / rate_;
            // Stream samples covering this chunk, at least 1: 1024 frames with a 16000 Hz stream
            // gives step 1/3 and 341 samples. Each sample feeds both channels.
            streamBuffer_.resize(std::max<size_t>(1, size_t(std::llround(double(frames) * step))));
            s.stream->read(streamBuffer_.data(), streamBuffer_.size());
            for (size_t i = 0; i < frames; ++i) {
                // The index is clamped to the last sample read, since rounding can leave i * step
                // one past the buffer.
                float v = gain * s.volume * streamBuffer_[std::min(streamBuffer_.size() - 1, size_t(double(i) * step))];
                out[i * 2] += v;
                out[i * 2 + 1] += v;
            }
        }
        // Overlapping voices and streams can sum beyond full scale, so the output is clamped to
        // [-1, 1].
        for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }

    SDL_AudioDeviceID device_ = 0;
    int rate_ = 48000;
    mutable std::mutex mutex_;
    double chunkSeconds_ = 0;
    uint64_t nextId_ = 1;
    std::vector<Voice> voices_;
    std::vector<Stream> streams_;
    std::vector<float> streamBuffer_;
    std::atomic<int64_t> voiceFrames_{0};
};

}  // namespace

int64_t voiceFramesMixed(const media::AudioOutput& output) {
    // -1 tells callers the output is not this SDL implementation.
    auto* sdl = dynamic_cast<const SdlAudioOutput*>(&output);
    return sdl ? sdl->voiceFramesMixed() : -1;
}

std::shared_ptr<media::AudioOutput> makeSdlAudioOutput() {
    auto output = std::make_shared<SdlAudioOutput>();
    // No sound device (a headless display, a container): the app plays silently.
    return output->open() ? output : nullptr;
}

}  // namespace host
