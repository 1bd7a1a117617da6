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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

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
    av_log_set_level(AV_LOG_ERROR);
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
    av_log_set_level(AV_LOG_ERROR);
    const auto& pictures = frames();
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->width = c->height = kSide;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = {1, 600};
        c->framerate = {15, 1};
        c->bit_rate = kBitRate;
        c->gop_size = 30;
        c->max_b_frames = 0;
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        av_opt_set(c->priv_data, "profile", "baseline", 0);
        av_opt_set(c->priv_data, "x264-params", "force-cfr=0", 0);
        avcodec_open2(c, codec, nullptr);
        int cropW = kSourceH, x0 = (kSourceW - cropW) / 2;
        SwsContext* sws = sws_getContext(cropW, kSourceH, AV_PIX_FMT_BGRA, kSide, kSide, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
        AVFrame* f = av_frame_alloc();
        AVPacket* p = av_packet_alloc();
        size_t bytes = 0;
        for (int i = 0; i <= kFrames; ++i) {
            if (i < kFrames) {
                av_frame_unref(f);
                f->format = c->pix_fmt;
                f->width = f->height = kSide;
                av_frame_get_buffer(f, 0);
                const uint8_t* src[4] = {pictures[size_t(i) % pictures.size()].data() + size_t(x0) * 4};
                int stride[4] = {kSourceW * 4};
                sws_scale(sws, src, stride, 0, kSourceH, f->data, f->linesize);
                f->pts = i * 20;
            }
            avcodec_send_frame(c, i < kFrames ? f : nullptr);
            while (avcodec_receive_packet(c, p) == 0) {
                bytes += size_t(p->size);
                av_packet_unref(p);
            }
        }
        benchmark::DoNotOptimize(bytes);
        av_packet_free(&p);
        av_frame_free(&f);
        sws_freeContext(sws);
        avcodec_free_context(&c);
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
