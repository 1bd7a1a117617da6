// A minute of ADTS voice to a 16 kHz mono WAV: the conversion library's aac_to_wav beside a
// plain FFmpeg loop (demux, decode, resample to 16-bit, write the samples behind a header).
// The ratio is what the library's own work costs on top: decoding to memory first, the
// float to 16-bit step, and writing under a temporary name that is renamed into place.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "BenchRatio.h"
#include "app/MainModule/MessageModule/Media/AudioFixtures.h"
#include "media/AacToWav.h"
#include "media/CodecBaselines.h"
#include "foundation/ProgramEnd.h"


namespace {

std::string scratch(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

const std::string& minuteOfVoice() {
    static std::string path = [] {
        std::string p = scratch("bench-aac-to-wav-in.aac");
        vs::writeAacFile(p, 60.0, "adts");
        return p;
    }();
    return path;
}

void BM_AacToWavMinute(benchmark::State& state) {
    const std::string in = minuteOfVoice(), out = scratch("bench-aac-to-wav-out.wav");
    for (auto _ : state)
        if (aac_to_wav(in.c_str(), out.c_str(), 16000, 1) != 0) state.SkipWithError("conversion failed");
    std::filesystem::remove(out);
}
BENCHMARK(BM_AacToWavMinute)->Unit(benchmark::kMillisecond);

void BM_RawFfmpegMinute(benchmark::State& state) {
    const std::string in = minuteOfVoice(), out = scratch("bench-aac-to-wav-raw.wav");
    for (auto _ : state)
        if (!media::baseline::decodeToMonoWav16k(in, out)) state.SkipWithError("raw conversion failed");
    std::filesystem::remove(out);
}
BENCHMARK(BM_RawFfmpegMinute)->Unit(benchmark::kMillisecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("aac_to_wav", "library / raw FFmpeg", "BM_AacToWavMinute", "BM_RawFfmpegMinute");
    benchmark::Shutdown();
    std::filesystem::remove(minuteOfVoice());
    return 0;
}
