// A minute of video with sound played through media::Player and the process's sound output
// (the SDL device the window host installs) on the real clock: the picture's clock (the
// player's current time, which picks the frame on screen) against the sound's clock (the
// voice's frames the device has taken). It prints how far the two moved apart over the
// minute and the largest gap on the way, and how far the picture had played when the
// sound joined in.
//
// Beside it the bare equivalent: an SDL device of the same format fed a tone by its own
// callback, its frames taken against the steady clock over the same minute. That is the
// drift of the device's pace itself, which no player can do better than while its picture
// follows the wall clock.
//
// There is no sound card here: SDL_AUDIODRIVER defaults to "dummy" (pass another in the
// environment to measure a real device).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "host/SdlAudioOutput.h"
#include "media/AudioOutput.h"
#include "media/CodecBaselines.h"
#include "media/Player.h"
#include "support/VideoClips.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr double kSeconds = 60;
constexpr double kDeviceRate = 48000;  // the rate SdlAudioOutput asks the device for
constexpr double kSampleEvery = 0.5;

struct Drift {
    double end = 0;  // picture minus sound after the minute, seconds
    double worst = 0;
};

std::string clipPath() {
    static std::string path = [] {
        auto p = (std::filesystem::temp_directory_path() / "bench-player-drift.mp4").string();
        std::filesystem::remove(p);
        return vs::writeVideoClipWithTone(p, kSeconds + 2);
    }();
    return path;
}

void reportDrift(benchmark::State& state, const Drift& d) {
    state.counters["drift_ms"] = d.end * 1e3;
    state.counters["worst_ms"] = d.worst * 1e3;
    state.counters["ppm"] = d.end / kSeconds * 1e6;
}

void BM_PlayerPictureAgainstSound(benchmark::State& state) {
    media::baseline::quietCodecLogs();
    const std::string clip = clipPath();
    if (clip.empty()) {
        state.SkipWithError("cannot write the clip");
        return;
    }
    auto output = host::makeSdlAudioOutput();
    if (!output) {
        state.SkipWithError("no SDL audio device");
        return;
    }
    media::AudioOutput::install(output);
    auto& loop = fnd::RunLoop::main();
    Drift drift;
    double joined = 0;
    for (auto _ : state) {
        auto player = media::Player::make(media::PlayerItem::makeWithURL("file://" + clip));
        const int64_t before = host::voiceFramesMixed(*output);
        player->play();
        // The sound is decoded off the main thread before its voice starts: the clocks are
        // compared from the first frames the device took, each from where it was then.
        if (!loop.runUntil([&] { return host::voiceFramesMixed(*output) > before; }, 20)) {
            state.SkipWithError("the device took no sound");
            break;
        }
        const double picture0 = player->currentTime().seconds();
        joined = picture0;
        const int64_t frames0 = host::voiceFramesMixed(*output);
        const double start = fnd::Clock::monotonic();
        double next = start;
        Drift d;
        while (fnd::Clock::monotonic() - start < kSeconds) {
            next += kSampleEvery;
            loop.runUntil([&] { return fnd::Clock::monotonic() >= next; }, kSampleEvery * 4);
            const double picture = player->currentTime().seconds() - picture0;
            const double sound = double(host::voiceFramesMixed(*output) - frames0) / kDeviceRate;
            d.end = picture - sound;
            d.worst = std::max(d.worst, std::abs(d.end));
        }
        player->pause();
        drift = d;
    }
    reportDrift(state, drift);
    // How far the picture had played when the sound joined in (decoded after play()).
    state.counters["sound_joins_ms"] = joined * 1e3;
    media::AudioOutput::install(nullptr);
}

std::atomic<int64_t> gBareFrames{0};

void bareFill(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<float*>(stream);
    const size_t frames = size_t(length) / sizeof(float) / 2;
    static double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        float v = 0.3f * float(std::sin(phase));
        phase += 2 * M_PI * 440 / kDeviceRate;
        out[2 * i] = out[2 * i + 1] = v;
    }
    gBareFrames += int64_t(frames);
}

void BM_BareSdlDeviceAgainstSteadyClock(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        state.SkipWithError("no SDL audio");
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = int(kDeviceRate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &bareFill;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        state.SkipWithError("no SDL audio device");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Drift drift;
    for (auto _ : state) {
        gBareFrames = 0;
        SDL_PauseAudioDevice(device, 0);
        while (gBareFrames.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = std::chrono::steady_clock::now();
        const int64_t frames0 = gBareFrames.load();
        Drift d;
        for (int i = 1; i <= int(kSeconds / kSampleEvery); ++i) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(i * kSampleEvery));
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            d.end = wall - double(gBareFrames.load() - frames0) / have.freq;
            d.worst = std::max(d.worst, std::abs(d.end));
        }
        SDL_PauseAudioDevice(device, 1);
        drift = d;
    }
    reportDrift(state, drift);
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

BENCHMARK(BM_PlayerPictureAgainstSound)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareSdlDeviceAgainstSteadyClock)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(clipPath());
    return 0;
}
