/*
 * Fetches pictures by address and hands them to callers on the main run loop. ImageDownloader
 * keeps one Operation per address in `ops_`, and `tokenUrls_` maps each caller's token back to its
 * address; both are guarded by `mutex_`. Transfers and file reads decode on a background thread,
 * then post to `finished`, which answers the waits. Each Operation has an id, so a result whose
 * operation was cancelled or replaced answers nobody. ImageLoader sits in front of the downloader
 * and tries, in order, the memory cache, its list of lasting failures and the disk, then the
 * network, storing whatever the network gave.
 */
#include "ui/ImageDownloader.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "foundation/AppHome.h"
#include "foundation/Queue.h"
#include "graphics/ImageLimits.h"
#include "foundation/RunLoop.h"
#include "net/Url.h"

namespace ui {

namespace {

net::Error makeError(int code, std::string message) {
    net::Error e;
    e.code = code;
    e.message = std::move(message);
    return e;
}

}  // namespace

namespace {
// Set once `shared()` builds the downloader, so `sharedActiveDownloadCount` can read it without
// creating one.
std::atomic<ImageDownloader*> gSharedDownloader{nullptr};

// The test gate has its own mutex, apart from `mutex_`, so setting it never waits on a running
// transfer.
std::mutex& decodeGateMutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& decodeGate() {
    static std::function<void()> gate;
    return gate;
}

// A zero or negative side means no box, that is, the whole picture.
bool isBox(gfx::Size s) { return s.width > 0 && s.height > 0; }

// Whether a picture decoded for box `made` is as large as one asked for box `asked`
// (an empty box: the whole picture).
bool covers(gfx::Size made, gfx::Size asked) {
    // For example, a whole decode covers any request. A 300x300 decode asked for the whole picture
    // gives false. A 200x100 decode asked for 150x150 also gives false, because it is too short.
    if (!isBox(made)) return true;
    if (!isBox(asked)) return false;
    return made.width >= asked.width && made.height >= asked.height;
}
}  // namespace

void ImageDownloader::setDecodeGateForTesting(std::function<void()> gate) {
    std::lock_guard<std::mutex> lock(decodeGateMutex());
    decodeGate() = std::move(gate);
}

PictureSource pictureSourceForAddress(const std::string& url, std::string* path) {
    const net::UrlParts parts = net::parseUrl(url);
    std::string scheme = parts.scheme;
    for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "http" || scheme == "https") return net::hasSchemeAndHost(url) ? PictureSource::Network : PictureSource::Refused;
    if (scheme != "file") return PictureSource::Refused;
    // "file:///path" (or "file://localhost/path"), as the app writes its own files' addresses.
    std::string host = parts.authority;
    for (auto& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!parts.hasAuthority || (!host.empty() && host != "localhost") || parts.path.empty() || parts.path[0] != '/')
        return PictureSource::Refused;
    if (!fnd::AppHome::contains(parts.path)) return PictureSource::Refused;
    if (path) *path = parts.path;
    return PictureSource::HomeFile;
}

// An empty box marks the operation whole. Otherwise the shared box grows side by side: asks of
// 100x300 and 200x150 give 200x300.
void ImageDownloader::Operation::want(uint64_t token, gfx::Size shown) {
    if (!isBox(shown)) {
        boxes[token] = {};
        whole = true;
        return;
    }
    boxes[token] = shown;
    box = {std::max(box.width, shown.width), std::max(box.height, shown.height)};
}

// Box check: if the operation was cancelled or replaced, the box stays empty and the bytes decode
// whole.
ImageDownloader::Decoded ImageDownloader::decode(const std::string& url, uint64_t opId,
                                                 const std::vector<uint8_t>& data) const {
    Decoded d;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = ops_.find(url);
        // Reading the box under the lock, just before decoding, lets a wait that joined during the
        // transfer enlarge this decode.
        if (it != ops_.end() && it->second.id == opId) d.box = it->second.decodeBox();
    }
    // The gate is copied under its lock and run outside it, so a test can hold the decode here
    // while `download` adds a wait.
    std::function<void()> gate;
    {
        std::lock_guard<std::mutex> lock(decodeGateMutex());
        gate = decodeGate();
    }
    if (gate) gate();
    d.image = gfx::decodeImage(data, ImageCache::scaleForKey(url), gfx::DecodeLimits::network(), d.box);
    return d;
}

