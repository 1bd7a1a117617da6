#pragma once
// A media file on an http(s) address, downloaded through platform/net (TLS always
// verified) into a file of the app's tmp/ folder and readable while it arrives. Only a 2xx
// answer counts as the file: an error status fails the source, and its body is never read
// as media. The progress handler runs on the transfer thread; it is also called once when
// the download ends (done or failed). The file is deleted with the source.
//
// Bytes count as arrived a little behind what the transfer reports, since the partial
// file is written through a buffer; all of them once the download is done.
//
// A source can also follow a download that someone else runs (follow()): the owner of that
// transfer reports its progress and its end, and the files stay where they are (the
// finished file is the owner's). Cancelling a followed source only lets its readers go.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    // Reads a download of `url` that another transfer writes to `partialPath` and moves to
    // `finalPath` once done; report() and finish() tell it how that transfer goes.
    static std::shared_ptr<RemoteMediaSource> follow(const std::string& url, std::string partialPath,
                                                     std::string finalPath);
    ~RemoteMediaSource() override;

    // Of a followed download, from any thread: bytes written to the partial file so far and
    // the whole length (-1 while unknown); then its end (on success the file is at the final
    // path). Ignored once the source has ended.
    void report(int64_t completed, int64_t total);
    void finish(bool ok, const std::string& error);
    // One more handler (beside the one given to start()) hears every change from now on, on
    // the reporting thread, for as long as the returned token is kept.
    [[nodiscard]] std::shared_ptr<void> addProgressHandler(Handler progress);
    bool isFollowing() const { return following_; }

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
    bool following_ = false;
    Handler progress_;
    std::vector<std::weak_ptr<Handler>> handlers_;  // guarded by m_
    mutable std::mutex m_;
    std::condition_variable cv_;
    State state_;
    int64_t reported_ = 0;
    std::shared_ptr<net::Task> task_;
    FILE* file_ = nullptr;
    std::string filePath_;
};

}  // namespace media
