/*
 * Turns each added input into an FFmpeg encoder and MPEG-4 track at startWriting, then feeds
 * appended buffers through those encoders on one serial queue. All shared state (status_, tracks_,
 * format_, the session start) is guarded by mutex_. append checks a buffer under that lock on the
 * caller's thread, and encodeQueued later encodes it under the same lock, so encoding never
 * overlaps cancelWriting or finishWriting. Video is cropped and scaled to YUV 4:2:0 and timed in
 * 1/600 s ticks; sound is gathered into encoder-sized frames timed in samples; send moves each
 * encoder's packets into the file. A failure sets Failed with an error, and queued work after it
 * is skipped.
 */
#include "media/AssetWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace fs = std::filesystem;

namespace {
// Video ticks of 1/600 s: a frame 0.5 s after the session start gets pts 300. This is the
// encoder's time base, and the stream's until the muxer changes it.
constexpr AVRational kVideoTimeBase{1, 600};
}

// Per-input encoder state, built in startWriting in the order of inputs_, so tracks_[i] belongs to
// the input whose index_ is i. Its destructor frees the FFmpeg objects, which is why release only
// has to clear tracks_.
struct AssetWriter::Track {
    AssetWriterInputPtr input;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    // Last video pts given to the encoder; it starts below any real value so the first frame is
    // never bumped.
    int64_t lastPts = INT64_MIN;
    // audio
    std::vector<float> pending;
    // Pts of the next audio frame, in samples at the codec's rate; it is set from the first
    // buffer's offset to the session start.
    int64_t nextSample = 0;
    // Stays false until a buffer with sound at or after the session start arrives.
    bool audioStarted = false;
    ~Track() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

// Checks everything that can be known before encoding: the type must be MPEG-4, FFmpeg must load,
// the path must not exist yet, and its folder must exist. An empty parent means the current folder
// and passes. Each refusal sets CannotCreateFile and returns null, and nothing is made on disk
// here.
std::shared_ptr<AssetWriter> AssetWriter::make(const std::string& path, const std::string& fileType, Error* error) {
    auto refuse = [&](const std::string& text) -> std::shared_ptr<AssetWriter> {
        if (error) *error = {kMediaErrorDomain, ErrorCode::CannotCreateFile, text};
        return nullptr;
    };
    if (fileType != kFileTypeMPEG4) return refuse("Only MPEG-4 files can be written.");
    if (!ffmpeglib::load()) return refuse(ffmpeglib::loadError());
    std::error_code ec;
    fs::path p(path);
    if (path.empty() || fs::exists(p, ec)) return refuse("The file already exists: " + path);
    auto parent = p.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) return refuse("The folder does not exist: " + parent.string());
    // The encoders' statistics are not for the app's output.
    static std::once_flag quiet;
    // Lowers FFmpeg's process-wide log level once, and only if it is set to print more than
    // errors.
    std::call_once(quiet, [] { if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR); });
    auto writer = std::shared_ptr<AssetWriter>(new AssetWriter());
    writer->path_ = path;
    // Appends are encoded in the order they were made, and finishWriting's task runs after every
    // append queued before it.
    writer->queue_ = std::make_shared<fnd::SerialQueue>("media.assetwriter.finish");
    return writer;
}

AssetWriter::~AssetWriter() {
    std::lock_guard lock(mutex_);
    release();
}

