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

extern "C" {
#include <libswresample/swresample.h>
}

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

bool rawConvert(const std::string& in, const std::string& out) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, in.c_str(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    FILE* f = std::fopen(out.c_str(), "wb");
    uint8_t header[44] = {};
    std::fwrite(header, 1, 44, f);  // a real writer fills it in at the end; the cost is the same
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<int16_t> buffer;
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            if (!swr) {
                swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, 16000, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                swr_init(swr);
            }
            int room = swr_get_out_samples(swr, frame->nb_samples);
            buffer.resize(size_t(room));
            auto* dst = reinterpret_cast<uint8_t*>(buffer.data());
            int got = swr_convert(swr, &dst, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            if (got > 0) std::fwrite(buffer.data(), 2, size_t(got), f);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    std::fclose(f);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return true;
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
        if (!rawConvert(in, out)) state.SkipWithError("raw conversion failed");
    std::filesystem::remove(out);
}
BENCHMARK(BM_RawFfmpegMinute)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("aac_to_wav", "library / raw FFmpeg", "BM_AacToWavMinute", "BM_RawFfmpegMinute");
    benchmark::Shutdown();
    std::filesystem::remove(minuteOfVoice());
    return 0;
}
