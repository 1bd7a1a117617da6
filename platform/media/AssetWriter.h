#pragma once
// Writes an MPEG-4 file from sample buffers with FFmpeg: H.264 through libx264 (sized and
// cropped with libswscale) and AAC with FFmpeg's own encoder. The order of use is the
// platform's: add inputs, startWriting, startSessionAtSourceTime, append, then
// finishWriting (its completion runs on the writer's own queue) or cancelWriting, which
// deletes the partial file. Thread-safe. An append is checked on the caller's thread (a
// buffer the writer cannot take returns false) and encoded in order on the writer's own
// queue, so a slow encoder never holds up the capture; an encoder that fails later moves
// the writer to Failed (status(), error()) and finishWriting reports it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Queue.h"
#include "media/AssetWriterInput.h"
#include "media/MediaError.h"

struct AVFormatContext;

namespace media {

enum class AssetWriterStatus : int64_t { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
public:
    // Fails when the file already exists or its folder does not, or the type is not MPEG-4.
    static std::shared_ptr<AssetWriter> make(const std::string& path, const std::string& fileType, Error* error = nullptr);
    ~AssetWriter();

    const std::string& path() const { return path_; }
    bool canApplyOutputSettings(const VideoSettings& settings) const;
    bool canApplyOutputSettings(const AudioSettings& settings) const;
    bool canAddInput(const AssetWriterInputPtr& input) const;
    void addInput(const AssetWriterInputPtr& input);

    bool startWriting();
    void startSessionAtSourceTime(MediaTime time);
    void finishWriting(std::function<void()> completion);
    void cancelWriting();
    AssetWriterStatus status() const;
    Error error() const;

private:
    friend class AssetWriterInput;
    struct Track;
    AssetWriter() = default;
    bool append(AssetWriterInput& input, const SampleBufferPtr& buffer);
    void encodeQueued(AssetWriterInput& input, const SampleBufferPtr& buffer);
    bool encodeVideo(Track& track, const SampleBuffer& buffer);
    bool encodeAudio(Track& track, const SampleBuffer& buffer);
    bool sendAudio(Track& track, bool all);
    bool send(Track& track, bool flush);
    void fail(const std::string& what, int code);
    void release();

    std::string path_;
    mutable std::mutex mutex_;
    AssetWriterStatus status_ = AssetWriterStatus::Unknown;
    Error error_;
    std::vector<AssetWriterInputPtr> inputs_;
    std::vector<std::unique_ptr<Track>> tracks_;
    ::AVFormatContext* format_ = nullptr;
    bool sessionStarted_ = false;
    MediaTime sessionStart_;
    std::shared_ptr<fnd::SerialQueue> queue_;
    std::condition_variable encoded_;  // a queued buffer was taken by the encoder
};
using AssetWriterPtr = std::shared_ptr<AssetWriter>;

}  // namespace media
