/*
 * Decodes audio into interleaved float PCM and writes 16-bit WAV. Files, byte arrays and growing
 * downloads each open an FFmpeg input in their own way: a local path, a seekable memory reader or
 * a MediaByteSource. All three then share decodeOpened. It decodes the best audio stream and
 * converts it through a resampler created from the first frame. It also applies an optional length
 * limit and folds to mono by averaging. A separate parser reads small uncompressed WAV files
 * directly, and wavBytes builds a canonical 16-bit WAV from samples.
 */
#include "media/PcmAudio.h"

#include "media/LocalMediaInput.h"
#include "media/MediaByteSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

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

    // Copies up to bufSize bytes from the current position and advances it; at the end it reports
    // AVERROR_EOF rather than 0.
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
        // FFmpeg's size query is answered without moving the position.
        if (whence & AVSEEK_SIZE) return self->size;
        int64_t base = 0;
        // The force flag only asks for the seek to be done regardless, so it is stripped before
        // choosing the base.
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = self->position; break;
        case SEEK_END: base = self->size; break;
        default: return -1;
        }
        int64_t target = base + offset;
        // Seeking to exactly the size is allowed; the next read then reports the end.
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
    // Inputs opened through a MediaByteSource have had their stream information read already,
    // hence infoRead.
    if (!infoRead && avformat_find_stream_info(fmt, nullptr) < 0) return why = "no stream information", false;
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return why = "no audio stream", false;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    AVChannelLayout layout{};
    // Any allocation or open failure leaves ok false. The read loop, the flush and the tail are
    // then skipped, and only the cleanup runs.
    bool ok = dec && pkt && frame && avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0 &&
              avcodec_open2(dec, codec, nullptr) >= 0;
    if (!ok) why = "no decoder";
    std::vector<float> samples;
    int outRate = rate, outChannels = channels;
    // The resampler is made on the first frame, from that frame's format; a requested rate or
    // channel count of 0 means the source's own.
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
        // room is an upper bound, so the buffer grows by it and is trimmed to what swr_convert
        // wrote. A null frame drains what the resampler still holds.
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
    // Packets of other streams are only released, and a packet the decoder refuses is skipped
    // rather than failing the decode.
    while (ok && av_read_frame(fmt, pkt) >= 0) {
        const size_t before = samples.size();
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) ok = receive();
        av_packet_unref(pkt);
        if (!ok) why = "cannot resample";
        // progress runs only when this packet added samples.
        if (ok && progress && samples.size() > before && !progress(samples, outRate, outChannels))
            ok = false, why = "stopped";
        // For example, with a 10 s limit at 48 kHz stereo the decode fails once more than 960000
        // samples have been gathered.
        if (ok && maxSeconds > 0 && outRate > 0 && outChannels > 0 &&
            double(samples.size()) / outChannels / outRate > maxSeconds) {
            ok = false;
            why = "longer than " + std::to_string(int64_t(maxSeconds)) + " s";
        }
    }
    if (ok) {
        // A null packet puts the decoder into draining mode, so receive() collects the frames it
        // still held.
        avcodec_send_packet(dec, nullptr);
        ok = receive();
        if (!ok) why = "cannot resample";
    }
    if (ok && swr) ok = convert(nullptr);  // the resampler's own tail
    if (ok && samples.empty()) ok = false, why = "no samples";
    // Frame i is written over samples already summed, since i is at most i × channels, so the fold
    // works in place. Stereo 0.2 and 0.4 give 0.3.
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
    // Freed on every path. out is changed only on success, so a failed decode leaves it as it was.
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
    // 0 keeps the source's rate or channel count; anything above 384 kHz or 8 channels, or
    // negative, is refused.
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
    // The input is closed whether or not decoding succeeded.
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
    if (!ok && error) {
        *error = decodeError(path, why);
        // rfind at position 0 tests the prefix, so only the length limit's reason becomes
        // SourceTooLong.
        if (why.rfind("longer than", 0) == 0) error->code = ErrorCode::SourceTooLong;
    }
    return ok;
}

bool decodeAudioBytes(const std::vector<uint8_t>& bytes, PcmAudio& out, int sampleRate, int channels,
                      Error* error) {
    if (!checkRequest(sampleRate, channels, "data", error) || !checkDecoders("data", error)) return false;
    if (bytes.empty()) {
        if (error) *error = decodeError("data", "no bytes");
        return false;
    }
    // The reader lives in this stack frame and outlives the I/O context that points to it.
    MemoryReader reader{bytes.data(), int64_t(bytes.size()), 0};
    const int bufferSize = 32768;
    auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
    // Write flag 0 and no write callback make the context read-only.
    AVIOContext* io = buffer ? avio_alloc_context(buffer, bufferSize, 0, &reader, &MemoryReader::read, nullptr,
                                                  &MemoryReader::seek)
                             : nullptr;
    AVFormatContext* fmt = io ? avformat_alloc_context() : nullptr;
    std::string why = "out of memory";
    bool ok = false;
    if (fmt) {
        fmt->pb = io;
        // Marks the I/O as the caller's, so closing the input leaves io for the code below to
        // free.
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (openCustomInput(&fmt) < 0) {
            why = "not a media file";  // avformat_open_input frees fmt on failure
        } else {
            ok = decodeOpened(fmt, out, sampleRate, channels, why);
            avformat_close_input(&fmt);
        }
    }
    if (io) {
        // io->buffer is freed rather than the original pointer, since FFmpeg may have replaced the
        // buffer while reading.
        av_freep(&io->buffer);
        avio_context_free(&io);
    } else {
        // Without an I/O context, the buffer, if one was allocated, is still this function's to
        // free.
        av_free(buffer);
    }
    if (!ok && error) *error = decodeError("data", why);
    return ok;
}

