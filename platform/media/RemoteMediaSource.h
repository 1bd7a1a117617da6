#pragma once
// A media file on an http(s) address, downloaded through platform/net (TLS always
// verified) into a file of the app's tmp/ folder and readable while it arrives. Only a 2xx
// answer counts as the file: an error status fails the source, and its body is never read
// as media. The progress handler runs on the transfer thread; it is also called once when
// the download ends (done or failed). The file is deleted with the source.
//
// Bytes count as arrived a little behind what the transfer reports, since the partial
// file is written through a buffer; all of them once the download is done.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/MediaByteSource.h"

namespace net {
class Task;
}

namespace media {

class RemoteMediaSource : public MediaByteSource, public std::enable_shared_from_this<RemoteMediaSource> {
public:
    struct State {
        int64_t arrived = 0;   // bytes readable now
        int64_t total = -1;    // -1 while unknown
        bool done = false;
        bool failed = false;
        std::string error;
    };
    using Handler = std::function<void(const State&)>;

    static bool isRemoteURL(const std::string& url);
    // Starts the download at once.
    static std::shared_ptr<RemoteMediaSource> start(const std::string& url, Handler progress);
    ~RemoteMediaSource() override;

    const std::string& url() const { return url_; }
    State state() const;
    // Stops the download; waiting readers fail.
    void cancel();

    int64_t readAt(int64_t offset, uint8_t* out, int64_t n, bool wait) override;
    int64_t size() const override;

    // What is held back of the reported bytes while the partial file may still sit in a
    // write buffer.
    static constexpr int64_t kUnflushedSlack = 64 * 1024;

private:
    RemoteMediaSource() = default;
    void update(const std::function<void(State&)>& change);

    std::string url_;
    std::string partialPath_, finalPath_;
    Handler progress_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    State state_;
    int64_t reported_ = 0;
    std::shared_ptr<net::Task> task_;
    FILE* file_ = nullptr;
    std::string filePath_;
};

}  // namespace media
