/*
 * Streams mono float samples through FFmpeg's AAC encoder into an ADTS file. open sets up the
 * muxer, encoder, one reusable frame and one packet. write buffers samples in `pending_` and
 * encodes whole frames while holding back the last 10 ms. close trims or pads the tail to whole
 * frames, fades the held-back end, flushes the encoder and writes the trailer. abandon frees every
 * FFmpeg object without finishing the file; the destructor, a failed open and every close end in
 * it.
 */
#include "media/AacFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {
std::string avText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}
}  // namespace

AacFileWriter::~AacFileWriter() { abandon(); }

namespace {
// The encoder's statistics on every close are noise in the app's output.
void quietLog() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
}
}  // namespace

bool AacFileWriter::warmUp() {
    // Only success is remembered, so a failed warm-up is tried again on the next call. Two first
    // calls at once may both do the work.
    static std::atomic<bool> warm{false};
    if (warm.load()) return true;
    if (!ffmpeglib::load()) return false;
    quietLog();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) return false;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The same settings open() uses, at 16 kHz, so the encoder's one-time setup is done before the
    // first recording.
    context->sample_rate = 16000;
    context->profile = FF_PROFILE_AAC_LOW;
    av_channel_layout_default(&context->ch_layout, 1);
    context->bit_rate = 32000;
    context->time_base = AVRational{1, 16000};
    const bool opened = avcodec_open2(context, codec, nullptr) >= 0;
    avcodec_free_context(&context);
    warm.store(opened);
    return opened;
}

Error AacFileWriter::failure(const std::string& what, int code) const {
    return Error{kMediaErrorDomain, ErrorCode::EncoderFailed, what + " (" + path_ + "): " + avText(code)};
}

