/*
 * Caches decoded images in memory and raw image bytes on disk, both under the same key. Memory is
 * a map plus a recency list guarded by mutex_: each lookup moves its key to the front, and
 * trimMemory evicts from the back until both the count limit and the cost limit hold. Disk reads
 * and writes that must not block the caller run on the serial io_ queue, in the order they were
 * queued. Completions go through onMain. Files are named by the MD5 of the key, and each write
 * replaces its file whole via a temporary file.
 */
#include "ui/ImageCache.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/AppHome.h"
#include "graphics/ImageLimits.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "net/Url.h"

namespace ui {

namespace fs = std::filesystem;

namespace {

// Null functions are skipped, so every optional completion can be passed here directly.
void onMain(std::function<void()> fn) {
    if (fn) fnd::RunLoop::main().post(std::move(fn));
}

// Bytes go to a ".part" file first and are then renamed over the target, so a reader never sees a
// half-written file. The inner scope closes the stream, flushing it, before the rename.
bool writeAtomically(const std::string& path, const std::vector<uint8_t>& data) {
    std::error_code ec;
    // An error here is ignored; opening the file below then fails instead.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) return false;
    }
    fs::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

// The disk tasks capture `this`, which stays valid only because the cache is never freed.
ImageCache& ImageCache::shared() {
    // Never destroyed: disk tasks may still be queued when the process ends.
    static ImageCache* cache = new ImageCache();
    return *cache;
}

ImageCache::ImageCache() : io_(std::make_shared<fnd::SerialQueue>("ui.imagecache.io")) {}

std::string ImageCache::directory() const { return fnd::AppHome::caches() + "/vs.imagecache"; }

// Example: a key ending in "photo.jpeg" gives the MD5 hex of the key plus ".jpeg", since the dot
// is 5 characters from the end. Extensions longer than four characters, or a bare trailing dot,
// are not kept.
std::string ImageCache::cachePathForKey(const std::string& key) const {
    std::string name = net::md5Hex(key);
    std::string seg = net::lastPathSegment(key);
    size_t dot = seg.rfind('.');
    if (dot != std::string::npos && seg.size() - dot <= 5 && seg.size() - dot > 1) name += seg.substr(dot);
    return directory() + "/" + name;
}

double ImageCache::scaleForKey(const std::string& key) {
    std::string seg = net::lastPathSegment(key);
    std::string stem = seg.substr(0, seg.rfind('.'));
    if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
    if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
    return 1;
}

// ---------------------------------------------------------------- memory

std::string ImageCache::memoryKeyForShownSize(const std::string& key, gfx::Size shownPixels) {
    // The negated tests also send NaN sizes to the plain key. Example: 99.2×50 gives key +
    // "\n100x50".
    if (!(shownPixels.width > 0) || !(shownPixels.height > 0)) return key;
    // A line break cannot be part of an address, so no plain key looks like this.
    return key + "\n" + std::to_string(static_cast<int64_t>(std::ceil(shownPixels.width))) + "x" +
           std::to_string(static_cast<int64_t>(std::ceil(shownPixels.height)));
}

// Callers must hold mutex_. The key moves to the front of lru_, and its iterator is refreshed to
// point at the new node.
void ImageCache::touch(const std::string& key) {
    auto it = memory_.find(key);
    if (it == memory_.end()) return;
    lru_.erase(it->second.place);
    lru_.push_front(key);
    it->second.place = lru_.begin();
}

void ImageCache::eraseFromMemory(const std::string& key) {
    auto it = memory_.find(key);
    if (it == memory_.end()) return;
    cost_ -= it->second.cost;
    lru_.erase(it->second.place);
    memory_.erase(it);
}

// The least recently used entries go first. The empty check stops the loop if the limits cannot be
// met.
void ImageCache::trimMemory() {
    while ((memory_.size() > countLimit_ || cost_ > costLimit_) && !lru_.empty()) eraseFromMemory(lru_.back());
}

gfx::ImagePtr ImageCache::imageFromMemory(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = memory_.find(key);
    if (it == memory_.end()) return nullptr;
    touch(key);
    return it->second.image;
}

// The cost is computed before taking the lock. Erasing first keeps cost_ from counting a replaced
// image twice; an oversized image is also dropped.
void ImageCache::storeImageInMemory(gfx::ImagePtr image, const std::string& key) {
    if (!image) return;
    const int64_t cost = gfx::decodedByteCost(*image);
    std::lock_guard<std::mutex> lock(mutex_);
    eraseFromMemory(key);
    // Kept, it would push out everything else and still pass the bound.
    if (cost > costLimit_) return;
    lru_.push_front(key);
    memory_[key] = Kept{std::move(image), lru_.begin(), cost};
    cost_ += cost;
    trimMemory();
}

size_t ImageCache::memoryCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return memory_.size();
}

int64_t ImageCache::memoryCost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cost_;
}

void ImageCache::setMemoryCountLimit(size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A limit of at least 1 keeps the newest image. A cost limit of 0, by contrast, refuses every
    // image with a nonzero cost.
    countLimit_ = std::max<size_t>(1, limit);
    trimMemory();
}

void ImageCache::setMemoryCostLimit(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    costLimit_ = std::max<int64_t>(0, bytes);
    trimMemory();
}