// The lambda runs once. The release store pairs with the acquire load in
// `sharedActiveDownloadCount`, which therefore sees a fully built object.
ImageDownloader& ImageDownloader::shared() {
    // Never destroyed: transfers may still report while the process ends.
    static ImageDownloader* d = [] {
        auto* made = new ImageDownloader();
        gSharedDownloader.store(made, std::memory_order_release);
        return made;
    }();
    return *d;
}

size_t ImageDownloader::sharedActiveDownloadCount() {
    auto* d = gSharedDownloader.load(std::memory_order_acquire);
    return d ? d->activeDownloadCount() : 0;
}

ImageDownloader::ImageDownloader() : session_(std::make_unique<net::Session>(nullptr)) {}

size_t ImageDownloader::activeDownloadCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ops_.size();
}

// Every call gets its own token, even one that joins an existing operation. A join only adds its
// completion, box and progress handler; no second transfer starts.
uint64_t ImageDownloader::download(const std::string& url, Completion completion, Progress progress,
                                   gfx::Size shownPixels) {
    std::shared_ptr<net::Task> start;
    uint64_t token;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        token = nextToken_++;
        tokenUrls_[token] = url;
        auto it = ops_.find(url);
        if (it != ops_.end()) {
            it->second.want(token, shownPixels);
            it->second.waiters[token] = std::move(completion);
            if (progress) it->second.progress[token] = std::move(progress);
            return token;
        }
        Operation op;
        op.id = nextOp_++;
        op.waiters[token] = std::move(completion);
        op.want(token, shownPixels);
        if (progress) op.progress[token] = std::move(progress);
        std::string scheme = net::parseUrl(url).scheme;
        for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
        // The operation is stored before the read is queued, so `decode` can find its box. The
        // address is checked again inside the read.
        if (scheme == "file") {
            // A picture stored by the app: read off the main thread, and only from inside the
            // app's home, since the address may come from a peer's message.
            uint64_t opId = op.id;
            ops_[url] = std::move(op);
            fnd::globalQueue(fnd::QueuePriority::Default).async([this, url, opId] {
                std::string path;
                std::optional<net::Error> error;
                std::vector<uint8_t> data;
                Decoded decoded;
                if (pictureSourceForAddress(url, &path) != PictureSource::HomeFile) {
                    error = makeError(net::ErrorCode::BadURL, "outside the app's home");
                } else if (auto bytes = gfx::readImageFile(path, gfx::DecodeLimits::network()); !bytes) {
                    error = makeError(net::ErrorCode::FileDoesNotExist, "no such file, or no picture file");
                } else {
                    data = std::move(*bytes);
                    decoded = decode(url, opId, data);
                    if (!decoded.image) error = makeError(net::ErrorCode::CannotDecodeContentData, "not an image");
                }
                // The bytes go into a shared pointer because the posted lambda holds them by copy;
                // `finished` then moves them out. On an error it passes an empty vector.
                auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(data));
                fnd::RunLoop::main().post([this, url, opId, decoded, bytes, error] {
                    finished(url, opId, decoded, error ? std::vector<uint8_t>{} : std::move(*bytes), error);
                });
            });
            return token;
        }
        net::HttpRequest request;
        request.url = url;
        request.timeoutInterval = timeout_;
        request.setHeader("Accept", "image/*,*/*;q=0.8");
        // Addresses come from peers: no picture needs more than this.
        request.maxBodyBytes = 16LL * 1024 * 1024;
        uint64_t opId = op.id;
        // Runs on the transfer thread: decoding stays off the main thread.
        op.task = session_->dataTask(
            request, nullptr,
            [this, url, opId](const net::Progress& p) { reportProgress(url, opId, p.completedUnitCount, p.totalUnitCount); },
            [this, url, opId](const std::shared_ptr<net::Task>&, net::TaskResult r) {
                Decoded decoded;
                std::optional<net::Error> error = r.error;
                // A missing response counts as status 0, so without a transport error it still
                // fails as a bad server response.
                int status = r.response ? r.response->statusCode : 0;
                if (!error && (status < 200 || status > 299))
                    error = makeError(net::ErrorCode::BadServerResponse, "HTTP status " + std::to_string(status));
                if (!error) {
                    decoded = decode(url, opId, r.data);
                    if (!decoded.image) error = makeError(net::ErrorCode::CannotDecodeContentData, "not an image");
                }
                auto data = std::make_shared<std::vector<uint8_t>>(std::move(r.data));
                fnd::RunLoop::main().post([this, url, opId, decoded, data, error] {
                    finished(url, opId, decoded, error ? std::vector<uint8_t>{} : std::move(*data), error);
                });
            });
        // `resume` is called only after the lock is released, since the task's callbacks
        // themselves take `mutex_`.
        start = op.task;
        ops_[url] = std::move(op);
    }
    start->resume();
    return token;
}