bool AacFileWriter::open(const std::string& path, int sampleRate, int bitRate, Error* error) {
    if (!ffmpeglib::load()) {
        if (error) *error = Error{kMediaErrorDomain, ErrorCode::Unsupported, ffmpeglib::loadError()};
        return false;
    }
    quietLog();
    // Reopening drops any unfinished previous file first.
    abandon();
    path_ = path;
    sampleRate_ = sampleRate;
    auto fail = [&](Error e) {
        if (error) *error = std::move(e);
        abandon();
        return false;
    };
    // The ADTS muxer is named outright, so the container does not depend on the file's extension.
    int rc = avformat_alloc_output_context2(&format_, nullptr, "adts", path.c_str());
    if (rc < 0 || !format_) return fail(failure("Cannot make the ADTS writer", rc));
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return fail(Error{kMediaErrorDomain, ErrorCode::Unsupported, "No AAC encoder"});
    stream_ = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(codec);
    if (!stream_ || !codec_) return fail(Error{kMediaErrorDomain, ErrorCode::EncoderFailed, "Out of memory"});
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = sampleRate;
    codec_->profile = FF_PROFILE_AAC_LOW;
    av_channel_layout_default(&codec_->ch_layout, 1);
    codec_->bit_rate = bitRate > 0 ? bitRate : 32000;
    // One tick per sample, so a frame's pts equals the count of samples sent before it.
    codec_->time_base = AVRational{1, sampleRate};
    if ((rc = avcodec_open2(codec_, codec, nullptr)) < 0)
        return fail(Error{kMediaErrorDomain, ErrorCode::Unsupported,
                          "The AAC encoder does not take " + std::to_string(sampleRate) + " Hz: " + avText(rc)});
    if ((rc = avcodec_parameters_from_context(stream_->codecpar, codec_)) < 0)
        return fail(failure("Cannot describe the stream", rc));
    stream_->time_base = codec_->time_base;
    // Opening the file only after the encoder has accepted the settings means an unsupported rate
    // never creates or truncates a file.
    if ((rc = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail(Error{kMediaErrorDomain, ErrorCode::CannotCreateFile,
                          "Cannot create " + path + ": " + avText(rc)});
    if ((rc = avformat_write_header(format_, nullptr)) < 0) return fail(failure("Cannot write the header", rc));
    headerWritten_ = true;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return fail(Error{kMediaErrorDomain, ErrorCode::EncoderFailed, "Out of memory"});
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = sampleRate;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    // frame_size is fixed once the encoder is open, and every frame sent carries exactly that many
    // samples.
    frame_->nb_samples = codec_->frame_size;
    if ((rc = av_frame_get_buffer(frame_, 0)) < 0) return fail(failure("Cannot allocate a frame", rc));
    pending_.clear();
    written_ = 0;
    pts_ = 0;
    return true;
}

bool AacFileWriter::drain(Error* error) {
    for (;;) {
        int rc = avcodec_receive_packet(codec_, packet_);
        // EAGAIN means the encoder needs more input, and EOF means a flush has finished. Neither
        // is an error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            if (error) *error = failure("Encoding failed", rc);
            return false;
        }
        // The muxer may set its own stream time base while writing the header, so packet times are
        // converted from the encoder's ticks.
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        rc = av_write_frame(format_, packet_);
        // Writing does not take the packet's data, so it is released here before the packet is
        // reused.
        av_packet_unref(packet_);
        if (rc < 0) {
            if (error) *error = failure("Cannot write to the file", rc);
            return false;
        }
    }
}

bool AacFileWriter::send(const float* samples, int count, Error* error) {
    // The encoder may still hold a reference to the previous frame's buffer. This gives the frame
    // a buffer it alone owns before it is overwritten.
    int rc = av_frame_make_writable(frame_);
    if (rc < 0) {
        if (error) *error = failure("Cannot reuse a frame", rc);
        return false;
    }
    // Always whole frames: the tail is padded with silence by the caller.
    frame_->nb_samples = codec_->frame_size;
    auto* dst = reinterpret_cast<float*>(frame_->data[0]);
    std::memcpy(dst, samples, sizeof(float) * size_t(count));
    std::fill(dst + count, dst + codec_->frame_size, 0.0f);
    frame_->pts = pts_;
    // With a frame size of 1024, pts runs 0, 1024, 2048 and so on, padded frames included.
    pts_ += codec_->frame_size;
    if ((rc = avcodec_send_frame(codec_, frame_)) < 0) {
        if (error) *error = failure("Encoding failed", rc);
        return false;
    }
    return drain(error);
}

bool AacFileWriter::encodeFrames(bool all, Error* error) {
    const size_t frame = size_t(codec_->frame_size);
    // 10 ms of samples (160 at 16 kHz) stay in `pending_` between writes so close() can still fade
    // them.
    const size_t keep = all ? 0 : size_t(sampleRate_ / 100);
    size_t at = 0;
    // Worked case: frame 1024, keep 160 and 2000 pending send one frame, since 2000 ≥ 1184, and
    // leave 976. With `all`, the 976 go out as a frame padded with silence.
    while (pending_.size() - at >= frame + keep || (all && pending_.size() - at > 0)) {
        int count = int(std::min(frame, pending_.size() - at));
        if (!send(pending_.data() + at, count, error)) return false;
        at += size_t(count);
    }
    // Consumed samples are erased once at the end rather than per frame.
    pending_.erase(pending_.begin(), pending_.begin() + long(at));
    return true;
}

bool AacFileWriter::write(const float* samples, size_t count, Error* error) {
    if (!isOpen()) {
        if (error) *error = Error{kMediaErrorDomain, ErrorCode::NotPrepared, "The file is not open"};
        return false;
    }
    pending_.insert(pending_.end(), samples, samples + count);
    // Counts everything the caller gave, even when encoding then fails.
    written_ += int64_t(count);
    return encodeFrames(false, error);
}

bool AacFileWriter::close(Error* error) {
    if (!isOpen()) return true;
    const size_t frame = size_t(codec_->frame_size);
    // Whole frames only: drop a short tail, or pad a long one (encodeFrames pads).
    size_t tail = size_t(written_ % int64_t(frame));
    if (tail > 0 && tail < frame / 2 && pending_.size() >= tail) pending_.resize(pending_.size() - tail);
    size_t fade = std::min(pending_.size(), size_t(sampleRate_ / 100));
    // The gain runs from (fade-1)/fade down to 0 on the last sample. It is applied after the trim,
    // so it always ends the file that is kept.
    for (size_t i = 0; i < fade; ++i) pending_[pending_.size() - fade + i] *= float(fade - 1 - i) / float(fade);
    bool ok = encodeFrames(true, error);
    if (ok) {
        // A null frame starts the encoder's flush. EOF means it was already flushing.
        int rc = avcodec_send_frame(codec_, nullptr);
        ok = rc >= 0 || rc == AVERROR_EOF;
        if (!ok && error) *error = failure("Encoding failed", rc);
        if (ok) ok = drain(error);
    }
    if (ok) {
        int rc = av_write_trailer(format_);
        if (rc < 0) {
            ok = false;
            if (error) *error = failure("Cannot finish the file", rc);
        }
    }
    headerWritten_ = false;
    // Runs on success and failure alike. `samplesWritten()` still reports the count afterwards,
    // since abandon does not reset it.
    abandon();
    return ok;
}

void AacFileWriter::abandon() {
    // Also run by a writer that never opened, where FFmpeg may not be loaded.
    if (packet_) av_packet_free(&packet_);
    if (frame_) av_frame_free(&frame_);
    if (codec_) avcodec_free_context(&codec_);
    if (format_) {
        if (format_->pb) avio_closep(&format_->pb);
        // avformat_free_context does not null the pointer, and isOpen() reads `format_`, so it is
        // cleared by hand.
        avformat_free_context(format_);
        format_ = nullptr;
    }
    stream_ = nullptr;
    headerWritten_ = false;
    pending_.clear();
}

}  // namespace media
