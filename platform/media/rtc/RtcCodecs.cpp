/*
 * Wraps libavcodec for the call: a VP8 encoder and decoder for BGRA pictures, and an Opus encoder
 * and decoder for 48 kHz mono floats. Each make loads FFmpeg through ffmpeglib::load, finds the
 * codec, configures and opens it, and allocates a frame and a packet that every call then reuses.
 * Any failure returns null, and the unique_ptr deleters free whatever was already allocated.
 * encode and decode each hand one input to the codec and then collect everything it has ready,
 * under a send-then-receive loop.
 */
#include "media/rtc/RtcCodecs.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {

// The libav free functions take a pointer to the pointer. Each deleter passes the address of its
// own copy, so the deleters fit std::unique_ptr.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// Every packet the encoder has ready, joined (the real-time settings give one per input).
std::string drain(AVCodecContext* c, AVPacket* pkt, bool* key) {
    std::string out;
    // The loop stops on the first nonzero return, meaning the encoder needs more input or is
    // finished. *key is only ever set to true here, so the caller must clear it beforehand.
    while (avcodec_receive_packet(c, pkt) == 0) {
        out.append(reinterpret_cast<const char*>(pkt->data), size_t(pkt->size));
        if (key && (pkt->flags & AV_PKT_FLAG_KEY)) *key = true;
        av_packet_unref(pkt);
    }
    return out;
}

}  // namespace

// ---- video encoder

struct RtcVideoEncoder::Impl {
    CodecPtr codec;
    FramePtr frame;
    PacketPtr packet;
    SwsPtr sws;
    int width = 0, height = 0;
};

std::unique_ptr<RtcVideoEncoder> RtcVideoEncoder::make(int width, int height, int fps) {
    // YUV420P stores chroma at half width and height, so odd sizes are refused: 641×480 gives null
    // before any codec work.
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || fps <= 0 || !ffmpeglib::load()) return nullptr;
    const AVCodec* codec = avcodec_find_encoder_by_name("libvpx");
    if (!codec) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = impl->codec.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // A time base of 1/fps lets the caller's frame index serve directly as the pts.
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->bit_rate = 400000;
    // At 30 fps the keyframe interval is at most 300 pictures. Keyframes wanted sooner come from
    // the caller's keyframe flag.
    c->gop_size = fps * 10;
    c->thread_count = 1;
    av_opt_set(c->priv_data, "deadline", "realtime", 0);
    av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
    // With no lag frames, each input yields its packet at once instead of after later pictures.
    av_opt_set_int(c->priv_data, "lag-in-frames", 0, 0);
    av_opt_set(c->priv_data, "error-resilient", "default", 0);
    if (avcodec_open2(c, codec, nullptr) < 0) return nullptr;
    impl->frame.reset(av_frame_alloc());
    impl->frame->format = AV_PIX_FMT_YUV420P;
    impl->frame->width = width;
    impl->frame->height = height;
    if (av_frame_get_buffer(impl->frame.get(), 0) < 0) return nullptr;
    impl->packet.reset(av_packet_alloc());
    // The scaler converts BGRA to YUV420P at the same size. It is built once here and reused for
    // every picture.
    impl->sws.reset(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr));
    if (!impl->sws) return nullptr;
    std::unique_ptr<RtcVideoEncoder> e(new RtcVideoEncoder);
    e->impl_ = std::move(impl);
    return e;
}

RtcVideoEncoder::~RtcVideoEncoder() = default;

std::string RtcVideoEncoder::encode(const std::vector<uint8_t>& bgra, int64_t index, bool keyframe, bool* isKeyframe) {
    if (isKeyframe) *isKeyframe = false;
    auto& m = *impl_;
    // The buffer must cover a full picture: 640×480 needs 1,228,800 bytes. Shorter input returns
    // "" before anything is sent.
    if (bgra.size() < size_t(m.width) * m.height * 4) return {};
    // The encoder may still hold a reference to the frame's buffer from the previous picture, so
    // the buffer is made writable before it is overwritten.
    if (av_frame_make_writable(m.frame.get()) < 0) return {};
    const uint8_t* src[1] = {bgra.data()};
    const int srcStride[1] = {m.width * 4};
    sws_scale(m.sws.get(), src, srcStride, 0, m.height, m.frame->data, m.frame->linesize);
    m.frame->pts = index;
    // AV_PICTURE_TYPE_I asks for a keyframe. NONE leaves the choice to the encoder, whose actual
    // choice comes back through *isKeyframe.
    m.frame->pict_type = keyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m.codec.get(), m.frame.get()) < 0) return {};
    return drain(m.codec.get(), m.packet.get(), isKeyframe);
}

