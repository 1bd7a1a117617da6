/*
 * Decodes video frames with FFmpeg and turns the chosen one into an opaque BGRA picture, rotated
 * by the track's display matrix when asked. stillFrameOfVideo opens the file, seeks back to a key
 * frame at or before the target and decodes forward on every call. VideoFrameReader keeps that
 * pipeline open in Impl between calls, so a later target only decodes onward. Both pick the last
 * frame not past the target, then pass it through toBgra and rotate. The small wrapper structs
 * free their FFmpeg objects on every early return.
 */
#include "media/VideoStillFrame.h"

#include "media/LocalMediaInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {

struct Input {
    AVFormatContext* ctx = nullptr;
    ~Input() {
        if (ctx) avformat_close_input(&ctx);
    }
};
struct Codec {
    AVCodecContext* ctx = nullptr;
    ~Codec() { avcodec_free_context(&ctx); }
};
struct Frame {
    AVFrame* f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

// Quarter turns clockwise that the track's display matrix asks for.
int quarterTurns(const AVStream* st) {
    // Side data is read only when built against a libavformat major version below 61. Otherwise no
    // matrix is found and the picture keeps its stored orientation.
    const uint8_t* side = nullptr;
#if LIBAVFORMAT_VERSION_MAJOR < 61
    side = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
#endif
    if (!side) return 0;
    // av_display_rotation_get gives the counter-clockwise angle.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(side));
    if (std::isnan(angle)) return 0;
    // For example, a 90° counter-clockwise matrix gives angle -90, and lround(-1) % 4 = -1; adding
    // 4 gives 3 clockwise quarter turns.
    int turns = static_cast<int>(std::lround(angle / 90.0)) % 4;
    if (turns < 0) turns += 4;
    return turns;
}

StillFrame toBgra(const AVFrame* frame) {
    StillFrame out;
    out.width = frame->width;
    out.height = frame->height;
    // Rows have no padding: each destination row is exactly width × 4 bytes, matching dstStride
    // below.
    out.bgra.resize(static_cast<size_t>(out.width) * out.height * 4);
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    // A source pixel format that swscale cannot convert gives an empty picture, which both callers
    // treat as failure.
    if (!sws) return {};
    uint8_t* dst[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {out.width * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    // Alpha is forced to 255, so the picture is opaque whatever the conversion left in the fourth
    // byte.
    for (size_t i = 3; i < out.bgra.size(); i += 4) out.bgra[i] = 255;
    return out;
}

StillFrame rotate(const StillFrame& in, int turns) {
    if (turns == 0) return in;
    StillFrame out;
    // Odd turns swap the width and height.
    const bool swap = turns % 2 == 1;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.bgra.resize(in.bgra.size());
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            int nx = x, ny = y;
            switch (turns) {
            // Case 1 is a clockwise quarter turn. In a 4×2 input, pixel (0,0) lands at (1,0) of
            // the 2×4 output, its top-right corner.
            case 1: nx = in.height - 1 - y; ny = x; break;
            case 2: nx = in.width - 1 - x; ny = in.height - 1 - y; break;
            case 3: nx = y; ny = in.width - 1 - x; break;
            }
            std::memcpy(&out.bgra[(static_cast<size_t>(ny) * out.width + nx) * 4],
                        &in.bgra[(static_cast<size_t>(y) * in.width + x) * 4], 4);
        }
    }
    return out;
}

}  // namespace

