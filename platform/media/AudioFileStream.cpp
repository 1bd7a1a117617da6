/*
 * Plays an audio file as mono float samples at the file's own rate. open checks the file and its
 * length once. Each streamFrom starts a detached worker thread that decodes from a start time into
 * a shared ring, and returns a Reader over that ring. The worker blocks in Ring::push while the
 * ring is full, and Reader::read on the player's thread frees room, so decoding stays at most
 * kAheadSeconds ahead. Dropping the Reader cancels the ring and stops the worker at its next push;
 * otherwise the end handler gets the decoded length when the file runs out.
 */
#include "media/AudioFileStream.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media/AudioFileInfo.h"
#include "media/LocalMediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

// What the output's thread and the worker share: a ring of decoded mono samples.
struct AudioFileStream::Reader::Ring {
    std::mutex mutex;
    std::condition_variable roomFreed;
    std::vector<float> samples;  // capacity: kAheadSeconds of the file's rate
    size_t head = 0;             // the next sample to read
    // Samples waiting from head onward; the write position is (head + count) modulo the size.
    size_t count = 0;
    // Reads never lower this, so it counts everything decoded and gives the length passed to the
    // end handler.
    int64_t pushed = 0;  // samples decoded since the stream's start
    // Set when the Reader is destroyed; push then returns false and the end handler is skipped.
    bool cancelled = false;
    // Set by the worker when decoding stops for any reason, including a file that cannot be
    // opened.
    bool finished = false;

    // Blocks while the ring is full; false once the stream was dropped.
    bool push(const float* data, size_t n) {
        while (n > 0) {
            std::unique_lock<std::mutex> lock(mutex);
            roomFreed.wait(lock, [&] { return cancelled || count < samples.size(); });
            if (cancelled) return false;
            // Writes as much as fits and waits again for the rest: pushing 3000 samples into 1000
            // free slots stores 1000, then waits for a read.
            const size_t room = samples.size() - count;
            const size_t take = std::min(room, n);
            for (size_t i = 0; i < take; ++i) samples[(head + count + i) % samples.size()] = data[i];
            count += take;
            pushed += int64_t(take);
            data += take;
            n -= take;
        }
        return true;
    }
    bool isCancelled() {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelled;
    }
};

// Wakes a worker blocked in push so it sees the cancel and stops. The worker holds its own
// reference to the ring, so the ring lives until the worker exits.
AudioFileStream::Reader::~Reader() {
    {
        std::lock_guard<std::mutex> lock(ring_->mutex);
        ring_->cancelled = true;
    }
    ring_->roomFreed.notify_all();
}

// Never waits for the worker: it takes what is buffered and fills the rest with silence. Asked for
// 512 with 300 buffered, it gives 300 samples and 212 zeros.
void AudioFileStream::Reader::read(float* out, size_t frames) {
    size_t got = 0;
    {
        std::lock_guard<std::mutex> lock(ring_->mutex);
        got = std::min(frames, ring_->count);
        for (size_t i = 0; i < got; ++i) out[i] = ring_->samples[(ring_->head + i) % ring_->samples.size()];
        ring_->head = (ring_->head + got) % ring_->samples.size();
        ring_->count -= got;
    }
    ring_->roomFreed.notify_all();
    // Not decoded yet, or past the end.
    std::fill(out + got, out + frames, 0.0f);
}

size_t AudioFileStream::Reader::buffered() const {
    std::lock_guard<std::mutex> lock(ring_->mutex);
    return ring_->count;
}

size_t AudioFileStream::Reader::capacity() const { return ring_->samples.size(); }

bool AudioFileStream::Reader::finished() const {
    std::lock_guard<std::mutex> lock(ring_->mutex);
    return ring_->finished;
}

namespace {

using Ring = AudioFileStream::Reader::Ring;

// One opened file with a decoder for its best audio stream; the destructor closes both, so each
// early return cleans up.
struct Input {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    int stream = -1;
    ~Input() {
        avcodec_free_context(&dec);
        if (fmt) avformat_close_input(&fmt);
    }
    bool open(const std::string& path) {
        if (openLocalInput(&fmt, path) < 0) return false;
        if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
        const AVCodec* codec = nullptr;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream < 0 || !codec) return false;
        dec = avcodec_alloc_context3(codec);
        return dec && avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0 &&
               avcodec_open2(dec, codec, nullptr) >= 0;
    }
    // The raw ADTS demuxer, which has no index to seek by.
    bool isRawAdts() const { return fmt->iformat && fmt->iformat->name && std::strcmp(fmt->iformat->name, "aac") == 0; }
};