// Callers hold mutex_. A second call does nothing more, since format_ is reset to null and tracks_
// is left empty.
void AssetWriter::release() {
    tracks_.clear();
    if (format_) {
        if (format_->pb) avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
}

// Zero bit rate, frame rate or key frame interval is allowed here and picks a default in
// startWriting; libx264 must be present.
bool AssetWriter::canApplyOutputSettings(const VideoSettings& s) const {
    return s.codec == kVideoCodecH264 && s.width >= 2 && s.height >= 2 && s.width <= 8192 && s.height <= 8192 &&
           s.averageBitRate >= 0 && s.expectedSourceFrameRate >= 0 && s.maxKeyFrameInterval >= 0 &&
           avcodec_find_encoder_by_name("libx264") != nullptr;
}

// A zero rate or channel count is allowed and picks a default in startWriting (mono for channels).
bool AssetWriter::canApplyOutputSettings(const AudioSettings& s) const {
    return s.formatID == kAudioFormatMPEG4AAC && s.sampleRate >= 0 && s.channels >= 0 && s.channels <= 2 &&
           s.bitRate >= 0;
}

// An input is refused when it is null, when writing has started or ended, when it already belongs
// to a writer, or when an input of its media type is already added. So there is at most one video
// track and one audio track.
bool AssetWriter::canAddInput(const AssetWriterInputPtr& input) const {
    if (!input) return false;
    std::lock_guard lock(mutex_);
    if (status_ != AssetWriterStatus::Unknown || !input->writer_.expired()) return false;
    return std::none_of(inputs_.begin(), inputs_.end(),
                        [&](const AssetWriterInputPtr& i) { return i->mediaType() == input->mediaType(); });
}

// The recorded position later picks this input's track out of tracks_.
void AssetWriter::addInput(const AssetWriterInputPtr& input) {
    if (!canAddInput(input)) return;
    std::lock_guard lock(mutex_);
    input->writer_ = weak_from_this();
    input->index_ = int(inputs_.size());
    inputs_.push_back(input);
}

// Only negative codes are FFmpeg errors and add their text; a code of 0 gives the message alone.
// Callers hold mutex_.
void AssetWriter::fail(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    if (code < 0) av_strerror(code, text, sizeof text);
    status_ = AssetWriterStatus::Failed;
    error_ = {kMediaErrorDomain, ErrorCode::EncoderFailed, what + (code < 0 ? std::string(": ") + text : "")};
}

// Works only from Unknown. Builds one encoder and stream per input, then opens the file and writes
// the header. Any failure on the way leaves the writer Failed with its error, frees what was built
// and deletes the path.
bool AssetWriter::startWriting() {
    std::lock_guard lock(mutex_);
    if (status_ != AssetWriterStatus::Unknown) return false;
    auto failWith = [&](const std::string& what, int code = 0) {
        fail(what, code);
        release();
        std::error_code ec;
        fs::remove(path_, ec);
        return false;
    };
    int rc = avformat_alloc_output_context2(&format_, nullptr, "mp4", path_.c_str());
    if (rc < 0 || !format_) return failWith("cannot make the MPEG-4 writer", rc);
    for (auto& input : inputs_) {
        auto track = std::make_unique<Track>();
        track->input = input;
        track->packet = av_packet_alloc();
        track->frame = av_frame_alloc();
        if (input->mediaType() == MediaType::Video) {
            const auto& s = input->videoSettings();
            const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
            if (!encoder) return failWith("no H.264 encoder");
            track->codec = avcodec_alloc_context3(encoder);
            auto* c = track->codec;
            // YUV 4:2:0 needs even sizes, so an odd size loses one pixel: 1281 becomes 1280.
            c->width = s.width & ~1;
            c->height = s.height & ~1;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = kVideoTimeBase;
            // Zero means no hint: 30 frames per second is assumed, and 250 frames between key
            // frames below.
            double fps = s.expectedSourceFrameRate > 0 ? s.expectedSourceFrameRate : 30;
            c->framerate = av_d2q(fps, 1000);
            if (s.averageBitRate > 0) c->bit_rate = s.averageBitRate;
            c->gop_size = s.maxKeyFrameInterval > 0 ? s.maxKeyFrameInterval : 250;
            // With no B-frames, packets leave in presentation order, so the rising pts set in
            // encodeVideo also serve as decode times.
            c->max_b_frames = 0;
            // MPEG-4 keeps the codec setup in the track header, so the encoder must put it in
            // extradata rather than in the stream.
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            av_opt_set(c->priv_data, "preset", "veryfast", 0);
            av_opt_set(c->priv_data, "tune", "zerolatency", 0);
            // The expected rate is a hint: the bit rate is spent by the frames' own times.
            av_opt_set(c->priv_data, "x264-params", "force-cfr=0", 0);
            if (s.profileLevel == kVideoProfileLevelH264BaselineAutoLevel) av_opt_set(c->priv_data, "profile", "baseline", 0);
        } else {
            const auto& s = input->audioSettings();
            const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!encoder) return failWith("no AAC encoder");
            track->codec = avcodec_alloc_context3(encoder);
            auto* c = track->codec;
            int hintRate = input->sourceFormatHint() ? input->sourceFormatHint()->sampleRate : 0;
            // The rate comes from the setting, else the source hint, else 44100 Hz. append and
            // encodeAudio refuse sound at any other rate.
            c->sample_rate = s.sampleRate > 0 ? s.sampleRate : (hintRate > 0 ? hintRate : 44100);
            int channels = s.channels > 0 ? s.channels : 1;
            av_channel_layout_default(&c->ch_layout, channels);
            // Planar float is the sample layout FFmpeg's AAC encoder takes.
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            // The default is 64 kbit/s per channel, so stereo gets 128000.
            c->bit_rate = s.bitRate > 0 ? s.bitRate : 64000 * channels;
            c->time_base = {1, c->sample_rate};
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if ((rc = avcodec_open2(track->codec, track->codec->codec, nullptr)) < 0) return failWith("cannot open the encoder", rc);
        track->stream = avformat_new_stream(format_, nullptr);
        if (!track->stream) return failWith("cannot add a track");
        avcodec_parameters_from_context(track->stream->codecpar, track->codec);
        track->stream->time_base = track->codec->time_base;
        if (input->mediaType() == MediaType::Video) {
            // The transform goes into the track header as given: a rotate tag would keep
            // only the angle and lose the mirror of the front camera.
            auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(track->stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            if (!matrix) return failWith("cannot store the track transform");
            auto t = input->transform();
            auto fixed = [](double v) { return int32_t(std::lround(v * 65536.0)); };
            // Display matrix layout: a, b, c, d, tx and ty are 16.16 fixed point, the two
            // perspective terms are 0, and the last corner is 1.0 in 2.30 (1 << 30). A 90 degree
            // turn (a 0, b 1, c -1, d 0) is stored as 0, 65536, -65536, 0.
            int32_t values[9] = {fixed(t.a), fixed(t.b), 0, fixed(t.c), fixed(t.d), 0, fixed(t.tx), fixed(t.ty), 1 << 30};
            std::copy(values, values + 9, matrix);
        }
        tracks_.push_back(std::move(track));
    }
    // The file is opened only after every track is set up, so a track that cannot be built is
    // refused before any bytes are written.
    if ((rc = avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE)) < 0) return failWith("cannot create the file", rc);
    if ((rc = avformat_write_header(format_, nullptr)) < 0) return failWith("cannot write the file header", rc);
    status_ = AssetWriterStatus::Writing;
    return true;
}

// Only the first call made while Writing counts; later calls, and calls before startWriting, are
// ignored. append refuses buffers until this has run.
void AssetWriter::startSessionAtSourceTime(MediaTime time) {
    std::lock_guard lock(mutex_);
    if (status_ != AssetWriterStatus::Writing || sessionStarted_) return;
    sessionStarted_ = true;
    sessionStart_ = time;
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
    auto writer = writer_.lock();
    return writer && !finished_ && writer->status() == AssetWriterStatus::Writing &&
           (type_ == MediaType::Audio || queued_ < kReadyFrames);
}

bool AssetWriterInput::appendSampleBuffer(const SampleBufferPtr& buffer) {
    auto writer = writer_.lock();
    return writer && !finished_ && writer->append(*this, buffer);
}

// Runs on the caller's thread: it checks the buffer, then queues it for encodeQueued. A video
// append blocks while kMaxQueuedFrames frames are waiting; the wait gives up mutex_ so the queue
// can drain. The wait ends when a frame is encoded, or on cancel or failure, which returns false.
// An audio rate mismatch is caught here and fails the writer at once.
bool AssetWriter::append(AssetWriterInput& appended, const SampleBufferPtr& buffer) {
    std::unique_lock lock(mutex_);
    if (status_ != AssetWriterStatus::Writing || !sessionStarted_ || !buffer || appended.index_ < 0 ||
        buffer->mediaType() != appended.mediaType())
        return false;
    // The queued work holds the input as the writer does.
    AssetWriterInputPtr input = inputs_[size_t(appended.index_)];
    Track& track = *tracks_[size_t(input->index_)];
    if (input->mediaType() == MediaType::Audio && buffer->formatDescription()->sampleRate != track.codec->sample_rate) {
        fail("the audio rate differs from the track's", 0);
        return false;
    }
    if (input->mediaType() == MediaType::Video) {
        encoded_.wait(lock, [&] {
            return input->queued_ < AssetWriterInput::kMaxQueuedFrames || status_ != AssetWriterStatus::Writing;
        });
        if (status_ != AssetWriterStatus::Writing) return false;
    }
    // The count rises before the task is queued, so isReadyForMoreMediaData and the wait above see
    // it at once.
    ++input->queued_;
    auto self = shared_from_this();
    // The task holds the writer and the buffer until it runs, so neither can be destroyed while it
    // is queued.
    queue_->async([self, input, buffer] { self->encodeQueued(*input, buffer); });
    return true;
}

// Encodes only while Writing; after a cancel or failure the buffer is dropped. The count still
// falls, so a waiting append wakes. The notify comes after the lock is released.
void AssetWriter::encodeQueued(AssetWriterInput& input, const SampleBufferPtr& buffer) {
    {
        std::lock_guard lock(mutex_);
        if (status_ == AssetWriterStatus::Writing) {
            Track& track = *tracks_[size_t(input.index_)];
            if (input.mediaType() == MediaType::Video)
                encodeVideo(track, *buffer);
            else
                encodeAudio(track, *buffer);
        }
        --input.queued_;
    }
    encoded_.notify_all();
}

// Hands over the track's frame, or with flush a null that drains the encoder, then writes every
// packet the encoder has ready. EAGAIN (it needs more input) and EOF (it is drained) end the loop
// normally; any other code fails the writer. A repeated flush gets EOF from the send, and that is
// let pass.
bool AssetWriter::send(Track& track, bool flush) {
    int rc = avcodec_send_frame(track.codec, flush ? nullptr : track.frame);
    if (rc < 0 && !(flush && rc == AVERROR_EOF)) {
        fail("the encoder refused a frame", rc);
        return false;
    }
    while ((rc = avcodec_receive_packet(track.codec, track.packet)) == 0) {
        // Writing the header may have changed the stream's time base, so packets move from the
        // codec's time base to the stream's.
        av_packet_rescale_ts(track.packet, track.codec->time_base, track.stream->time_base);
        track.packet->stream_index = track.stream->index;
        if ((rc = av_interleaved_write_frame(format_, track.packet)) < 0) {
            fail("cannot write to the file", rc);
            return false;
        }
    }
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
        fail("the encoder failed", rc);
        return false;
    }
    return true;
}