bool decodeAudioSource(std::shared_ptr<MediaByteSource> source, double maxSeconds, PcmAudio& out,
                       const std::function<bool(const PcmAudio& soFar)>& progress, Error* error) {
    if (!checkDecoders("download", error)) return false;
    // Opened in waiting mode, so reads wait for bytes still arriving instead of failing.
    auto format = source ? SourceFormat::open(std::move(source), true) : nullptr;
    std::string why = "cannot open";
    bool ok = false;
    // The SourceFormat owns the context and closes it when it leaves this block.
    if (format) {
        // The samples are handed over as they stand: a view, never a copy per packet.
        PcmAudio soFar;
        DecodeProgress step;
        if (progress)
            step = [&](std::vector<float>& samples, int rate, int channels) {
                soFar.sampleRate = rate;
                soFar.channels = channels;
                // Swapping lends the decoder's vector to soFar for the call and the second swap
                // hands it back, so nothing is copied and decodeOpened keeps its samples.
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

namespace {

// Little-endian reads, as RIFF stores its numbers.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Beyond this the decoder, which bounds what it holds, reads the file.
constexpr std::streamoff kPlainWavMaxBytes = 16 << 20;

}  // namespace

bool readPlainWavFile(const std::string& path, PcmAudio& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Below 44 bytes there is no room for the RIFF header and the fmt and data chunk headers.
    // Above the cap the file is left to the decoder.
    if (size < 44 || size > kPlainWavMaxBytes) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    // RIFF at offset 0 and WAVE at offset 8; chunks start after these 12 bytes.
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) return false;
    int format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    size_t at = 12;
    // A chunk's pad byte can take `at` past the end: compare without subtracting.
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t length = le32(chunk + 4);
        // The loop condition keeps this from wrapping: it is the number of bytes left after this
        // chunk's 8-byte header.
        const size_t room = bytes.size() - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // A format chunk shorter than 16 bytes, or running past the file, is refused.
            if (length < 16 || length > room) return false;
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            blockAlign = le16(chunk + 20);
            bits = le16(chunk + 22);
            // The extensible form names its coding in the first two bytes of its GUID.
            if (format == 0xFFFE) format = length >= 40 ? le16(chunk + 32) : 0;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples are read only when a format chunk came before them.
            if (!haveFormat) return false;
            const bool integer = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floating = format == 3 && bits == 32;
            // Only PCM integer of 8 to 32 bits and 32-bit float pass. blockAlign must equal
            // channels × bytes per sample, so 16-bit stereo needs 4, and stepping by width then
            // reads exactly frames × blockAlign bytes.
            if (!(integer || floating) || channels < 1 || channels > 8 || rate < 1 || rate > 384000 ||
                blockAlign != channels * bits / 8)
                return false;
            // A writer that never went back to fill in the length leaves it too large.
            const size_t frames = std::min(length, room) / size_t(blockAlign);
            // A data chunk shorter than one frame, say 3 bytes with blockAlign 4, is refused.
            if (frames == 0) return false;
            const uint8_t* p = chunk + 8;
            const size_t width = size_t(bits / 8);
            out.samples.resize(frames * size_t(channels));
            for (size_t i = 0; i < out.samples.size(); ++i, p += width) {
                float v = 0;
                if (floating) {
                    uint32_t u = le32(p);
                    std::memcpy(&v, &u, sizeof v);
                } else if (bits == 8) {
                    // 8-bit samples are unsigned around 128: 0 maps to -1.0 and 255 to about 0.99.
                    v = (float(p[0]) - 128.0f) / 128.0f;
                } else if (bits == 16) {
                    v = float(int16_t(le16(p))) / 32768.0f;
                } else if (bits == 24) {
                    // The three bytes go to the top of a 32-bit word, and an arithmetic shift
                    // brings them back down with their sign: bytes 00 00 80 give -8388608, that is
                    // -1.0.
                    v = float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) /
                        8388608.0f;
                } else {
                    v = float(double(int32_t(le32(p))) / 2147483648.0);
                }
                out.samples[i] = v;
            }
            out.sampleRate = int(rate);
            out.channels = channels;
            return true;
        }
        // A chunk claiming more bytes than are left ends the parse.
        if (length > room) return false;
        // Odd-length chunks are followed by a pad byte.
        at += 8 + length + (length & 1);
    }
    // Without a data chunk the file is not read as a plain WAV.
    return false;
}

// Writes a 44-byte header and then each sample clamped to [-1, 1] and rounded to 16 bits. A zero
// rate or channel count is written as 1.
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
    // The RIFF size counts everything after its own 8 bytes: the remaining 36 header bytes plus
    // the data.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    // Byte rate and block align for 16-bit samples: 16000 Hz mono gives 32000 and 2.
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
        // Rounds half away from zero before the conversion truncates: 0.5 scales to 16383.5 and
        // becomes 16384, and -1.0 gives -32767.
        auto v = uint16_t(int16_t(scaled < 0 ? scaled - 0.5f : scaled + 0.5f));
        *p++ = uint8_t(v);
        *p++ = uint8_t(v >> 8);
    }
    return out;
}

}  // namespace media