// Decodes `path` from `from` seconds into `ring` at `rate`, folded to mono, until the end
// or until the stream is dropped.
void decodeFrom(const std::shared_ptr<Ring>& ring, const std::string& path, int rate, double from);

// Worker body: decodes, then marks the ring finished and reports the seconds decoded, pushed /
// rate (441000 samples at 44100 Hz give 10 s), unless the Reader was dropped. The values are read
// under the lock, and the handler runs outside it.
void decodeInto(std::shared_ptr<Ring> ring, std::string path, int rate, double from,
                AudioFileStream::EndHandler onEnd) {
    decodeFrom(ring, path, rate, from);
    int64_t pushed = 0;
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(ring->mutex);
        ring->finished = true;
        pushed = ring->pushed;
        cancelled = ring->cancelled;
    }
    if (!cancelled && onEnd) onEnd(double(pushed) / rate);
}

void decodeFrom(const std::shared_ptr<Ring>& ring, const std::string& path, int rate, double from) {
    Input in;
    if (!in.open(path)) return;
    AVStream* st = in.fmt->streams[in.stream];
    const double timeBase = av_q2d(st->time_base);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    AVChannelLayout swrLayout{};
    int swrRate = 0, swrFormat = -1;
    std::vector<float> interleaved, mono;
    // Where the next decoded sample lies, once known, and what lies before `from` is dropped.
    double clock = -1;
    bool ok = pkt && frame;

    // A seek needs a timestamp in stream units: 12.5 s at a 1/44100 time base is 551250. A
    // backward seek lands on a frame at or before it; clock stays unknown, and emit trims the lead
    // using the first frame's time. A failed seek falls back to stepping, as ADTS does.
    if (ok && from > 0) {
        // A raw ADTS stream has no index: its frames are stepped over unread. Elsewhere the
        // demuxer seeks to a frame at or before the position.
        const bool seeked = !in.isRawAdts() &&
                            av_seek_frame(in.fmt, in.stream, int64_t(from / timeBase), AVSEEK_FLAG_BACKWARD) >= 0;
        if (seeked) {
            avcodec_flush_buffers(in.dec);
        } else {
            // A packet lasts its duration, else frame_size samples (1024 by default) at the file's
            // rate; at 44100 Hz that is about 0.0232 s.
            const int frameSize = st->codecpar->frame_size > 0 ? st->codecpar->frame_size : 1024;
            const int fileRate = st->codecpar->sample_rate > 0 ? st->codecpar->sample_rate : rate;
            double skipped = 0;
            while (ok && !ring->isCancelled()) {
                if (av_read_frame(in.fmt, pkt) < 0) {
                    // Running out before the position means nothing is decoded.
                    ok = false;
                    break;
                }
                if (pkt->stream_index == in.stream) {
                    const double length = pkt->duration > 0 ? double(pkt->duration) * timeBase
                                                            : double(frameSize) / fileRate;
                    if (skipped + length > from) {
                        // This frame holds the position: decode it, and what follows.
                        avcodec_send_packet(in.dec, pkt);
                        av_packet_unref(pkt);
                        break;
                    }
                    skipped += length;
                }
                av_packet_unref(pkt);
            }
            // clock is the start of the frame sent to the decoder, so emit drops only that frame's
            // samples that lie before the position.
            clock = skipped;
        }
    }

    // Resamples a frame to interleaved float at the target rate, drops what lies before the start,
    // folds it to mono and pushes it. A false return stops decoding.
    auto emit = [&](AVFrame* f) -> bool {
        if (!f) return true;
        // The resampler is rebuilt whenever a frame's rate, sample format or channel layout
        // differs from the previous frame's.
        if (!swr || f->sample_rate != swrRate || f->format != swrFormat ||
            av_channel_layout_compare(&f->ch_layout, &swrLayout) != 0) {
            swr_free(&swr);
            av_channel_layout_uninit(&swrLayout);
            if (av_channel_layout_copy(&swrLayout, &f->ch_layout) < 0) return false;
            swrRate = f->sample_rate;
            swrFormat = f->format;
            if (swr_alloc_set_opts2(&swr, &swrLayout, AV_SAMPLE_FMT_FLT, rate, &f->ch_layout,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0)
                return false;
        }
        const int channels = std::max(1, swrLayout.nb_channels);
        // An upper bound on the output for this many input samples, used to size the buffer.
        const int room = swr_get_out_samples(swr, f->nb_samples);
        if (room <= 0) return true;
        interleaved.resize(size_t(room) * size_t(channels));
        uint8_t* dst = reinterpret_cast<uint8_t*>(interleaved.data());
        const int got = swr_convert(swr, &dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got < 0) return false;
        // Without a stepped-to position, the first frame's timestamp sets the clock; a missing or
        // negative timestamp counts as 0.
        if (clock < 0) {
            const int64_t pts = f->best_effort_timestamp;
            clock = pts != AV_NOPTS_VALUE ? std::max(0.0, double(pts) * timeBase) : 0;
        }
        size_t first = 0;
        // Example: clock at 12.4 s, start at 12.5 s and rate 44100 drop the first 4410 samples, or
        // the whole frame if it is shorter.
        if (clock < from) first = std::min(size_t(got), size_t(std::llround((from - clock) * rate)));
        clock += double(got) / rate;
        mono.resize(size_t(got) - first);
        // Mono is the mean of the channels, so a full-scale sample in one of two channels becomes
        // 0.5.
        for (size_t i = first; i < size_t(got); ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += interleaved[i * size_t(channels) + size_t(c)];
            mono[i - first] = sum / float(channels);
        }
        return ring->push(mono.data(), mono.size());
    };
    auto receive = [&]() -> bool {
        while (avcodec_receive_frame(in.dec, frame) >= 0) {
            const bool go = emit(frame);
            av_frame_unref(frame);
            if (!go) return false;
        }
        return true;
    };

    if (ok) ok = receive();  // the frame that held a stepped-to position
    while (ok && av_read_frame(in.fmt, pkt) >= 0) {
        // Packets of other streams are skipped; a packet the decoder refuses is dropped and
        // decoding goes on.
        if (pkt->stream_index == in.stream && avcodec_send_packet(in.dec, pkt) >= 0) ok = receive();
        av_packet_unref(pkt);
    }
    if (ok) {
        // A null packet drains the frames the decoder still holds at the end of the file.
        avcodec_send_packet(in.dec, nullptr);
        receive();
    }
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

}  // namespace

// Requires an audio stream with a rate and channels and a finite positive length; audioFileSeconds
// caps a header's claim at what the bytes hold. Only these facts are kept, and each streamFrom
// opens the file again on its own thread.
std::shared_ptr<AudioFileStream> AudioFileStream::open(const std::string& path, Error* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioFileStream> {
        if (error) *error = Error{kMediaErrorDomain, ErrorCode::SourceUnreadable, "Cannot play " + path + ": " + why};
        return nullptr;
    };
    if (!ffmpeglib::load()) return fail(ffmpeglib::loadError());
    Input in;
    if (path.empty() || !in.open(path)) return fail("not a sound file");
    const AVCodecParameters* par = in.fmt->streams[in.stream]->codecpar;
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) return fail("no sample rate");
    const double seconds = audioFileSeconds(path);
    if (!(seconds > 0) || !std::isfinite(seconds)) return fail("no length");
    std::shared_ptr<AudioFileStream> stream(new AudioFileStream());
    stream->path_ = path;
    stream->seconds_ = seconds;
    stream->sampleRate_ = par->sample_rate;
    stream->channels_ = par->ch_layout.nb_channels;
    return stream;
}

std::shared_ptr<AudioFileStream::Reader> AudioFileStream::streamFrom(double seconds, EndHandler onEnd) const {
    auto ring = std::make_shared<Ring>();
    // Ring room is kAheadSeconds at the file's rate, rounded up.
    ring->samples.resize(size_t(std::ceil(kAheadSeconds * sampleRate_)));
    // Its own thread rather than the shared pool: a worker waits on the ring for as long as
    // the sound plays.
    std::thread(decodeInto, ring, path_, sampleRate_, std::clamp(seconds, 0.0, seconds_), std::move(onEnd)).detach();
    // The worker holds copies of the ring, path and rate rather than this stream, so the stream
    // may be dropped while the sound plays. The start position was clamped to between 0 and the
    // length above.
    return std::shared_ptr<Reader>(new Reader(ring, sampleRate_));
}

}  // namespace media