// Runs on the main run loop. On an error every wait is answered with it. On success a wait stays
// only if the decode's box does not cover its own box. For example, bytes decoded for 100x100
// answer a 100x100 wait, while a 300x300 wait that joined meanwhile stays for a second decode at
// the operation's box.
void ImageDownloader::finished(const std::string& url, uint64_t opId, Decoded decoded, std::vector<uint8_t> data,
                               std::optional<net::Error> error) {
    std::map<uint64_t, Completion> answered;
    std::shared_ptr<std::vector<uint8_t>> again;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = ops_.find(url);
        // A cancelled operation (or an older one for the same address) answers nobody.
        if (it == ops_.end() || it->second.id != opId) return;
        Operation& op = it->second;
        // Waits that joined once the decoding had read its box may want a larger picture:
        // they stay for a decoding of the same bytes at the box asked now.
        for (auto w = op.waiters.begin(); w != op.waiters.end();) {
            if (decoded.image && !covers(decoded.box, op.boxes[w->first])) {
                ++w;
                continue;
            }
            // An answered token is dropped from every map, so a later `cancel` with it finds
            // nothing.
            tokenUrls_.erase(w->first);
            op.progress.erase(w->first);
            op.boxes.erase(w->first);
            answered.insert(op.waiters.extract(w++));
        }
        if (op.waiters.empty()) {
            ops_.erase(it);
        } else {
            op.task.reset();  // the transfer is over
            // Copied rather than moved: `data` still goes to the waits answered below.
            again = std::make_shared<std::vector<uint8_t>>(data);
        }
    }
    // The second decode re-enters `finished` with the same id. If the waits that remain were
    // cancelled meanwhile, nobody is answered.
    if (again) {
        fnd::globalQueue(fnd::QueuePriority::Default).async([this, url, opId, again] {
            Decoded redone = decode(url, opId, *again);
            std::optional<net::Error> error;
            if (!redone.image) error = makeError(net::ErrorCode::CannotDecodeContentData, "not an image");
            fnd::RunLoop::main().post([this, url, opId, redone, again, error] {
                finished(url, opId, redone, error ? std::vector<uint8_t>{} : std::move(*again), error);
            });
        });
    }
    // Completions run outside the lock, so they may call `download` or `cancel` again.
    for (auto& [token, c] : answered)
        if (c) c(decoded.image, data, error);
}

// Handlers are copied under the lock and run outside it. Reports from a cancelled or replaced
// operation are dropped.
void ImageDownloader::reportProgress(const std::string& url, uint64_t opId, int64_t received, int64_t expected) {
    std::vector<Progress> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = ops_.find(url);
        if (it == ops_.end() || it->second.id != opId) return;
        for (auto& [token, p] : it->second.progress) handlers.push_back(p);
    }
    for (auto& p : handlers) p(received, expected);
}

// Cancelling removes only this token's wait. When the last wait leaves, the operation is erased
// and its transfer, if any, is stopped outside the lock. A file read has no task, and its later
// result is dropped by the id check.
void ImageDownloader::cancel(uint64_t token) {
    std::shared_ptr<net::Task> stop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto t = tokenUrls_.find(token);
        if (t == tokenUrls_.end()) return;
        std::string url = t->second;
        tokenUrls_.erase(t);
        auto it = ops_.find(url);
        if (it == ops_.end()) return;
        it->second.waiters.erase(token);
        it->second.progress.erase(token);
        it->second.boxes.erase(token);
        if (it->second.waiters.empty()) {
            stop = it->second.task;
            ops_.erase(it);
        }
    }
    if (stop) stop->cancel();
}

// ---------------------------------------------------------------- loader

ImageLoader& ImageLoader::shared() {
    // Created once and never destroyed.
    static ImageLoader* loader = new ImageLoader();
    return *loader;
}

