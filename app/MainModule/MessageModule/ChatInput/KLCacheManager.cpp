/*
 * Loads each animated face once and hands out the cached image after that. A lookup takes the lock
 * only to read the map and again to insert, so reading the file and decoding run unlocked. If two
 * threads miss the same name, both decode; emplace keeps whichever image arrived first, and both
 * threads return that stored image.
 */
#include "KLCacheManager.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/Bundle.h"

KLCacheManager& KLCacheManager::shared() {
    // A function-local static is built once, and its first construction is thread-safe under
    // C++11.
    static KLCacheManager instance;
    return instance;
}

gfx::ImagePtr KLCacheManager::animatedEmojiWithEmojiName(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = animatedEmojiCache_.find(name);
        if (it != animatedEmojiCache_.end()) return it->second;
    }
    // A name is a file name within the bundle, never a path.
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    auto path = fnd::Bundle::main().pathForResource(name, "gif");
    if (!path) return nullptr;
    std::ifstream in(*path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return nullptr;
    gfx::ImagePtr image = gfx::Image::decode(bytes);
    if (!image) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return animatedEmojiCache_.emplace(name, image).first->second;
}

size_t KLCacheManager::cachedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return animatedEmojiCache_.size();
}
