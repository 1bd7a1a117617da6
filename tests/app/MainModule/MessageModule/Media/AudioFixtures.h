#pragma once
// Test audio made on the spot: a sine tone as 16-bit WAV, or encoded as AAC into raw ADTS
// ("adts") or an M4A container ("ipod").
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/AudioPlayer.h"
#include "media/ToneFile.h"
#include "support/ChildCost.h"

namespace vs {

inline bool writeWavFile(const std::string& path, double seconds, int sampleRate = 16000) {
    const uint32_t samples = uint32_t(seconds * sampleRate + 0.5);
    const uint32_t dataBytes = samples * 2;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(sampleRate));
    u32(uint32_t(sampleRate) * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / sampleRate))));
    return std::fclose(f) == 0;
}

// A RIFF file's bytes as they are put together: four-letter tags and little-endian numbers.
struct LittleEndianBytes {
    std::vector<uint8_t> bytes;
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void u16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    bool writeTo(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && written;
    }
};

// How a WAV's header may lie about its length, as a peer's file may. A whole data chunk
// tells the length by itself, so the lies about the length come with a data chunk that
// claims more bytes than the file has (cut short, as a sender that stopped might leave it).
enum class WavLie {
    None,
    FactClaimsEverySample,  // a fact chunk of 2^32 - 1 samples
    ByteRateOne,            // one byte a second
    DataLongerThanFile,     // nothing else wrong
};

// `seconds` of the 440 Hz tone at 16 kHz, 16-bit mono, whose header lies as `lie` says.
inline bool writeLyingWav(const std::string& path, WavLie lie, double seconds = 1.0) {
    const uint32_t samples = uint32_t(seconds * 16000 + 0.5);
    LittleEndianBytes out;
    out.tag("RIFF");
    out.u32(0);  // set below
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(16);
    out.u16(1);
    out.u16(1);
    out.u32(16000);
    out.u32(lie == WavLie::ByteRateOne ? 1 : 32000);
    out.u16(2);
    out.u16(16);
    if (lie == WavLie::FactClaimsEverySample) {
        out.tag("fact");
        out.u32(4);
        out.u32(0xFFFFFFFFu);
    }
    out.tag("data");
    out.u32(lie == WavLie::None ? samples * 2 : 0xFFFFFFF0u);
    for (uint32_t i = 0; i < samples; ++i) out.u16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / 16000))));
    const uint32_t riff = uint32_t(out.bytes.size() - 8);
    for (int i = 0; i < 4; ++i) out.bytes[4 + size_t(i)] = uint8_t(riff >> (8 * i));
    return out.writeTo(path);
}

inline bool writeAacFile(const std::string& path, double seconds, const char* format = "adts", int sampleRate = 16000,
                         int channels = 1) {
    return media::writeAacToneFile(path, seconds, format, sampleRate, channels);
}

// `seconds` of the AAC tone (ADTS frames) in a WAV whose fact chunk claims 2^32 - 1
// samples and whose data chunk claims more bytes than the file has: no count of bytes
// bounds an AAC stream's length, so only its decoder can tell where its sound ends.
inline bool writeAacWavClaimingHours(const std::string& path, double seconds) {
    const std::string adts = path + ".aac";
    if (!writeAacFile(adts, seconds)) return false;
    std::vector<uint8_t> frames;
    if (FILE* in = std::fopen(adts.c_str(), "rb")) {
        uint8_t buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) frames.insert(frames.end(), buf, buf + n);
        std::fclose(in);
    }
    std::remove(adts.c_str());
    if (frames.empty()) return false;
    LittleEndianBytes out;
    out.tag("RIFF");
    out.u32(uint32_t(4 + 24 + 12 + 8 + frames.size()));
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(16);
    out.u16(0x00FF);  // AAC
    out.u16(1);
    out.u32(16000);
    out.u32(4000);
    out.u16(1);
    out.u16(16);
    out.tag("fact");
    out.u32(4);
    out.u32(0xFFFFFFFFu);
    out.tag("data");
    out.u32(0xFFFFFFF0u);
    out.bytes.insert(out.bytes.end(), frames.begin(), frames.end());
    return out.writeTo(path);
}

// Raw AAC of `seconds` of silence at 8 kHz: one 11-byte frame (an empty single channel)
// per 1024 samples, so ten hours take about 3 MB, as a sound a peer chose might.
inline bool writeSilentAdts(const std::string& path, double seconds) {
    static const uint8_t kFrame[] = {0xFF, 0xF1, 0x6C, 0x40, 0x01, 0x7F, 0xFC, 0x00, 0x00, 0x00, 0x07};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    for (int64_t i = 0, n = int64_t(seconds * 8000 / 1024); i < n; ++i) std::fwrite(kFrame, 1, sizeof kFrame, f);
    return std::fclose(f) == 0;
}

// Runs `playsStreamed` (true once a long sound plays, streamed) in a forked child and checks
// that the child's memory grew by less than 64 MB: decoded whole, ten hours at 8 kHz are
// over a gigabyte of samples.
inline void expectStreamsWithinBoundedMemory(const std::function<bool()>& playsStreamed) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer ends a child forked from a threaded process at its first thread, and
    // its shadow memory would swamp the figure: here the sound only has to stream.
    EXPECT_TRUE(playsStreamed()) << "not playing, or not streamed";
#else
    const auto cost = costInChild([&] {
        alarm(120);  // a child that hangs fails rather than holding the suite
        return playsStreamed();
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_TRUE(cost.result) << "not playing, or not streamed";
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back to catch late uses (up to 256 MB): the
    // child's growth is then the sanitizer's, not the player's.
    EXPECT_LT(cost.extraBytes, 64LL * 1024 * 1024);
#endif
#endif
}

// Holds every player load (or what another test gate setter names, such as the recorder's
// warm-up) at its start, as a slow disk would, until released. Installed while it lives;
// its end releases what it holds.
class LoadGate {
public:
    using Setter = void (*)(std::function<void()>);
    explicit LoadGate(Setter setter = &media::AudioPlayer::setLoadGateForTesting)
        : setter_(setter), state_(std::make_shared<State>()) {
        setter_([s = state_] {
            std::unique_lock<std::mutex> lock(s->mutex);
            ++s->entered;
            s->changed.notify_all();
            s->changed.wait(lock, [&] { return s->open; });
        });
    }
    ~LoadGate() {
        setter_(nullptr);
        release();
    }
    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }
    int entered() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->entered;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int entered = 0;
    };
    Setter setter_;
    std::shared_ptr<State> state_;
};

}  // namespace vs
