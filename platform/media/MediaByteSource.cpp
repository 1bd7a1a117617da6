/*
 * Lets FFmpeg demux from a MediaByteSource instead of a file. IO turns the source's positioned
 * reads and its size into AVIOContext read and seek callbacks, keeping its own position.
 * SourceFormat::open builds the buffer, the I/O context and a format context that reads through
 * it, then probes the streams. IO owns the AVIOContext and its buffer, while the format context
 * marked as custom I/O is closed by ~SourceFormat.
 */
#include "media/MediaByteSource.h"

#include "media/LocalMediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {
// This is the size of the buffer avio_alloc_context is given, and the largest `size` a read
// callback is asked for.
constexpr int kIOBuffer = 32 * 1024;
}

struct SourceFormat::IO {
    std::shared_ptr<MediaByteSource> source;
    bool wait = true;
    int64_t pos = 0;
    AVIOContext* avio = nullptr;

    ~IO() {
        if (avio) {
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
    }

    static int read(void* opaque, uint8_t* buf, int size) {
        auto* io = static_cast<IO*>(opaque);
        int64_t got = io->source->readAt(io->pos, buf, size, io->wait);
        // A read of 0 bytes is end of file. kNotYet becomes EAGAIN, and any other negative result
        // becomes EIO.
        if (got == 0) return AVERROR_EOF;
        if (got == MediaByteSource::kNotYet) return AVERROR(EAGAIN);
        if (got < 0) return AVERROR(EIO);
        io->pos += got;
        return int(got);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* io = static_cast<IO*>(opaque);
        const int64_t size = io->source->size();
        // AVSEEK_SIZE asks only for the size. When the size is unknown (negative), the answer is
        // ENOSYS.
        if (whence & AVSEEK_SIZE) return size >= 0 ? size : AVERROR(ENOSYS);
        // AVSEEK_FORCE is a flag, not a mode, so it is cleared before the mode is compared.
        // SEEK_SET falls through with target = offset.
        whence &= ~AVSEEK_FORCE;
        int64_t target = offset;
        if (whence == SEEK_CUR) target = io->pos + offset;
        else if (whence == SEEK_END) {
            if (size < 0) return AVERROR(ENOSYS);
            // For example, a size of 1000 and an offset of -10 give a target of 990.
            target = size + offset;
        }
        if (target < 0) return AVERROR(EINVAL);
        // A seek only moves pos, and the next read asks readAt at that position. A position past
        // the end is accepted.
        io->pos = target;
        return target;
    }
};

std::unique_ptr<SourceFormat> SourceFormat::open(std::shared_ptr<MediaByteSource> source, bool wait) {
    if (!source || !ffmpeglib::load()) return nullptr;
    // Every early return below destroys `format`, and IO's destructor then frees whatever avio it
    // holds along with the buffer inside it.
    std::unique_ptr<SourceFormat> format(new SourceFormat());
    format->io_ = std::make_unique<IO>();
    format->io_->source = std::move(source);
    format->io_->wait = wait;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBuffer));
    if (!buffer) return nullptr;
    // The write flag is 0 and there is no write callback, so the context is read-only.
    format->io_->avio = avio_alloc_context(buffer, kIOBuffer, 0, format->io_.get(), &IO::read, nullptr, &IO::seek);
    if (!format->io_->avio) {
        av_free(buffer);
        return nullptr;
    }
    format->ctx_ = avformat_alloc_context();
    if (!format->ctx_) return nullptr;
    format->ctx_->pb = format->io_->avio;
    // AVFMT_FLAG_CUSTOM_IO keeps avformat_close_input from closing pb, which IO frees itself.
    format->ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context (not our I/O).
    if (openCustomInput(&format->ctx_) < 0) return nullptr;
    // On this failure ctx_ is already open, so the destructor closes it.
    if (avformat_find_stream_info(format->ctx_, nullptr) < 0) return nullptr;
    return format;
}

SourceFormat::~SourceFormat() {
    if (ctx_) avformat_close_input(&ctx_);
}

}  // namespace media