bool AssetWriter::encodeVideo(Track& track, const SampleBuffer& buffer) {
    double offset = buffer.presentationTime().seconds() - sessionStart_.seconds();
    if (offset < -1e-9) return true;  // before the session: not part of the file
    // A frame up to 1e-9 s early is placed at 0; a frame 1.25 s in gets pts 750.
    int64_t pts = std::llround(std::max(0.0, offset) * kVideoTimeBase.den);
    // Pts must rise: two frames that both round to 300 go out as 300 and 301.
    if (pts <= track.lastPts) pts = track.lastPts + 1;
    auto* c = track.codec;
    int sw = buffer.formatDescription()->width, sh = buffer.formatDescription()->height;
    // Aspect fill: the middle of the source with the output's shape, scaled to fill it.
    int cw = sw, ch = sh;
    const auto& s = track.input->videoSettings();
    if (s.scalingMode == kVideoScalingModeResizeAspectFill) {
        // Cross products compare the two shapes without dividing. Example: a 1920x1080 source into
        // a 1080x1080 output gives 1920*1080 > 1080*1080. The kept width is then 1080*1080/1080 =
        // 1080, and cx below is (1920-1080)/2 = 420. Other scaling modes stretch the whole source.
        if (int64_t(sw) * c->height > int64_t(sh) * c->width)
            cw = std::max(1, int(std::lround(double(sh) * c->width / c->height)));
        else
            ch = std::max(1, int(std::lround(double(sw) * c->height / c->width)));
    }
    int cx = (sw - cw) / 2, cy = (sh - ch) / 2;
    track.sws = sws_getCachedContext(track.sws, cw, ch, AV_PIX_FMT_BGRA, c->width, c->height, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!track.sws) {
        fail("cannot scale the frame", 0);
        return false;
    }
    // A new buffer is taken for each frame, so an earlier buffer the encoder still refers to is
    // not written over.
    av_frame_unref(track.frame);
    track.frame->format = c->pix_fmt;
    track.frame->width = c->width;
    track.frame->height = c->height;
    int rc = av_frame_get_buffer(track.frame, 0);
    if (rc < 0) {
        fail("out of memory", rc);
        return false;
    }
    // Source rows start at the crop's corner: cy rows of stride bytes down, then cx pixels of 4
    // bytes across.
    const uint8_t* src[4] = {buffer.pixels().data() + size_t(cy) * buffer.stride() + size_t(cx) * 4, nullptr, nullptr, nullptr};
    int srcStride[4] = {buffer.stride(), 0, 0, 0};
    sws_scale(track.sws, src, srcStride, 0, ch, track.frame->data, track.frame->linesize);
    track.frame->pts = pts;
    track.lastPts = pts;
    return send(track, false);
}