namespace {

// Failures that a later try may not meet: the network, not the address, was at fault.
bool transient(const net::Error& e) {
    using namespace net::ErrorCode;
    // Errors in this list are never recorded in `failed_`, so the next load asks the network
    // again.
    return e.code == Cancelled || e.code == TimedOut || e.code == CannotFindHost || e.code == CannotConnectToHost ||
           e.code == NetworkConnectionLost;
}

}  // namespace

// The Load is shared with every queued step, so `cancel` stops each one through its `cancelled`
// flag. `finish` forgets the token and answers just once, and only if the load was not cancelled.
uint64_t ImageLoader::loadImage(const std::string& url, Completion completion, bool retryFailed, gfx::Size shownPixels) {
    uint64_t token = next_++;
    auto load = std::make_shared<Load>();
    loads_[token] = load;
    auto finish = [this, token, load, url, completion](gfx::ImagePtr image, std::optional<net::Error> error,
                                                       ImageCacheType type) {
        if (load->cancelled) return;
        loads_.erase(token);
        if (completion) completion(image, error, type, url);
    };
    if (url.empty()) {
        // Even an empty address answers through a post, never inside this call.
        fnd::RunLoop::main().post([finish] { finish(nullptr, makeError(net::ErrorCode::BadURL, "no address"), ImageCacheType::None); });
        return token;
    }
    const std::string memoryKey = ImageCache::memoryKeyForShownSize(url, shownPixels);
    // The picture made for this size, else the whole one if it is in memory anyway.
    auto inMemory = ImageCache::shared().imageFromMemory(memoryKey);
    // When no picture was made for this box, the whole picture kept under the plain address is
    // used instead.
    if (!inMemory && memoryKey != url) inMemory = ImageCache::shared().imageFromMemory(url);
    if (auto image = inMemory) {
        fnd::RunLoop::main().post([finish, image] { finish(image, std::nullopt, ImageCacheType::Memory); });
        return token;
    }
    if (!retryFailed) {
        if (auto it = failed_.find(url); it != failed_.end()) {
            fnd::RunLoop::main().post([finish, error = it->second] { finish(nullptr, error, ImageCacheType::None); });
            return token;
        }
    }
    // The disk is read on a background queue, then the network is asked on the main one.
    fnd::globalQueue(fnd::QueuePriority::High).async([this, url, load, finish, shownPixels, memoryKey] {
        // The disk is only read when its data exists, and it is decoded for `shownPixels`.
        gfx::ImagePtr disk = ImageCache::shared().diskImageDataExists(url)
                                 ? ImageCache::shared().imageFromDisk(url, shownPixels)
                                 : nullptr;
        fnd::RunLoop::main().post([this, url, load, finish, disk, shownPixels, memoryKey] {
            // A cancel that came while the disk was being read ends the load here, before any
            // download starts.
            if (load->cancelled) return;
            if (disk) {
                finish(disk, std::nullopt, ImageCacheType::Disk);
                return;
            }
            load->download = ImageDownloader::shared().download(
                url,
                [this, url, finish, memoryKey](gfx::ImagePtr image, std::vector<uint8_t> data,
                                               std::optional<net::Error> error) {
                    if (image) {
                        // The picture goes to memory under the size key, and the bytes under the
                        // address; any earlier failure is forgotten.
                        ImageCache::shared().storeImageAndData(image, std::move(data), url, nullptr, memoryKey);
                        failed_.erase(url);
                    } else if (error && !transient(*error)) {
                        // Bounded: a list of many broken addresses must not grow without end.
                        if (failed_.size() >= kMaxFailedURLs && !failed_.count(url)) failed_.erase(failed_.begin());
                        failed_[url] = *error;
                    }
                    finish(image, error, ImageCacheType::None);
                },
                nullptr, shownPixels);
        });
    });
    return token;
}

// Setting `cancelled` silences any step already posted. A download token of 0 means no download
// has started yet, since the downloader's tokens start at 1.
void ImageLoader::cancel(uint64_t token) {
    auto it = loads_.find(token);
    if (it == loads_.end()) return;
    it->second->cancelled = true;
    if (it->second->download) ImageDownloader::shared().cancel(it->second->download);
    loads_.erase(it);
}

}  // namespace ui
