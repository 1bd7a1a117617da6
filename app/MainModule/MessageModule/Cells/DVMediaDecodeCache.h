#pragma once
// Pictures the media bubbles make from local files (a GIF's animation, a video's still
// frame), kept by key (a path or a guid) in a small bounded cache, so scrolling back to a
// row neither decodes again nor blocks the main thread. Decoding runs on a background
// queue; the answer comes on the main queue, and callers set it only if their cell still
// shows the message it was made for.
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "graphics/Image.h"

class DVMediaDecodeCache {
public:
    static DVMediaDecodeCache& shared();
    explicit DVMediaDecodeCache(size_t capacity = 24) : capacity_(capacity) {}

    gfx::ImagePtr imageForKey(const std::string& key);
    void setImageForKey(const std::string& key, gfx::ImagePtr image);
    void removeAll();
    size_t count() const;

    // The cached picture at once (`done` runs before the call returns), else `decode` on a
    // background queue and `done` on the main queue with its result (stored when not null).
    // Loads of one key asked for twice while one runs share that run.
    void imageForKeyDecode(const std::string& key, std::function<gfx::ImagePtr()> decode,
                           std::function<void(gfx::ImagePtr)> done);

private:
    size_t capacity_;
    mutable std::mutex mutex_;
    std::list<std::pair<std::string, gfx::ImagePtr>> order_;  // most recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, gfx::ImagePtr>>::iterator> index_;
    std::unordered_map<std::string, std::vector<std::function<void(gfx::ImagePtr)>>> waiting_;
};
