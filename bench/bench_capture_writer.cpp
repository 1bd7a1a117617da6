// A second of camera frames (1920 × 1080, the stand-in camera's picture) written by the
// capture writer as the camera page records them (1632 × 1632 aspect fill, 7.9 Mb/s,
// H.264 Baseline into MPEG-4), beside a plain libswscale + libx264 encode of the same
// frames with the same settings into memory. The writer must keep up with 30 frames a
// second; the ratio is what it costs on top of the codec.
//
// Then the whole capture pipeline on the real clock, as the camera page runs it: the
// camera making its 1920 × 1080 test pattern, the microphone, the page's coordinator and
// the writer, recording for three seconds. It reports the frames per second that reach
// the file over the take (what a person sees played back), beside what the bare encode
// of the same frames manages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "DVCaptureSessionAssetWriterCoordinator.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/UrlAsset.h"
#include "media/AssetWriter.h"
#include "media/CameraSource.h"
#include "media/CodecBaselines.h"
#include "foundation/ProgramEnd.h"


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

class TakeEvents : public DVCaptureSessionCoordinatorDelegate {
public:
    void coordinatorDidFinishRecordingToOutputFileURLError(DVCaptureSessionCoordinator&, const std::string&,
                                                           const media::Error& e) override {
        failed = bool(e);
        finished = true;
    }
    void coordinatorDidBeginRecording(DVCaptureSessionCoordinator&) override { began = true; }
    bool began = false, finished = false, failed = false;
};

double gPipelineFps = 0;

// Frames in the file per second of its picture; a three-second take per iteration.
void BM_CapturePipelineTake(benchmark::State& state) {
    media::baseline::quietCodecLogs();
    auto& loop = fnd::RunLoop::main();
    double frames = 0, seconds = 0;
    for (auto _ : state) {
        std::filesystem::remove(scratchFile());
        auto events = std::make_shared<TakeEvents>();
        auto c = DVCaptureSessionAssetWriterCoordinator::make();
        c->setDelegateCallbackQueue(events, std::shared_ptr<fnd::DispatchQueue>(std::shared_ptr<void>(), &fnd::mainQueue()));
        c->startRunning();
        double opened = fnd::Clock::monotonic();
        loop.runUntil([&] { return fnd::Clock::monotonic() - opened >= 0.5; }, 5);
        c->startRecordingToOutputFileURL(scratchFile());
        loop.runUntil([&] { return events->began; }, 10);
        double began = fnd::Clock::monotonic();
        loop.runUntil([&] { return fnd::Clock::monotonic() - began >= 3; }, 10);
        c->stopRecording();
        loop.runUntil([&] { return events->finished; }, 30);
        c->stopRunning();
        if (events->failed) {
            state.SkipWithError("the recording failed");
            break;
        }
        state.PauseTiming();
        auto probe = [](const std::string& entry) {
            std::string command = "ffprobe -v error -select_streams v -show_entries stream=" + entry +
                                  " -of csv=p=0 '" + scratchFile() + "'";
            FILE* pipe = popen(command.c_str(), "r");
            double value = 0;
            if (pipe) {
                if (std::fscanf(pipe, "%lf", &value) != 1) value = 0;
                pclose(pipe);
            }
            return value;
        };
        frames += probe("nb_frames");
        seconds += probe("duration");
        state.ResumeTiming();
    }
    state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
    gPipelineFps = seconds > 0 ? frames / seconds : 0;
    std::filesystem::remove(scratchFile());
}

BENCHMARK(BM_CaptureWriterSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapturePipelineTake)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawX264Second)->Unit(benchmark::kMillisecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("capture writer", "writer / raw x264", "BM_CaptureWriterSecond", "BM_RawX264Second");
    if (double ns = reporter.nanos("BM_CaptureWriterSecond"); ns > 0)
        std::printf("%-24s frames per second = %.1f (the camera gives 30)\n", "capture writer", kFrames / (ns / 1e9));
    if (double ns = reporter.nanos("BM_RawX264Second"); ns > 0)
        std::printf("%-24s frames per second = %.1f; capture pipeline on the real clock = %.1f (ratio %.2f)\n",
                    "bare x264 encode", kFrames / (ns / 1e9), gPipelineFps, gPipelineFps / (kFrames / (ns / 1e9)));
    benchmark::Shutdown();
    return 0;
}
