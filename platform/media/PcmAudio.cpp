#include "media/PcmAudio.h"

#include "media/LocalMediaInput.h"
#include "media/MediaByteSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {

// Reads from memory through a custom I/O context (seekable, so M4A's index works).
struct MemoryReader {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;

    static int read(void* opaque, uint8_t* buf, int bufSize) {
        auto* self = static_cast<MemoryReader*>(opaque);
        int64_t left = self->size - self->position;
        if (left <= 0) return AVERROR_EOF;
        int n = int(std::min<int64_t>(left, bufSize));
        std::memcpy(buf, self->data + self->position, size_t(n));
        self->position += n;
        return n;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemoryReader*>(opaque);
        if (whence & AVSEEK_SIZE) return self->size;
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = self->position; break;
        case SEEK_END: base = self->size; break;
        default: return -1;
        }
        int64_t target = base + offset;
        if (target < 0 || target > self->size) return -1;
        self->position = target;
        return target;
    }
};

Error decodeError(const std::string& what, const std::string& why) {
    return Error{kMediaErrorDomain, ErrorCode::SourceUnreadable, "Cannot decode audio " + what + ": " + why};
}

// What has been decoded so far, after each packet that added samples (lent: handed back
// as it was); false stops.
using DecodeProgress = std::function<bool(std::vector<float>& samples, int rate, int channels)>;

// Decodes the opened input `fmt` (owned by the caller).
bool decodeOpened(AVFormatContext* fmt, PcmAudio& out, int rate, int channels, std::string& why,
                  double maxSeconds = 0, const DecodeProgress& progress = nullptr, bool infoRead = false) {
    if (!infoRead && avformat_find_stream_info(fmt, nullptr) < 0) return why = "no stream information", false;
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return why = "no audio stream", false;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    AVChannelLayout layout{};
    bool ok = dec && pkt && frame && avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0 &&
              avcodec_open2(dec, codec, nullptr) >= 0;
    if (!ok) why = "no decoder";
    std::vector<float> samples;
    int outRate = rate, outChannels = channels;
    auto convert = [&](AVFrame* f) -> bool {
        if (!swr) {
            if (outRate <= 0) outRate = f->sample_rate;
            // Mono is folded below by averaging: the resampler's downmix adds 3 dB to a
            // voice recorded the same on both channels.
            if (outChannels <= 0 || outChannels == 1) outChannels = f->ch_layout.nb_channels;
            if (outRate <= 0 || outChannels <= 0) return false;
            av_channel_layout_default(&layout, outChannels);
            if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, outRate, &f->ch_layout,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0)
                return false;
        }
        int room = swr_get_out_samples(swr, f ? f->nb_samples : 0);
        if (room <= 0) return true;
        size_t at = samples.size();
        samples.resize(at + size_t(room) * size_t(outChannels));
        uint8_t* dst = reinterpret_cast<uint8_t*>(samples.data() + at);
        int got = swr_convert(swr, &dst, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                              f ? f->nb_samples : 0);
        if (got < 0) return false;
        samples.resize(at + size_t(got) * size_t(outChannels));
        return true;
    };
    auto receive = [&]() -> bool {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            bool converted = convert(frame);
            av_frame_unref(frame);
            if (!converted) return false;
        }
        return true;
    };
    while (ok && av_read_frame(fmt, pkt) >= 0) {
        const size_t before = samples.size();
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) ok = receive();
        av_packet_unref(pkt);
        if (!ok) why = "cannot resample";
        if (ok && progress && samples.size() > before && !progress(samples, outRate, outChannels))
            ok = false, why = "stopped";
        if (ok && maxSeconds > 0 && outRate > 0 && outChannels > 0 &&
            double(samples.size()) / outChannels / outRate > maxSeconds) {
            ok = false;
            why = "longer than " + std::to_string(int64_t(maxSeconds)) + " s";
        }
    }
    if (ok) {
        avcodec_send_packet(dec, nullptr);
        ok = receive();
        if (!ok) why = "cannot resample";
    }
    if (ok && swr) ok = convert(nullptr);  // the resampler's own tail
    if (ok && samples.empty()) ok = false, why = "no samples";
    if (ok && channels == 1 && outChannels > 1) {
        size_t frames = samples.size() / size_t(outChannels);
        for (size_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (int c = 0; c < outChannels; ++c) sum += samples[i * size_t(outChannels) + size_t(c)];
            samples[i] = sum / float(outChannels);
        }
        samples.resize(frames);
        outChannels = 1;
    }
    swr_free(&swr);
    av_channel_layout_uninit(&layout);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    if (!ok) return false;
    out.sampleRate = outRate;
    out.channels = outChannels;
    out.samples = std::move(samples);
    return true;
}

