#pragma once
// The image cache of network images: decoded images in memory (least recently used go
// first, bounded by count and by the bytes their pixels take) and the downloaded bytes on disk under the app's caches folder, both keyed by
// the image's address. Thread-safe; disk work runs on the cache's own serial queue and
// completions come back on the main queue.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"

namespace fnd {
class SerialQueue;
}

namespace ui {

enum class ImageCacheType { None, Disk, Memory };

class ImageCache {
public:
    static ImageCache& shared();

    // --- Memory.
    gfx::ImagePtr imageFromMemory(const std::string& key);
    void storeImageInMemory(gfx::ImagePtr image, const std::string& key);
    size_t memoryCount() const;
    // Images kept at most (the oldest used go first).
    void setMemoryCountLimit(size_t limit);
    // Bytes of decoded pixels kept at most (gfx::decodedByteCost; the oldest used go first).
    // An image that alone costs more is not kept in memory at all.
    void setMemoryCostLimit(int64_t bytes);
    int64_t memoryCostLimit() const;
    // Bytes of decoded pixels kept now.
    int64_t memoryCost() const;
    void clearMemory();

    // --- Disk (bytes as downloaded).
    // Whether bytes are stored for the key (reads the disk on the calling thread).
    bool diskImageDataExists(const std::string& key) const;
    // The same on the cache's queue; the answer comes on the main queue.
    void diskImageExists(const std::string& key, std::function<void(bool exists)> completion);
    std::optional<std::vector<uint8_t>> diskImageData(const std::string& key) const;
    // Reads and decodes the stored bytes and keeps the image in memory; null when absent or
    // not an image. With `shownPixels`, decoded for that box and kept under
    // memoryKeyForShownSize.
    gfx::ImagePtr imageFromDisk(const std::string& key, gfx::Size shownPixels = {});
    // Memory first, then disk.
    gfx::ImagePtr imageFromCache(const std::string& key);
    // The image with its stored bytes, read on the cache's queue and answered on the main
    // queue: the memory copy (else the decoded disk bytes) and the disk bytes, read even
    // when the image is in memory. Both empty when nothing is stored; bytes that are no
    // image give no image.
    void queryImageAndData(const std::string& key,
                           std::function<void(gfx::ImagePtr image, std::vector<uint8_t> data)> completion);
    // The key an image address is cached under (the loader and the downloaders' users agree
    // on it through here).
    static std::string cacheKeyForURL(const std::string& url) { return url; }
    // The memory key of the address's picture made smaller for a box of `shownPixels` (the
    // key itself for an empty box). The disk keeps the bytes under the plain key only.
    static std::string memoryKeyForShownSize(const std::string& key, gfx::Size shownPixels);
    // The file the key's bytes live in.
    std::string cachePathForKey(const std::string& key) const;

    // --- Storing. The completion runs on the main queue once the bytes are on disk.
    // Memory, and (as PNG) disk when `toDisk`.
    void storeImage(gfx::ImagePtr image, const std::string& key, bool toDisk = true,
                    std::function<void()> completion = nullptr);
    // The bytes on disk; the memory copy of the key is dropped (it is read again from them).
    void storeImageData(std::vector<uint8_t> data, const std::string& key, std::function<void()> completion = nullptr);
    // Both at once, as a finished download stores them (bytes kept as they came). The image
    // goes in memory under `memoryKey` when one is given (a picture decoded for a box).
    void storeImageAndData(gfx::ImagePtr image, std::vector<uint8_t> data, const std::string& key,
                           std::function<void()> completion = nullptr, const std::string& memoryKey = {});
    void removeImage(const std::string& key, bool fromDisk = true, std::function<void()> completion = nullptr);
    void clearDisk(std::function<void()> completion = nullptr);

    // The scale an address's "@2x"/"@3x" name gives its image (1 otherwise).
    static double scaleForKey(const std::string& key);

    // Tests: waits until every disk task queued so far has run.
    void waitForDiskQueue();

private:
    ImageCache();
    std::string directory() const;
    void touch(const std::string& key);
    void eraseFromMemory(const std::string& key);
    void trimMemory();

    struct Kept {
        gfx::ImagePtr image;
        std::list<std::string>::iterator place;
        int64_t cost = 0;
    };
    mutable std::mutex mutex_;
    std::list<std::string> lru_;  // most recent first
    std::map<std::string, Kept> memory_;
    size_t countLimit_ = 200;
    // Room for a screenful of pictures and one picture at the network bound beside them.
    int64_t costLimit_ = 64LL * 1024 * 1024;
    int64_t cost_ = 0;
    std::shared_ptr<fnd::SerialQueue> io_;
};

}  // namespace ui
