#pragma once
// Images from the network. The downloader fetches an address once however many callers
// wait for it (each can cancel its own wait; the transfer stops when nobody waits), decodes
// off the main thread and answers on the main queue. The loader puts the cache in front:
// memory, then disk, then the downloader, and stores what it downloaded.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "net/HttpClient.h"
#include "ui/ImageCache.h"

namespace ui {

// Where a picture address that came with a message (or any other outside data) may be read
// from: http(s) from the network, through the downloader and its size bound; file:// only
// for a file inside the app's home (`path` gets it), read under gfx::DecodeLimits::network();
// anything else nowhere. Every reader of such an address asks here first.
enum class PictureSource { Network, HomeFile, Refused };
PictureSource pictureSourceForAddress(const std::string& url, std::string* path = nullptr);

class ImageDownloader {
public:
    using Completion = std::function<void(gfx::ImagePtr image, std::vector<uint8_t> data, std::optional<net::Error> error)>;

    static ImageDownloader& shared();

    // Seconds without progress before a download fails.
    double downloadTimeout() const { return timeout_; }
    void setDownloadTimeout(double seconds) { timeout_ = seconds; }

    // Bytes received so far and the bytes expected (-1 when the server gave no length).
    // Runs on the transfer thread, never on the main queue.
    using Progress = std::function<void(int64_t received, int64_t expected)>;

    // The completion runs on the main queue, unless the wait is cancelled first. The
    // token cancels it. `progress` hears the transfer this wait shares, until its wait ends.
    // `shownPixels` (see gfx::decodeImage): the box the picture is shown in, so it is decoded
    // no larger; waits for one address share one decoding, as large as the largest box asked
    // (whole when any wait asks for no box). A wait never gets a picture made for a smaller
    // box than its own: one that joins while the bytes are being decoded for a smaller box
    // has them decoded again.
    uint64_t download(const std::string& url, Completion completion, Progress progress = nullptr,
                      gfx::Size shownPixels = {});
    void cancel(uint64_t token);
    // Addresses being fetched now.
    size_t activeDownloadCount() const;
    // The shared downloader's count, 0 while it does not exist (asking starts nothing).
    static size_t sharedActiveDownloadCount();
    // Runs on the decoding thread each time a decoding has read its box and before it decodes
    // (tests hold a decoding there to let a wait join it).
    static void setDecodeGateForTesting(std::function<void()> gate);

private:
    ImageDownloader();
    struct Operation {
        uint64_t id = 0;
        std::shared_ptr<net::Task> task;
        std::map<uint64_t, Completion> waiters;
        std::map<uint64_t, Progress> progress;
        std::map<uint64_t, gfx::Size> boxes;  // each wait's own box (empty: whole)
        bool whole = false;  // a wait asked for the picture as it is
        gfx::Size box;       // else the largest box asked
        void want(uint64_t token, gfx::Size shown);
        gfx::Size decodeBox() const { return whole ? gfx::Size{} : box; }
    };
    struct Decoded {
        gfx::ImagePtr image;
        gfx::Size box;  // the box it was decoded for (empty: whole)
    };
    // Reads the operation's box now and decodes for it; off the main thread.
    Decoded decode(const std::string& url, uint64_t opId, const std::vector<uint8_t>& data) const;
    void reportProgress(const std::string& url, uint64_t opId, int64_t received, int64_t expected);
    void finished(const std::string& url, uint64_t opId, Decoded decoded, std::vector<uint8_t> data,
                  std::optional<net::Error> error);

    mutable std::mutex mutex_;
    std::map<std::string, Operation> ops_;
    std::map<uint64_t, std::string> tokenUrls_;
    uint64_t nextToken_ = 1, nextOp_ = 1;
    double timeout_ = 15;
    std::unique_ptr<net::Session> session_;
};

// Cache, then network. Main thread only.
class ImageLoader {
public:
    using Completion = std::function<void(gfx::ImagePtr image, std::optional<net::Error> error, ImageCacheType cacheType,
                                          const std::string& url)>;
    static ImageLoader& shared();
    // Always answers later on the main queue (never inside the call), unless cancelled.
    // `retryFailed` false: an address that failed lastingly before (see ImageRetryFailed in
    // NetworkImage.h) answers its earlier failure without asking the network.
    // `shownPixels`: the box the picture is shown in (see gfx::decodeImage); the picture is
    // kept in memory at that size, under ImageCache::memoryKeyForShownSize.
    uint64_t loadImage(const std::string& url, Completion completion, bool retryFailed = true,
                       gfx::Size shownPixels = {});
    void cancel(uint64_t token);
    // Whether the address failed lastingly in this run; forgetting it lets it be asked again.
    bool isFailedURL(const std::string& url) const { return failed_.count(url) != 0; }
    void forgetFailedURLs() { failed_.clear(); }

private:
    ImageLoader() = default;
    struct Load {
        bool cancelled = false;
        uint64_t download = 0;
    };
    std::map<uint64_t, std::shared_ptr<Load>> loads_;
    static constexpr size_t kMaxFailedURLs = 1000;
    std::map<std::string, net::Error> failed_;
    uint64_t next_ = 1;
};

}  // namespace ui