bool checkRequest(int rate, int channels, const std::string& what, Error* error) {
    if (rate >= 0 && rate <= 384000 && channels >= 0 && channels <= 8) return true;
    if (error) *error = Error{kMediaErrorDomain, ErrorCode::Unsupported, "Unsupported output format for " + what};
    return false;
}

bool checkDecoders(const std::string& what, Error* error) {
    if (ffmpeglib::load()) return true;
    if (error) *error = decodeError(what, ffmpeglib::loadError());
    return false;
}

}  // namespace

bool decodeAudioFile(const std::string& path, PcmAudio& out, int sampleRate, int channels, Error* error) {
    if (!checkRequest(sampleRate, channels, path, error) || !checkDecoders(path, error)) return false;
    AVFormatContext* fmt = nullptr;
    std::string why;
    bool ok = !path.empty() && openLocalInput(&fmt, path) >= 0;
    if (!ok)
        why = "cannot open";
    else
        ok = decodeOpened(fmt, out, sampleRate, channels, why);
    if (fmt) avformat_close_input(&fmt);
    if (!ok && error) *error = decodeError(path, why);
    return ok;
}

bool decodeAudioFileWithin(const std::string& path, double maxSeconds, PcmAudio& out, Error* error) {
    if (!checkDecoders(path, error)) return false;
    AVFormatContext* fmt = nullptr;
    std::string why;
    bool ok = !path.empty() && openLocalInput(&fmt, path) >= 0;
    if (!ok)
        why = "cannot open";
    else
        ok = decodeOpened(fmt, out, 0, 0, why, maxSeconds);
    if (fmt) avformat_close_input(&fmt);
    if (!ok && error) *error = decodeError(path, why);
    return ok;
}

bool decodeAudioBytes(const std::vector<uint8_t>& bytes, PcmAudio& out, int sampleRate, int channels,
                      Error* error) {
    if (!checkRequest(sampleRate, channels, "data", error) || !checkDecoders("data", error)) return false;
    if (bytes.empty()) {
        if (error) *error = decodeError("data", "no bytes");
        return false;
    }
    MemoryReader reader{bytes.data(), int64_t(bytes.size()), 0};
    const int bufferSize = 32768;
    auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, bufferSize, 0, &reader, &MemoryReader::read, nullptr,
                                                  &MemoryReader::seek)
                             : nullptr;
    AVFormatContext* fmt = io ? avformat_alloc_context() : nullptr;
    std::string why = "out of memory";
    bool ok = false;
    if (fmt) {
        fmt->pb = io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (openCustomInput(&fmt) < 0) {
            why = "not a media file";  // avformat_open_input frees fmt on failure
        } else {
            ok = decodeOpened(fmt, out, sampleRate, channels, why);
            avformat_close_input(&fmt);
        }
    }
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    } else {
        av_free(buffer);
    }
    if (!ok && error) *error = decodeError("data", why);
    return ok;
}

bool decodeAudioSource(std::shared_ptr<MediaByteSource> source, double maxSeconds, PcmAudio& out,
                       const std::function<bool(const PcmAudio& soFar)>& progress, Error* error) {
    if (!checkDecoders("download", error)) return false;
    auto format = source ? SourceFormat::open(std::move(source), true) : nullptr;
    std::string why = "cannot open";
    bool ok = false;
    if (format) {
        // The samples are handed over as they stand: a view, never a copy per packet.
        PcmAudio soFar;
        DecodeProgress step;
        if (progress)
            step = [&](std::vector<float>& samples, int rate, int channels) {
                soFar.sampleRate = rate;
                soFar.channels = channels;
                soFar.samples.swap(samples);
                const bool goOn = progress(soFar);
                soFar.samples.swap(samples);
                return goOn;
            };
        // The source's opening has read the stream information already.
        ok = decodeOpened(format->context(), out, 0, 0, why, maxSeconds, step, true);
    }
    if (!ok && error) *error = decodeError("download", why);
    return ok;
}

std::vector<uint8_t> wavBytes(const PcmAudio& pcm) {
    const uint32_t dataBytes = uint32_t(pcm.samples.size() * 2);
    const uint16_t channels = uint16_t(std::max(pcm.channels, 1));
    const uint32_t rate = uint32_t(std::max(pcm.sampleRate, 1));
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(uint16_t(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    size_t at = out.size();
    out.resize(at + pcm.samples.size() * 2);
    uint8_t* p = out.data() + at;
    for (float s : pcm.samples) {
        float scaled = std::clamp(s, -1.0f, 1.0f) * 32767.0f;
        auto v = uint16_t(int16_t(scaled < 0 ? scaled - 0.5f : scaled + 0.5f));
        *p++ = uint8_t(v);
        *p++ = uint8_t(v >> 8);
    }
    return out;
}

}  // namespace media
