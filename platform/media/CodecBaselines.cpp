/*
 * Runs three bare FFmpeg pipelines: AAC mono encoding, audio decoding resampled to 16 kHz mono
 * 16-bit in a file, and square H.264 encoding. Each opens its own contexts, feeds its input,
 * drains the output after every send, sends a null to flush and frees everything before returning.
 * Each begins with ffmpeglib::load() and returns 0 or false when the libraries are absent. The
 * FFmpeg names resolve through the pointers set up by FfmpegFunctions.h.
 */
#include "CodecBaselines.h"
#include "media/LocalMediaInput.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/FfmpegFunctions.h"

namespace media::baseline {

void quietCodecLogs() {
    // The level is set only after a successful load, because the call goes through a looked-up
    // pointer.
    if (ffmpeglib::load()) av_log_set_level(AV_LOG_ERROR);
}

size_t encodeAacMono(const std::vector<float>& samples, int sampleRate) {
    if (!ffmpeglib::load()) return 0;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = 32000;
    c->time_base = AVRational{1, sampleRate};
    avcodec_open2(c, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    // avcodec_open2 sets frame_size, and every frame sent holds exactly that many samples.
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    size_t bytes = 0;
    // Packet sizes are only summed, then each packet is released so pkt can be reused.
    auto drain = [&] {
        while (avcodec_receive_packet(c, pkt) >= 0) {
            bytes += size_t(pkt->size);
            av_packet_unref(pkt);
        }
    };
    // Only whole frames are sent. With a frame size of 1024, 48000 samples make 46 frames, and the
    // last 896 samples are not encoded.
    for (size_t at = 0; at + size_t(c->frame_size) <= samples.size(); at += size_t(c->frame_size)) {
        // The encoder may still reference the previous buffer, so the frame is made writable
        // before it is overwritten.
        av_frame_make_writable(frame);
        // For FLTP mono, data[0] is the single channel plane.
        std::copy_n(samples.data() + at, c->frame_size, reinterpret_cast<float*>(frame->data[0]));
        // pts counts samples, which matches the time_base of 1/sampleRate.
        frame->pts = int64_t(at);
        avcodec_send_frame(c, frame);
        drain();
    }
    // The null frame puts the encoder into draining, and the drain that follows collects the
    // delayed packets.
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return bytes;
}

bool decodeToMonoWav16k(const std::string& in, const std::string& out) {
    if (!ffmpeglib::load()) return false;
    AVFormatContext* fmt = nullptr;
    if (openLocalInput(&fmt, in) < 0) return false;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    // The best audio stream's index is chosen, and its decoder is written into `codec`.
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
            // The resampler is built from the first decoded frame, because the source layout,
            // format and rate are known only then.
            if (!swr) {
                swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, 16000, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                swr_init(swr);
            }
            // This is the most output samples this input can yield, counting samples the resampler
            // still holds.
            int room = swr_get_out_samples(swr, frame->nb_samples);
            buffer.resize(size_t(room));
            auto* dst = reinterpret_cast<uint8_t*>(buffer.data());
            int got = swr_convert(swr, &dst, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            // Each mono S16 sample is 2 bytes, so `got` samples take got*2 bytes.
            if (got > 0) std::fwrite(buffer.data(), 2, size_t(got), f);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        // Packets from other streams are skipped, and every packet is unreferenced either way.
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) drain();
        av_packet_unref(pkt);
    }
    // The null packet starts draining, so the decoder's last frames come out of the final drain.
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

size_t encodeX264Square(const std::vector<std::vector<uint8_t>>& pictures, int frames, int srcW, int srcH, int side,
                        int64_t bitRate) {
    if (!ffmpeglib::load()) return 0;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = c->height = side;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, 600};
    c->framerate = {15, 1};
    c->bit_rate = bitRate;
    c->gop_size = 30;
    c->max_b_frames = 0;
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "profile", "baseline", 0);
    av_opt_set(c->priv_data, "x264-params", "force-cfr=0", 0);
    avcodec_open2(c, codec, nullptr);
    // The crop is a square of side srcH, centred. For 1280x720, cropW is 720 and x0 is 280.
    int cropW = srcH, x0 = (srcW - cropW) / 2;
    SwsContext* sws = sws_getContext(cropW, srcH, AV_PIX_FMT_BGRA, side, side, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    size_t bytes = 0;
    // The loop runs frames+1 times, and the extra pass sends null to flush the encoder.
    for (int i = 0; i <= frames; ++i) {
        if (i < frames) {
            av_frame_unref(f);
            f->format = c->pix_fmt;
            f->width = f->height = side;
            av_frame_get_buffer(f, 0);
            // The start pointer skips x0 pixels of 4 bytes, and the full srcW*4 stride steps over
            // the sides of each row. The pictures are reused in turn through i % size.
            const uint8_t* src[4] = {pictures[size_t(i) % pictures.size()].data() + size_t(x0) * 4};
            int stride[4] = {srcW * 4};
            sws_scale(sws, src, stride, 0, srcH, f->data, f->linesize);
            // One step is 20 ticks of 1/600 s.
            f->pts = i * 20;
        }
        avcodec_send_frame(c, i < frames ? f : nullptr);
        while (avcodec_receive_packet(c, p) == 0) {
            bytes += size_t(p->size);
            av_packet_unref(p);
        }
    }
    av_packet_free(&p);
    av_frame_free(&f);
    sws_freeContext(sws);
    avcodec_free_context(&c);
    return bytes;
}

}  // namespace media::baseline
