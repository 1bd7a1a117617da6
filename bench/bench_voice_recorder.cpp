// A minute of voice through the recorder (the microphone stand-in's speech-like signal,
// metering, the ADTS writer with its fade) beside a plain libavcodec AAC encode of the same
// samples into memory: the ratio is what the recorder's own work costs on top of the codec.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "BenchRatio.h"
#include "foundation/Clock.h"
#include "media/AudioRecorder.h"
#include "media/AudioSource.h"
#include "media/CodecBaselines.h"
#include "media/Microphone.h"
#include "foundation/ProgramEnd.h"


namespace {

constexpr int kRate = 16000;
constexpr double kSeconds = 60;

std::string scratchFile() {
    static std::string path = (std::filesystem::temp_directory_path() / "bench-voice-recorder.aac").string();
    return path;
}

void BM_RecorderMinute(benchmark::State& state) {
    fnd::Clock::useVirtual();
    media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
    const fnd::Json settings = {{media::AudioRecorder::kSampleRateKey, double(kRate)},
                                {media::AudioRecorder::kFormatIDKey, media::AudioRecorder::kFormatMPEG4AAC},
                                {media::AudioRecorder::kNumberOfChannelsKey, 1}};
    for (auto _ : state) {
        auto recorder = media::AudioRecorder::create(scratchFile(), settings);
        recorder->setMeteringEnabled(true);
        recorder->record();
        // As the app reads it: meters once a display frame.
        for (int frame = 0; frame < int(kSeconds * 60); ++frame) {
            fnd::Clock::advance(1.0 / 60);
            recorder->updateMeters();
            benchmark::DoNotOptimize(recorder->averagePowerForChannel(0));
        }
        recorder->stop();
    }
    fnd::Clock::useReal();
    std::filesystem::remove(scratchFile());
}

void BM_RawAacMinute(benchmark::State& state) {
    std::vector<float> samples(size_t(kSeconds * kRate));
    media::makeAudioSource(media::AudioSourceSpec::speech(), kRate)->read(samples.data(), samples.size());
    for (auto _ : state) benchmark::DoNotOptimize(media::baseline::encodeAacMono(samples, kRate));
}

BENCHMARK(BM_RecorderMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAacMinute)->Unit(benchmark::kMillisecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("voice recorder", "recorder / raw encode", "BM_RecorderMinute", "BM_RawAacMinute");
    benchmark::Shutdown();
    return 0;
}
