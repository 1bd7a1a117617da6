// A second of camera frames (1920 × 1080, the stand-in camera's picture) written by the
// capture writer as the camera page records them (1632 × 1632 aspect fill, 7.9 Mb/s,
// H.264 Baseline into MPEG-4), beside a plain libswscale + libx264 encode of the same
// frames with the same settings into memory. The writer must keep up with 30 frames a
// second; the ratio is what it costs on top of the codec.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "media/AssetWriter.h"
#include "media/CameraSource.h"
#include "media/CodecBaselines.h"


namespace {

constexpr int kFrames = 30;
constexpr int kSourceW = 1920, kSourceH = 1080, kSide = 1632;
constexpr int64_t kBitRate = 7912128;

const std::vector<std::vector<uint8_t>>& frames() {
    // A few distinct pictures, cycled: enough that no two neighbours are the same.
    static std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> out;
        auto source = media::makeCameraSource("Back Camera", kSourceW, kSourceH);
        for (int i = 0; i < 6; ++i) out.push_back(source->frame(i));
        return out;
    }();
    return all;
}

std::string scratchFile() {
    return (std::filesystem::temp_directory_path() / "bench-capture-writer.mp4").string();
}

void BM_CaptureWriterSecond(benchmark::State& state) {
    media::baseline::quietCodecLogs();
    const auto& pictures = frames();
    media::VideoSettings settings;
    settings.width = settings.height = kSide;
    settings.scalingMode = media::kVideoScalingModeResizeAspectFill;
    settings.averageBitRate = kBitRate;
    settings.expectedSourceFrameRate = 15;
    settings.maxKeyFrameInterval = 30;
    settings.profileLevel = media::kVideoProfileLevelH264BaselineAutoLevel;
    for (auto _ : state) {
        std::filesystem::remove(scratchFile());
        auto writer = media::AssetWriter::make(scratchFile(), media::kFileTypeMPEG4);
        auto input = media::AssetWriterInput::makeVideo(settings);
        input->setExpectsMediaDataInRealTime(true);
        writer->addInput(input);
        writer->startWriting();
        writer->startSessionAtSourceTime({0, 30});
        for (int i = 0; i < kFrames; ++i)
            input->appendSampleBuffer(media::SampleBuffer::makeVideo(kSourceW, kSourceH, pictures[size_t(i) % pictures.size()],
                                                                     kSourceW * 4, {i, 30}));
        bool done = false;
        writer->finishWriting([&] { done = true; });
        while (!done) std::this_thread::yield();
        if (writer->status() != media::AssetWriterStatus::Completed) state.SkipWithError("the writer failed");
    }
    std::filesystem::remove(scratchFile());
}

void BM_RawX264Second(benchmark::State& state) {
    media::baseline::quietCodecLogs();
    const auto& pictures = frames();
    for (auto _ : state) {
        benchmark::DoNotOptimize(media::baseline::encodeX264Square(pictures, kFrames, kSourceW, kSourceH, kSide, kBitRate));
    }
}

BENCHMARK(BM_CaptureWriterSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawX264Second)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("capture writer", "writer / raw x264", "BM_CaptureWriterSecond", "BM_RawX264Second");
    if (double ns = reporter.nanos("BM_CaptureWriterSecond"); ns > 0)
        std::printf("%-24s frames per second = %.1f (the camera gives 30)\n", "capture writer", kFrames / (ns / 1e9));
    benchmark::Shutdown();
    return 0;
}
