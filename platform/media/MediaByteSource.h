#pragma once
// Bytes of a media file that may still be arriving (a download under way), read by FFmpeg
// through a custom I/O context (never FFmpeg's own network protocols, which do not verify
// certificates). A reader either waits for bytes that are not there yet (probing, on a
// worker thread) or is told at once that they are not (pictures, on the main thread).
#include <cstdint>
#include <memory>

struct AVFormatContext;

namespace media {

class MediaByteSource {
public:
    static constexpr int64_t kNotYet = -2;
    virtual ~MediaByteSource() = default;
    // Up to `n` bytes at `offset` into `out`: the count, 0 at the end, -1 on failure, and
    // kNotYet without `wait` when they have not arrived.
    virtual int64_t readAt(int64_t offset, uint8_t* out, int64_t n, bool wait) = 0;
    // The whole length; -1 while unknown.
    virtual int64_t size() const = 0;
};

// An opened container read through the source; closes and frees its I/O when destroyed.
class SourceFormat {
public:
    // Null when the container cannot be opened (also when bytes it needs are not there
    // yet and `wait` is false).
    static std::unique_ptr<SourceFormat> open(std::shared_ptr<MediaByteSource> source, bool wait);
    ~SourceFormat();
    SourceFormat(const SourceFormat&) = delete;
    SourceFormat& operator=(const SourceFormat&) = delete;
    AVFormatContext* context() const { return ctx_; }
    // Hands the context over (its I/O stays owned by this object, which must outlive it).
    AVFormatContext** contextSlot() { return &ctx_; }

    struct IO;

private:
    SourceFormat() = default;
    AVFormatContext* ctx_ = nullptr;
    std::unique_ptr<IO> io_;
};

}  // namespace media
