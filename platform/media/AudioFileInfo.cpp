#include "media/AudioFileInfo.h"

#include "media/LocalMediaInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {

struct InputCloser {
    AVFormatContext* ctx = nullptr;
    ~InputCloser() {
        if (ctx) avformat_close_input(&ctx);
    }
};

// Sums the frames of a raw ADTS stream: each packet is one frame of `frame_size`
// samples (1024 for AAC) unless the demuxer gives its duration.
double countAdtsSeconds(AVFormatContext* ctx, int streamIndex, double stopAfter) {
    AVStream* st = ctx->streams[streamIndex];
    int sampleRate = st->codecpar->sample_rate;
    if (sampleRate <= 0) return -1;
    int frameSize = st->codecpar->frame_size > 0 ? st->codecpar->frame_size : 1024;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return -1;
    double seconds = 0;
    while (seconds <= stopAfter && av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == streamIndex) {
            if (pkt->duration > 0)
                seconds += double(pkt->duration) * av_q2d(st->time_base);
            else
                seconds += double(frameSize) / sampleRate;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return seconds;
}

// The most sound the file's bytes can hold, for a coding with a fixed number of bits per
// sample (PCM, A-law, ...): a header may claim hours over a second of samples (a fact
// chunk of 2^32 - 1 samples, a byte rate of 1, a data chunk longer than the file), but
// the decoder can give no more than the file's bytes. Infinite for codings whose length
// does not follow from their bytes.
double secondsTheBytesHold(AVFormatContext* ctx, int streamIndex) {
    const AVCodecParameters* par = ctx->streams[streamIndex]->codecpar;
    const int64_t bits = av_get_exact_bits_per_sample(par->codec_id);
    const int64_t channels = par->ch_layout.nb_channels;
    const int64_t size = ctx->pb ? avio_size(ctx->pb) : -1;
    if (bits <= 0 || channels <= 0 || par->sample_rate <= 0 || size < 0) return HUGE_VAL;
    // A WAV's samples are one run, read in file order from the first packet (which the
    // stream info probe has kept), so its header's chunks are not counted as sound. Other
    // containers may place their first packet anywhere: all their bytes are counted, which
    // can only err long.
    int64_t start = 0;
    const bool wav = ctx->iformat && ctx->iformat->name && std::strcmp(ctx->iformat->name, "wav") == 0;
    if (AVPacket* pkt = wav ? av_packet_alloc() : nullptr) {
        while (av_read_frame(ctx, pkt) >= 0) {
            const bool ours = pkt->stream_index == streamIndex;
            if (ours && pkt->pos > 0 && pkt->pos <= size) start = pkt->pos;
            av_packet_unref(pkt);
            if (ours) break;
        }
        av_packet_free(&pkt);
    }
    const int64_t samples = (size - start) * 8 / (bits * channels);
    return double(samples) / par->sample_rate;
}

}  // namespace

double audioFileSeconds(const std::string& filepath) { return audioFileSeconds(filepath, HUGE_VAL); }

double audioFileSeconds(const std::string& filepath, double stopAfter) {
    if (filepath.empty() || !ffmpeglib::load()) return -1;
    InputCloser in;
    if (openLocalInput(&in.ctx, filepath) < 0) return -1;
    if (avformat_find_stream_info(in.ctx, nullptr) < 0) return -1;
    int streamIndex = av_find_best_stream(in.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0) return -1;

    if (in.ctx->iformat && in.ctx->iformat->name && std::strcmp(in.ctx->iformat->name, "aac") == 0) {
        // The stream info probe has read ahead; start counting from the beginning.
        if (avformat_seek_file(in.ctx, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) < 0 &&
            av_seek_frame(in.ctx, -1, 0, AVSEEK_FLAG_BYTE) < 0)
            return -1;
        return countAdtsSeconds(in.ctx, streamIndex, stopAfter);
    }
    AVStream* st = in.ctx->streams[streamIndex];
    double seconds = -1;
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        seconds = double(st->duration) * av_q2d(st->time_base);
    else if (in.ctx->duration > 0 && in.ctx->duration != AV_NOPTS_VALUE)
        seconds = double(in.ctx->duration) / AV_TIME_BASE;
    if (seconds < 0) return -1;
    // An honest header claims no more than its bytes hold, and keeps its own length.
    return std::min(seconds, secondsTheBytesHold(in.ctx, streamIndex));
}

}  // namespace media