// Cuts pending into frames of the encoder's frame size (1024 when it gives none) and sends each
// one, timed by nextSample. With all set, the short last piece goes too. Example with 2500
// pending: two frames of 1024 go and 452 stay for the next call; with all set, a third frame of
// 452 goes. The consumed part is erased once at the end.
bool AssetWriter::sendAudio(Track& track, bool all) {
    auto* c = track.codec;
    int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    int channels = c->ch_layout.nb_channels;
    size_t at = 0;
    while (track.pending.size() - at >= size_t(frameSize) || (all && at < track.pending.size())) {
        int n = int(std::min(track.pending.size() - at, size_t(frameSize)));
        av_frame_unref(track.frame);
        track.frame->format = c->sample_fmt;
        track.frame->nb_samples = n;
        track.frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&track.frame->ch_layout, &c->ch_layout);
        int rc = av_frame_get_buffer(track.frame, 0);
        if (rc < 0) {
            fail("out of memory", rc);
            return false;
        }
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n(track.pending.data() + at, n, reinterpret_cast<float*>(track.frame->data[ch]));
        track.frame->pts = track.nextSample;
        track.nextSample += n;
        at += size_t(n);
        if (!send(track, false)) return false;
    }
    track.pending.erase(track.pending.begin(), track.pending.begin() + ptrdiff_t(at));
    return true;
}

