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
#include "media/Microphone.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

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
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    for (auto _ : state) {
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = kRate;
        av_channel_layout_default(&c->ch_layout, 1);
        c->bit_rate = 32000;
        c->time_base = AVRational{1, kRate};
        avcodec_open2(c, codec, nullptr);
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = c->frame_size;
        frame->format = c->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        av_frame_get_buffer(frame, 0);
        AVPacket* pkt = av_packet_alloc();
        size_t bytes = 0;
        auto drain = [&] {
            while (avcodec_receive_packet(c, pkt) >= 0) {
                bytes += size_t(pkt->size);
                av_packet_unref(pkt);
            }
        };
        for (size_t at = 0; at + size_t(c->frame_size) <= samples.size(); at += size_t(c->frame_size)) {
            av_frame_make_writable(frame);
            std::copy_n(samples.data() + at, c->frame_size, reinterpret_cast<float*>(frame->data[0]));
            frame->pts = int64_t(at);
            avcodec_send_frame(c, frame);
            drain();
        }
        avcodec_send_frame(c, nullptr);
        drain();
        benchmark::DoNotOptimize(bytes);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&c);
    }
}

BENCHMARK(BM_RecorderMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAacMinute)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("voice recorder", "recorder / raw encode", "BM_RecorderMinute", "BM_RawAacMinute");
    benchmark::Shutdown();
    return 0;
}
