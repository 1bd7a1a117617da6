#pragma once
// Test audio made on the spot: a sine tone as 16-bit WAV, or encoded with FFmpeg's AAC
// encoder into raw ADTS ("adts") or an M4A container ("ipod").
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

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

inline bool writeAacFile(const std::string& path, double seconds, const char* format = "adts", int sampleRate = 16000,
                         int channels = 1) {
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, format, path.c_str()) < 0 || !oc) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVStream* st = codec ? avformat_new_stream(oc, nullptr) : nullptr;
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = st && c;
    if (ok) {
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = sampleRate;
        av_channel_layout_default(&c->ch_layout, channels);
        c->bit_rate = 32000 * channels;
        c->time_base = AVRational{1, sampleRate};
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
        if (ok) st->time_base = c->time_base;
    }
    if (ok) ok = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&]() {
        while (avcodec_receive_packet(c, pkt) >= 0) {
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(oc, pkt) < 0) ok = false;
        }
    };
    if (ok) {
        frame->nb_samples = c->frame_size;
        frame->format = c->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        frame->sample_rate = sampleRate;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    const int64_t total = int64_t(seconds * sampleRate + 0.5);
    for (int64_t pts = 0; ok && pts < total; pts += c->frame_size) {
        ok = av_frame_make_writable(frame) >= 0;
        frame->nb_samples = int(std::min<int64_t>(c->frame_size, total - pts));
        for (int ch = 0; ch < channels; ++ch) {
            auto* data = reinterpret_cast<float*>(frame->data[ch]);
            for (int i = 0; i < frame->nb_samples; ++i)
                data[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(pts + i) / sampleRate));
        }
        frame->pts = pts;
        if (avcodec_send_frame(c, frame) < 0) ok = false;
        drain();
    }
    if (ok) {
        avcodec_send_frame(c, nullptr);
        drain();
        ok = av_write_trailer(oc) >= 0;
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

}  // namespace vs