// Checks the rate again on the queue and places the first sound against the session start. It then
// adds the samples to pending and sends whole frames. After the first buffer, samples run on from
// nextSample whatever each buffer's time.
bool AssetWriter::encodeAudio(Track& track, const SampleBuffer& buffer) {
    auto* c = track.codec;
    int sourceRate = buffer.formatDescription()->sampleRate;
    if (sourceRate != c->sample_rate) {
        fail("the audio rate differs from the track's", 0);
        return false;
    }
    const auto& samples = buffer.samples();
    size_t skip = 0;
    if (!track.audioStarted) {
        // The file starts with the session: sound heard before it is left out, and a gap
        // before the first sound is left as a gap in the track's timing.
        double offset = buffer.presentationTime().seconds() - sessionStart_.seconds();
        // Example at 48000 Hz with the session at 10.0 s: a first buffer at 9.9 s gives -4800, so
        // its first 4800 samples are skipped and the track starts at 0. A first buffer at 10.5 s
        // starts the track at sample 24000.
        int64_t first = std::llround(offset * sourceRate);
        if (first < 0) {
            skip = size_t(std::min<int64_t>(-first, int64_t(samples.size())));
            first = 0;
        }
        // A buffer lying wholly before the session leaves audioStarted false, so the next buffer
        // is placed afresh.
        if (skip == samples.size()) return true;
        track.audioStarted = true;
        track.nextSample = first;
    }
    track.pending.insert(track.pending.end(), samples.begin() + ptrdiff_t(skip), samples.end());
    return sendAudio(track, false);
}

// When not writing there is no flush, but the completion still runs on the queue. From Unknown the
// writer becomes Failed with NotPrepared; Failed, Cancelled and Completed stay as they are.
void AssetWriter::finishWriting(std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        if (status_ != AssetWriterStatus::Writing) {
            if (status_ == AssetWriterStatus::Unknown) {
                status_ = AssetWriterStatus::Failed;
                error_ = {kMediaErrorDomain, ErrorCode::NotPrepared, "The writer has not started writing."};
            }
            queue_->async([completion] { if (completion) completion(); });
            return;
        }
    }
    auto self = shared_from_this();
    queue_->async([self, completion] {
        {
            std::lock_guard lock(self->mutex_);
            // A cancel or failure that came first leaves nothing to flush.
            if (self->status_ == AssetWriterStatus::Writing) {
                bool ok = true;
                for (auto& t : self->tracks_) {
                    // Each audio track first sends its short remainder, then every encoder is
                    // drained. Once a step fails, the && skips the rest, and no trailer is
                    // written.
                    if (t->input->mediaType() == MediaType::Audio) ok = ok && self->sendAudio(*t, true);
                    ok = ok && self->send(*t, true);
                }
                int rc = ok ? av_write_trailer(self->format_) : 0;
                if (ok && rc < 0) {
                    self->fail("cannot finish the file", rc);
                    ok = false;
                }
                // The file is closed either way; only a completed one is kept.
                self->release();
                if (ok) {
                    self->status_ = AssetWriterStatus::Completed;
                } else {
                    std::error_code ec;
                    fs::remove(self->path_, ec);
                }
            }
        }
        // The completion runs outside the lock, so it may call status() or error(), which take
        // mutex_.
        if (completion) completion();
    });
}

// Works from Unknown, Writing or Failed: frees the encoders, deletes the file and marks the writer
// Cancelled. Queued encodes then drop their buffers, and the notify wakes an append waiting for
// room so it returns false.
void AssetWriter::cancelWriting() {
    {
        std::lock_guard lock(mutex_);
        if (status_ == AssetWriterStatus::Completed || status_ == AssetWriterStatus::Cancelled) return;
        release();
        status_ = AssetWriterStatus::Cancelled;
        std::error_code ec;
        fs::remove(path_, ec);
    }
    encoded_.notify_all();
}

AssetWriterStatus AssetWriter::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

Error AssetWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace media