std::optional<StillFrame> stillFrameOfVideo(const std::string& path, double seconds, bool applyTransform) {
    if (!ffmpeglib::load()) return std::nullopt;
    Input input;
    if (openLocalInput(&input.ctx, path) < 0) return std::nullopt;
    if (avformat_find_stream_info(input.ctx, nullptr) < 0) return std::nullopt;
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return std::nullopt;
    AVStream* st = input.ctx->streams[index];
    Codec codec;
    codec.ctx = avcodec_alloc_context3(decoder);
    if (!codec.ctx || avcodec_parameters_to_context(codec.ctx, st->codecpar) < 0) return std::nullopt;
    if (avcodec_open2(codec.ctx, decoder, nullptr) < 0) return std::nullopt;

    const double tb = av_q2d(st->time_base);
    if (tb <= 0) return std::nullopt;
    // For example, 1.5 s with time base 1/1000 and start 0 gives target 1500; negative seconds
    // count as 0.
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    const int64_t target = start + static_cast<int64_t>(std::llround(std::max(0.0, seconds) / tb));
    // A backward seek lands on a key frame at or before the target, so decoding forward reaches
    // the frame shown there. The flush drops anything the decoder held from before the seek.
    av_seek_frame(input.ctx, index, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec.ctx);

    Packet packet;
    Frame frame;
    Frame kept;  // the last frame at or before the target
    bool haveKept = false;
    bool draining = false;
    while (true) {
        if (!draining) {
            const int r = av_read_frame(input.ctx, packet.p);
            // At the end of the input, a null packet starts draining so the decoder gives out the
            // frames it still buffers.
            if (r < 0) {
                draining = true;
                avcodec_send_packet(codec.ctx, nullptr);
            } else {
                if (packet.p->stream_index == index) avcodec_send_packet(codec.ctx, packet.p);
                av_packet_unref(packet.p);
            }
        }
        bool past = false;
        int r;
        while ((r = avcodec_receive_frame(codec.ctx, frame.f)) == 0) {
            const int64_t pts = frame.f->best_effort_timestamp;
            // A frame past the target ends the search only once one has been kept. The first
            // decoded frame is therefore always kept, which answers a target before the first
            // frame.
            if (pts != AV_NOPTS_VALUE && pts > target && haveKept) {
                past = true;
                av_frame_unref(frame.f);
                break;
            }
            av_frame_unref(kept.f);
            av_frame_move_ref(kept.f, frame.f);
            haveKept = true;
            // An exact match ends the search, since no later frame can be closer.
            if (pts != AV_NOPTS_VALUE && pts == target) {
                past = true;
                break;
            }
        }
        if (past || (draining && r == AVERROR_EOF)) break;
        // Any other error while draining also ends the loop, with whatever frame was kept.
        if (draining && r != AVERROR(EAGAIN) && r != 0) break;
    }
    if (!haveKept || kept.f->width <= 0 || kept.f->height <= 0) return std::nullopt;
    StillFrame out = toBgra(kept.f);
    if (out.bgra.empty()) return std::nullopt;
    return applyTransform ? rotate(out, quarterTurns(st)) : out;
}

struct VideoFrameReader::Impl {
    // A container still arriving: its I/O is owned here and `input` stays empty.
    std::unique_ptr<SourceFormat> source;
    // Set when a read ran into bytes that have not arrived; the next frameAt then discards the
    // current frame and seeks again.
    bool stalled = false;
    Input input;
    Codec codec;
    int index = -1;
    AVStream* st = nullptr;
    // tb is seconds per stream tick; start is the stream's first timestamp, or 0 when unknown.
    double tb = 0;
    int64_t start = 0;
    int turns = 0;
    Packet packet;
    // current is the frame shown at the last target. pending is the next decoded frame, held back
    // because it is past that target and a later call may need it.
    Frame current, pending;
    bool haveCurrent = false, havePending = false, eof = false;

    static int64_t ptsOf(const AVFrame* f) {
        return f->best_effort_timestamp == AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    }

    // Frames already decoded or kept belong to the old position, so everything is cleared along
    // with the seek.
    void seek(int64_t target) {
        av_seek_frame(input.ctx, index, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.ctx);
        av_frame_unref(current.f);
        av_frame_unref(pending.f);
        haveCurrent = havePending = eof = false;
    }

    // The next decoded frame into `out`; false at the end or on an error.
    bool next(AVFrame* out) {
        while (true) {
            // The decoder is asked first, and a packet is read only when it answers EAGAIN (needs
            // more input).
            int r = avcodec_receive_frame(codec.ctx, out);
            if (r == 0) return true;
            if (r != AVERROR(EAGAIN)) return false;  // drained, or broken
            if (eof) return false;
            r = av_read_frame(input.ctx, packet.p);
            if (r < 0 && source && input.ctx->pb &&
                (r == AVERROR(EAGAIN) || input.ctx->pb->error == AVERROR(EAGAIN))) {
                // The bytes are not there yet: not the end. The next call starts again
                // from the key frame once more has arrived.
                input.ctx->pb->error = 0;
                // Both flags are cleared so the next av_read_frame tries the I/O again rather than
                // staying at the end.
                input.ctx->pb->eof_reached = 0;
                stalled = true;
                return false;
            }
            // This is the real end or an error. The null packet flushes the decoder, and eof stops
            // further reads, so the loop returns false once the decoder is empty.
            if (r < 0) {
                eof = true;
                avcodec_send_packet(codec.ctx, nullptr);
                continue;
            }
            if (packet.p->stream_index == index) avcodec_send_packet(codec.ctx, packet.p);
            av_packet_unref(packet.p);
        }
    }
};