int64_t ImageCache::memoryCostLimit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return costLimit_;
}

void ImageCache::clearMemory() {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.clear();
    lru_.clear();
    cost_ = 0;
}

// ---------------------------------------------------------------- disk

bool ImageCache::diskImageDataExists(const std::string& key) const {
    std::error_code ec;
    return fs::is_regular_file(cachePathForKey(key), ec);
}

// The path is computed on the caller's thread; only the file check runs on io_.
void ImageCache::diskImageExists(const std::string& key, std::function<void(bool)> completion) {
    std::string path = cachePathForKey(key);
    io_->async([path, completion = std::move(completion)] {
        std::error_code ec;
        bool exists = fs::is_regular_file(path, ec);
        if (completion) onMain([completion, exists] { completion(exists); });
    });
}

std::optional<std::vector<uint8_t>> ImageCache::diskImageData(const std::string& key) const {
    // The app's own folder, but a regular file only, and bounded all the same.
    return gfx::readImageFile(cachePathForKey(key), gfx::DecodeLimits::ownFile());
}

void ImageCache::queryImageAndData(const std::string& key,
                                   std::function<void(gfx::ImagePtr, std::vector<uint8_t>)> completion) {
    // Runs on io_. An image decoded here goes into memory under the plain key.
    io_->async([this, key, completion = std::move(completion)] {
        gfx::ImagePtr image = imageFromMemory(key);
        std::vector<uint8_t> bytes;
        if (auto data = diskImageData(key)) bytes = std::move(*data);
        if (!image && !bytes.empty()) {
            image = gfx::decodeImage(bytes, scaleForKey(key), gfx::DecodeLimits::network());
            if (image) storeImageInMemory(image, key);
        }
        if (!completion) return;
        // The bytes are held in a shared_ptr so the posted function can stay copyable and still
        // hand them over by move instead of copying them.
        auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
        onMain([completion, image, shared] { completion(image, std::move(*shared)); });
    });
}

gfx::ImagePtr ImageCache::imageFromDisk(const std::string& key, gfx::Size shownPixels) {
    auto data = diskImageData(key);
    if (!data) return nullptr;
    // An image decoded for a box is kept under the derived key, so it never replaces the full-size
    // copy.
    auto image = gfx::decodeImage(*data, scaleForKey(key), gfx::DecodeLimits::network(), shownPixels);
    if (image) storeImageInMemory(image, memoryKeyForShownSize(key, shownPixels));
    return image;
}

gfx::ImagePtr ImageCache::imageFromCache(const std::string& key) {
    if (auto m = imageFromMemory(key)) return m;
    return imageFromDisk(key);
}

void ImageCache::storeImage(gfx::ImagePtr image, const std::string& key, bool toDisk, std::function<void()> completion) {
    // Even with no image, the completion still runs, so callers always hear back.
    if (!image) {
        onMain(std::move(completion));
        return;
    }
    storeImageInMemory(image, key);
    if (!toDisk) {
        onMain(std::move(completion));
        return;
    }
    std::string path = cachePathForKey(key);
    io_->async([image, path, completion = std::move(completion)] {
        // The image is re-encoded as PNG, not stored as its original bytes. The completion runs
        // whether or not the write succeeded.
        writeAtomically(path, image->pngData());
        onMain(completion);
    });
}

void ImageCache::storeImageData(std::vector<uint8_t> data, const std::string& key, std::function<void()> completion) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Dropping the memory copy makes the next read decode the new bytes.
        eraseFromMemory(key);
    }
    std::string path = cachePathForKey(key);
    io_->async([data = std::move(data), path, completion = std::move(completion)] {
        writeAtomically(path, data);
        onMain(completion);
    });
}

void ImageCache::storeImageAndData(gfx::ImagePtr image, std::vector<uint8_t> data, const std::string& key,
                                   std::function<void()> completion, const std::string& memoryKey) {
    // A null image returns early inside storeImageInMemory, so only the bytes are stored.
    storeImageInMemory(image, memoryKey.empty() ? key : memoryKey);
    std::string path = cachePathForKey(key);
    io_->async([data = std::move(data), path, completion = std::move(completion)] {
        writeAtomically(path, data);
        onMain(completion);
    });
}

void ImageCache::removeImage(const std::string& key, bool fromDisk, std::function<void()> completion) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        eraseFromMemory(key);
    }
    if (!fromDisk) {
        onMain(std::move(completion));
        return;
    }
    std::string path = cachePathForKey(key);
    io_->async([path, completion = std::move(completion)] {
        std::error_code ec;
        // The error_code overload makes a missing file a no-op rather than an exception.
        fs::remove(path, ec);
        onMain(completion);
    });
}

void ImageCache::clearDisk(std::function<void()> completion) {
    std::string dir = directory();
    // Because io_ is serial, writes queued before this call finish first; writes queued after it
    // recreate the folder through create_directories.
    io_->async([dir, completion = std::move(completion)] {
        std::error_code ec;
        fs::remove_all(dir, ec);
        onMain(completion);
    });
}

void ImageCache::waitForDiskQueue() { io_->waitIdle(); }

}  // namespace ui