// ---- video decoder

struct RtcVideoDecoder::Impl {
    CodecPtr codec;
    FramePtr frame;
    PacketPtr packet;
    // A raw pointer, because sws_getCachedContext either returns the same context or frees it and
    // makes a new one. The destructor frees whichever is current.
    SwsContext* sws = nullptr;
    ~Impl() { sws_freeContext(sws); }
};

std::unique_ptr<RtcVideoDecoder> RtcVideoDecoder::make() {
    if (!ffmpeglib::load()) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VP8);
    if (!codec) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->codec.reset(avcodec_alloc_context3(codec));
    impl->codec->thread_count = 1;
    if (avcodec_open2(impl->codec.get(), codec, nullptr) < 0) return nullptr;
    impl->frame.reset(av_frame_alloc());
    impl->packet.reset(av_packet_alloc());
    std::unique_ptr<RtcVideoDecoder> d(new RtcVideoDecoder);
    d->impl_ = std::move(impl);
    return d;
}

RtcVideoDecoder::~RtcVideoDecoder() = default;

RtcVideoFramePtr RtcVideoDecoder::decode(const std::string& data, int64_t index) {
    auto& m = *impl_;
    // The size limit keeps int(data.size()) plus the padding within int.
    if (data.empty() || data.size() > size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return nullptr;
    // The parser-free path reads past the end by design: the padding must be there and zero.
    if (av_new_packet(m.packet.get(), int(data.size())) < 0) return nullptr;
    std::memcpy(m.packet->data, data.data(), data.size());
    int sent = avcodec_send_packet(m.codec.get(), m.packet.get());
    // The packet's buffer is released right after sending, whatever the result, so the reused
    // packet is empty for the next call.
    av_packet_unref(m.packet.get());
    if (sent < 0) return nullptr;
    RtcVideoFramePtr last;
    // One packet can yield several pictures. Each is converted, but only the last is returned.
    while (avcodec_receive_frame(m.codec.get(), m.frame.get()) == 0) {
        AVFrame* f = m.frame.get();
        // Pictures with no size or wider or taller than 4096 are skipped, though their frame is
        // still released.
        if (f->width > 0 && f->height > 0 && f->width <= 4096 && f->height <= 4096) {
            // The cached context is rebuilt only when the decoded size or pixel format changes
            // from the previous picture.
            m.sws = sws_getCachedContext(m.sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                         AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (m.sws) {
                auto out = std::make_shared<RtcVideoFrame>();
                out->width = f->width;
                out->height = f->height;
                out->index = index;
                // The output is tightly packed, at four bytes per pixel with a stride of width×4,
                // whatever padding libav used in its own lines.
                out->bgra.resize(size_t(f->width) * f->height * 4);
                uint8_t* dst[1] = {out->bgra.data()};
                const int dstStride[1] = {f->width * 4};
                sws_scale(m.sws, f->data, f->linesize, 0, f->height, dst, dstStride);
                last = std::move(out);
            }
        }
        av_frame_unref(f);
    }
    return last;
}

// ---- audio encoder

struct RtcAudioEncoder::Impl {
    CodecPtr codec;
    FramePtr frame;
    PacketPtr packet;
    // The pts counts samples, matching the time base of 1/48000 set in make.
    int64_t pts = 0;
};

std::unique_ptr<RtcAudioEncoder> RtcAudioEncoder::make() {
    if (!ffmpeglib::load()) return nullptr;
    const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
    if (!codec) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = impl->codec.get();
    c->sample_rate = kRtcAudioRate;
    c->sample_fmt = AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = 32000;
    c->time_base = AVRational{1, kRtcAudioRate};
    av_opt_set(c->priv_data, "application", "voip", 0);
    // The voip application mode with 20 ms frames matches kRtcAudioFrame, which is 960 samples at
    // 48 kHz.
    av_opt_set_double(c->priv_data, "frame_duration", 20, 0);
    if (avcodec_open2(c, codec, nullptr) < 0) return nullptr;
    impl->frame.reset(av_frame_alloc());
    impl->frame->format = AV_SAMPLE_FMT_FLT;
    // The frame is allocated once for exactly 960 mono float samples, and encode refills it on
    // every call.
    impl->frame->nb_samples = kRtcAudioFrame;
    impl->frame->sample_rate = kRtcAudioRate;
    av_channel_layout_default(&impl->frame->ch_layout, 1);
    if (av_frame_get_buffer(impl->frame.get(), 0) < 0) return nullptr;
    impl->packet.reset(av_packet_alloc());
    std::unique_ptr<RtcAudioEncoder> e(new RtcAudioEncoder);
    e->impl_ = std::move(impl);
    return e;
}

RtcAudioEncoder::~RtcAudioEncoder() = default;

std::string RtcAudioEncoder::encode(const float* samples) {
    auto& m = *impl_;
    if (av_frame_make_writable(m.frame.get()) < 0) return {};
    // Exactly 960 floats are read from `samples`, so the caller's buffer must hold at least that
    // many.
    std::memcpy(m.frame->data[0], samples, sizeof(float) * kRtcAudioFrame);
    m.frame->pts = m.pts;
    // Successive calls stamp pts 0, 960, 1920 and so on, 20 ms apart. The count advances even when
    // sending to the codec then fails.
    m.pts += kRtcAudioFrame;
    if (avcodec_send_frame(m.codec.get(), m.frame.get()) < 0) return {};
    return drain(m.codec.get(), m.packet.get(), nullptr);
}

// ---- audio decoder

struct RtcAudioDecoder::Impl {
    CodecPtr codec;
    FramePtr frame;
    PacketPtr packet;
};

std::unique_ptr<RtcAudioDecoder> RtcAudioDecoder::make() {
    if (!ffmpeglib::load()) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_OPUS);
    if (!codec) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->codec.reset(avcodec_alloc_context3(codec));
    // The decoder is told 48 kHz mono so that its output matches what the tap plays.
    impl->codec->sample_rate = kRtcAudioRate;
    av_channel_layout_default(&impl->codec->ch_layout, 1);
    if (avcodec_open2(impl->codec.get(), codec, nullptr) < 0) return nullptr;
    impl->frame.reset(av_frame_alloc());
    impl->packet.reset(av_packet_alloc());
    std::unique_ptr<RtcAudioDecoder> d(new RtcAudioDecoder);
    d->impl_ = std::move(impl);
    return d;
}

RtcAudioDecoder::~RtcAudioDecoder() = default;

bool RtcAudioDecoder::decode(const std::string& data, std::vector<float>& out) {
    auto& m = *impl_;
    out.clear();
    // Empty packets and packets over 4096 bytes are refused before any allocation.
    if (data.empty() || data.size() > 4096) return false;
    if (av_new_packet(m.packet.get(), int(data.size())) < 0) return false;
    std::memcpy(m.packet->data, data.data(), data.size());
    int sent = avcodec_send_packet(m.codec.get(), m.packet.get());
    av_packet_unref(m.packet.get());
    if (sent < 0) return false;
    bool any = false;
    while (avcodec_receive_frame(m.codec.get(), m.frame.get()) == 0) {
        AVFrame* f = m.frame.get();
        const int n = f->nb_samples;
        // Frames at any other rate, or with no channels or no samples, are skipped rather than
        // resampled.
        if (f->sample_rate == kRtcAudioRate && f->ch_layout.nb_channels >= 1 && n > 0) {
            // The first channel only: the call's voice is mono.
            if (f->format == AV_SAMPLE_FMT_FLTP) {
                auto* p = reinterpret_cast<const float*>(f->data[0]);
                out.insert(out.end(), p, p + n);
                any = true;
            } else if (f->format == AV_SAMPLE_FMT_FLT) {
                auto* p = reinterpret_cast<const float*>(f->data[0]);
                const int ch = f->ch_layout.nb_channels;
                // Interleaved samples sit `ch` apart: with 2 channels this takes p[0], p[2], p[4]
                // and so on.
                for (int i = 0; i < n; ++i) out.push_back(p[size_t(i) * ch]);
                any = true;
            } else if (f->format == AV_SAMPLE_FMT_S16) {
                auto* p = reinterpret_cast<const int16_t*>(f->data[0]);
                const int ch = f->ch_layout.nb_channels;
                // Dividing by 32768 maps −32768 to −1.0 and 32767 to just under 1.0.
                for (int i = 0; i < n; ++i) out.push_back(float(p[size_t(i) * ch]) / 32768.0f);
                any = true;
            }
        }
        av_frame_unref(f);
    }
    // The result is true only if at least one frame in a supported format was appended.
    // Unsupported formats leave `out` empty.
    return any;
}

}  // namespace media