VideoFrameReader::VideoFrameReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoFrameReader::~VideoFrameReader() = default;

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(const std::string& path, bool applyTransform) {
    if (!ffmpeglib::load()) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (openLocalInput(&impl->input.ctx, path) < 0) return nullptr;
    if (avformat_find_stream_info(impl->input.ctx, nullptr) < 0) return nullptr;
    return finishOpen(std::move(impl), applyTransform);
}

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(std::shared_ptr<MediaByteSource> source, bool applyTransform) {
    // Its frame and packet are FFmpeg's own, made with it.
    if (!ffmpeglib::load()) return nullptr;
    auto impl = std::make_unique<Impl>();
    // `impl` frees whatever is already set up on every null return below.
    impl->source = SourceFormat::open(std::move(source), false);
    if (!impl->source) return nullptr;
    // `input` closes the container; the source's I/O outlives it (declared first).
    impl->input.ctx = impl->source->context();
    *impl->source->contextSlot() = nullptr;
    auto reader = finishOpen(std::move(impl), applyTransform);
    return reader;
}

// Picks the best video stream that has a decoder and opens it, then records the time base, start
// and rotation for frameAt. Any failure returns null, and Impl's members free what was made.
std::unique_ptr<VideoFrameReader> VideoFrameReader::finishOpen(std::unique_ptr<Impl> impl, bool applyTransform) {
    const AVCodec* decoder = nullptr;
    impl->index = av_find_best_stream(impl->input.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (impl->index < 0 || !decoder) return nullptr;
    impl->st = impl->input.ctx->streams[impl->index];
    impl->codec.ctx = avcodec_alloc_context3(decoder);
    if (!impl->codec.ctx || avcodec_parameters_to_context(impl->codec.ctx, impl->st->codecpar) < 0) return nullptr;
    if (avcodec_open2(impl->codec.ctx, decoder, nullptr) < 0) return nullptr;
    impl->tb = av_q2d(impl->st->time_base);
    if (impl->tb <= 0) return nullptr;
    impl->start = impl->st->start_time == AV_NOPTS_VALUE ? 0 : impl->st->start_time;
    impl->turns = applyTransform ? quarterTurns(impl->st) : 0;
    return std::unique_ptr<VideoFrameReader>(new VideoFrameReader(std::move(impl)));
}

std::optional<StillFrame> VideoFrameReader::frameAt(double seconds) {
    Impl& d = *impl_;
    const int64_t target = d.start + static_cast<int64_t>(std::llround(std::max(0.0, seconds) / d.tb));
    // This is two seconds in stream ticks, for example 180000 with time base 1/90000. A target
    // further ahead than this seeks instead of decoding every frame in between.
    const int64_t farAhead = static_cast<int64_t>(2.0 / d.tb);
    // After a stall, clearing haveCurrent makes the check below seek from a key frame again.
    if (d.stalled) {
        d.stalled = false;
        d.haveCurrent = false;
    }
    // Decoder state is reused only for a target at or after the current frame and within farAhead.
    // With base 1/1000 and current at 1000, target 1500 decodes onward, while 900 seeks.
    if (!d.haveCurrent || target < Impl::ptsOf(d.current.f) || target - Impl::ptsOf(d.current.f) > farAhead) d.seek(target);
    while (true) {
        // A pending frame becomes current unless it is past the target. After a seek, the first
        // frame always becomes current, which answers a target before the first frame.
        if (d.havePending) {
            if (d.haveCurrent && Impl::ptsOf(d.pending.f) > target) break;
            av_frame_unref(d.current.f);
            av_frame_move_ref(d.current.f, d.pending.f);
            d.haveCurrent = true;
            d.havePending = false;
            continue;
        }
        // At the end of the file, on a stall or on an error, current is used as it is.
        if (!d.next(d.pending.f)) break;
        d.havePending = true;
    }
    if (!d.haveCurrent || d.current.f->width <= 0 || d.current.f->height <= 0) return std::nullopt;
    StillFrame out = toBgra(d.current.f);
    if (out.bgra.empty()) return std::nullopt;
    return d.turns ? rotate(out, d.turns) : out;
}

}  // namespace media
