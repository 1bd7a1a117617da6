/*
 * Encodes a generated 440 Hz sine at amplitude 0.3 with FFmpeg's AAC encoder. It sets up the
 * container and encoder, writes the header, then feeds planar float frames of the encoder's frame
 * size and drains packets after each one. It ends by flushing the encoder and writing the trailer.
 * Any failing step sets ok to false and skips the steps after it, while the cleanup at the end
 * always runs.
 */
#include "ToneFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

bool writeAacToneFile(const std::string& path, double seconds, const char* format, int sampleRate, int channels) {
    if (!ffmpeglib::load()) return false;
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
        // Containers with this flag want the codec headers in their own header, so the encoder is
        // told to put them in extradata rather than in the stream.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
        if (ok) st->time_base = c->time_base;
    }
    if (ok) ok = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // Writes every packet the encoder has ready. Its timestamps are rescaled from the encoder's
    // 1/sampleRate time base to the stream's, which the muxer may have changed in
    // avformat_write_header.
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
    // The sample count is rounded. For example, 1.0 s at 16000 Hz gives 16000 samples; with an
    // encoder frame size of 1024, that is fifteen full frames and a last one of 640.
    const int64_t total = int64_t(seconds * sampleRate + 0.5);
    for (int64_t pts = 0; ok && pts < total; pts += c->frame_size) {
        ok = av_frame_make_writable(frame) >= 0;
        frame->nb_samples = int(std::min<int64_t>(c->frame_size, total - pts));
        for (int ch = 0; ch < channels; ++ch) {
            auto* data = reinterpret_cast<float*>(frame->data[ch]);
            // The phase comes from the absolute sample index pts + i, so the wave stays continuous
            // across frame boundaries.
            for (int i = 0; i < frame->nb_samples; ++i)
                data[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(pts + i) / sampleRate));
        }
        frame->pts = pts;
        if (avcodec_send_frame(c, frame) < 0) ok = false;
        drain();
    }
    if (ok) {
        // A null frame puts the encoder into flush mode, and the drain then writes the packets it
        // still held before the trailer.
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

}  // namespace media
