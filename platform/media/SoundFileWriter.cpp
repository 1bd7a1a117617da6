/*
 * Encodes mono float samples into an MP3 or AAC (.m4a, through the "ipod" muxer) file chosen by
 * the path's extension, using ffmpeg loaded at run time. Resources owns every ffmpeg object, so
 * each early return frees what was made so far. The steps run in a fixed order: pick the codec,
 * load the library, open the encoder, write the header, feed frames, flush, write the trailer.
 * drain() moves each encoded packet into the container as soon as the encoder gives one.
 */
#include "media/SoundFileWriter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {

struct Resources {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;
    ~Resources() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // pb is closed only after avio_open succeeded; the other free calls accept pointers
            // still null.
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

bool fail(std::string* error, const std::string& what) {
    // Returns false so a caller can report and fail in one `return fail(...)`.
    if (error) *error = what;
    return false;
}

bool drain(Resources& r, AVStream* stream) {
    while (true) {
        int rc = avcodec_receive_packet(r.codec, r.packet);
        // EAGAIN (the encoder wants more input) and EOF (fully flushed) both end the drain as
        // success.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        // Timestamps move from the codec's time base to the stream's before the interleaved write.
        av_packet_rescale_ts(r.packet, r.codec->time_base, stream->time_base);
        r.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(r.format, r.packet) < 0) return false;
    }
}

}  // namespace

bool writeSoundFile(const std::string& path, const std::vector<float>& samples, int sampleRate, std::string* error) {
    const auto dot = path.rfind('.');
    // Matching is exact and case-sensitive, so "MP3" is rejected; a path without a dot gives an
    // empty extension.
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    AVCodecID codecId;
    const char* muxer;
    if (ext == "mp3") {
        codecId = AV_CODEC_ID_MP3;
        muxer = "mp3";
    } else if (ext == "m4a") {
        codecId = AV_CODEC_ID_AAC;
        muxer = "ipod";
    } else {
        return fail(error, "unknown sound format: " + ext);
    }
    // The library is loaded only once the extension is accepted.
    if (!ffmpeglib::load()) return fail(error, ffmpeglib::loadError());
    const AVCodec* encoder = avcodec_find_encoder(codecId);
    if (!encoder) return fail(error, "no encoder for " + ext);

    Resources r;
    if (avformat_alloc_output_context2(&r.format, nullptr, muxer, path.c_str()) < 0 || !r.format)
        return fail(error, "cannot make the container");
    AVStream* stream = avformat_new_stream(r.format, nullptr);
    r.codec = avcodec_alloc_context3(encoder);
    if (!stream || !r.codec) return fail(error, "out of memory");
    r.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    r.codec->sample_rate = sampleRate;
    r.codec->bit_rate = 64000;
    av_channel_layout_default(&r.codec->ch_layout, 1);
    // A 1/sampleRate time base makes each pts a count of samples.
    r.codec->time_base = AVRational{1, sampleRate};
    // Containers that keep codec headers globally need the encoder to put its header in extradata.
    if (r.format->oformat->flags & AVFMT_GLOBALHEADER) r.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(r.codec, encoder, nullptr) < 0) return fail(error, "cannot open the encoder");
    // Copied after opening so the stream gets what the encoder set up.
    if (avcodec_parameters_from_context(stream->codecpar, r.codec) < 0) return fail(error, "bad parameters");
    stream->time_base = r.codec->time_base;
    if (avio_open(&r.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail(error, "cannot write " + path);
    r.opened = true;
    if (avformat_write_header(r.format, nullptr) < 0) return fail(error, "cannot write the header");

    r.frame = av_frame_alloc();
    r.packet = av_packet_alloc();
    if (!r.frame || !r.packet) return fail(error, "out of memory");
    // When the encoder reports no fixed frame size, frames of 1152 samples are used.
    const int frameSize = r.codec->frame_size > 0 ? r.codec->frame_size : 1152;
    int64_t pts = 0;
    // For 2500 samples and 1024-sample frames, frames start at 0, 1024 and 2048 with those pts;
    // the last copies 452 samples and pads 572 with zeros.
    for (size_t at = 0; at < samples.size(); at += static_cast<size_t>(frameSize)) {
        av_frame_unref(r.frame);
        r.frame->nb_samples = frameSize;
        r.frame->format = r.codec->sample_fmt;
        r.frame->sample_rate = sampleRate;
        av_channel_layout_copy(&r.frame->ch_layout, &r.codec->ch_layout);
        if (av_frame_get_buffer(r.frame, 0) < 0) return fail(error, "out of memory");
        // Mono planar float, so data[0] holds every sample of the frame.
        auto* out = reinterpret_cast<float*>(r.frame->data[0]);
        const size_t n = std::min<size_t>(frameSize, samples.size() - at);
        std::memcpy(out, samples.data() + at, n * sizeof(float));
        std::fill(out + n, out + frameSize, 0.0f);  // the last frame padded with silence
        r.frame->pts = pts;
        pts += frameSize;
        if (avcodec_send_frame(r.codec, r.frame) < 0 || !drain(r, stream)) return fail(error, "encoding failed");
    }
    // A null frame flushes the encoder, and drain() then collects the remaining packets until EOF.
    if (avcodec_send_frame(r.codec, nullptr) < 0 || !drain(r, stream)) return fail(error, "encoding failed");
    if (av_write_trailer(r.format) < 0) return fail(error, "cannot finish " + path);
    return true;
}

}  // namespace media
