#pragma once
// Decoded animated faces by face name, kept until the process ends. A name without a GIF
// resource, or bytes that do not decode, give null and leave the cache as it was. Safe
// from any thread.
#include <map>
#include <mutex>
#include <string>

#include "graphics/Image.h"

class KLCacheManager {
public:
    static KLCacheManager& shared();

    gfx::ImagePtr animatedEmojiWithEmojiName(const std::string& name);
    size_t cachedCount() const;

private:
    KLCacheManager() = default;
    mutable std::mutex mutex_;  // guards animatedEmojiCache_
    std::map<std::string, gfx::ImagePtr> animatedEmojiCache_;
};
