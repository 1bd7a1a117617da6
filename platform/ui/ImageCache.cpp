#include "ui/ImageCache.h"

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

void onMain(std::function<void()> fn) {
    if (fn) fnd::RunLoop::main().post(std::move(fn));
}

bool writeAtomically(const std::string& path, const std::vector<uint8_t>& data) {
    std::error_code ec;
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

ImageCache& ImageCache::shared() {
    // Never destroyed: disk tasks may still be queued when the process ends.
    static ImageCache* cache = new ImageCache();
    return *cache;
}

ImageCache::ImageCache() : io_(std::make_shared<fnd::SerialQueue>("ui.imagecache.io")) {}

std::string ImageCache::directory() const { return fnd::AppHome::caches() + "/vs.imagecache"; }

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

void ImageCache::touch(const std::string& key) {
    auto it = memory_.find(key);
    if (it == memory_.end()) return;
    lru_.erase(it->second.second);
    lru_.push_front(key);
    it->second.second = lru_.begin();
}

gfx::ImagePtr ImageCache::imageFromMemory(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = memory_.find(key);
    if (it == memory_.end()) return nullptr;
    touch(key);
    return it->second.first;
}

void ImageCache::storeImageInMemory(gfx::ImagePtr image, const std::string& key) {
    if (!image) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = memory_.find(key); it != memory_.end()) {
        it->second.first = std::move(image);
        touch(key);
        return;
    }
    lru_.push_front(key);
    memory_[key] = {std::move(image), lru_.begin()};
    while (memory_.size() > countLimit_ && !lru_.empty()) {
        memory_.erase(lru_.back());
        lru_.pop_back();
    }
}

size_t ImageCache::memoryCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return memory_.size();
}

void ImageCache::setMemoryCountLimit(size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    countLimit_ = std::max<size_t>(1, limit);
    while (memory_.size() > countLimit_ && !lru_.empty()) {
        memory_.erase(lru_.back());
        lru_.pop_back();
    }
}

void ImageCache::clearMemory() {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.clear();
    lru_.clear();
}

// ---------------------------------------------------------------- disk

bool ImageCache::diskImageDataExists(const std::string& key) const {
    std::error_code ec;
    return fs::is_regular_file(cachePathForKey(key), ec);
}

void ImageCache::diskImageExists(const std::string& key, std::function<void(bool)> completion) {
    std::string path = cachePathForKey(key);
    io_->async([path, completion = std::move(completion)] {
        std::error_code ec;
        bool exists = fs::is_regular_file(path, ec);
        if (completion) onMain([completion, exists] { completion(exists); });
    });
}

std::optional<std::vector<uint8_t>> ImageCache::diskImageData(const std::string& key) const {
    std::ifstream in(cachePathForKey(key), std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ImageCache::queryImageAndData(const std::string& key,
                                   std::function<void(gfx::ImagePtr, std::vector<uint8_t>)> completion) {
    io_->async([this, key, completion = std::move(completion)] {
        gfx::ImagePtr image = imageFromMemory(key);
        std::vector<uint8_t> bytes;
        if (auto data = diskImageData(key)) bytes = std::move(*data);
        if (!image && !bytes.empty()) {
            image = gfx::decodeImage(bytes, scaleForKey(key), gfx::DecodeLimits::network());
            if (image) storeImageInMemory(image, key);
        }
        if (!completion) return;
        auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
        onMain([completion, image, shared] { completion(image, std::move(*shared)); });
    });
}

gfx::ImagePtr ImageCache::imageFromDisk(const std::string& key) {
    auto data = diskImageData(key);
    if (!data) return nullptr;
    auto image = gfx::decodeImage(*data, scaleForKey(key), gfx::DecodeLimits::network());
    if (image) storeImageInMemory(image, key);
    return image;
}

gfx::ImagePtr ImageCache::imageFromCache(const std::string& key) {
    if (auto m = imageFromMemory(key)) return m;
    return imageFromDisk(key);
}

void ImageCache::storeImage(gfx::ImagePtr image, const std::string& key, bool toDisk, std::function<void()> completion) {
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
        writeAtomically(path, image->pngData());
        onMain(completion);
    });
}

void ImageCache::storeImageData(std::vector<uint8_t> data, const std::string& key, std::function<void()> completion) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = memory_.find(key); it != memory_.end()) {
            lru_.erase(it->second.second);
            memory_.erase(it);
        }
    }
    std::string path = cachePathForKey(key);
    io_->async([data = std::move(data), path, completion = std::move(completion)] {
        writeAtomically(path, data);
        onMain(completion);
    });
}

void ImageCache::storeImageAndData(gfx::ImagePtr image, std::vector<uint8_t> data, const std::string& key,
                                   std::function<void()> completion) {
    storeImageInMemory(image, key);
    std::string path = cachePathForKey(key);
    io_->async([data = std::move(data), path, completion = std::move(completion)] {
        writeAtomically(path, data);
        onMain(completion);
    });
}

void ImageCache::removeImage(const std::string& key, bool fromDisk, std::function<void()> completion) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = memory_.find(key); it != memory_.end()) {
            lru_.erase(it->second.second);
            memory_.erase(it);
        }
    }
    if (!fromDisk) {
        onMain(std::move(completion));
        return;
    }
    std::string path = cachePathForKey(key);
    io_->async([path, completion = std::move(completion)] {
        std::error_code ec;
        fs::remove(path, ec);
        onMain(completion);
    });
}

void ImageCache::clearDisk(std::function<void()> completion) {
    std::string dir = directory();
    io_->async([dir, completion = std::move(completion)] {
        std::error_code ec;
        fs::remove_all(dir, ec);
        onMain(completion);
    });
}

void ImageCache::waitForDiskQueue() { io_->waitIdle(); }

}  // namespace ui
