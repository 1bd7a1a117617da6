/*
 * Keeps a process-wide table from ids to a path and its decoded samples. create decodes a file
 * once and records it, play copies the entry out under the lock and hands it to the audio output,
 * and dispose drops the entry. Ids start at 1 and only grow, so 0 is left free to mean failure.
 */
#include "media/SystemSound.h"

#include <map>
#include <memory>
#include <mutex>

#include "media/AudioOutput.h"
#include "media/PcmAudio.h"

namespace media {

namespace {
struct Registry {
    std::mutex mutex;
    uint32_t next = 1;
    std::map<uint32_t, std::pair<std::string, std::shared_ptr<const PcmAudio>>> sounds;
};
Registry& registry() {
    static Registry r;
    return r;
}
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

uint32_t SystemSound::create(const std::string& path) {
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // This linear scan by path lets a path that is already registered return its existing id
        // instead of being decoded again.
        for (const auto& [id, sound] : r.sounds)
            if (sound.first == path) return id;
    }
    // The file is read with the lock released, so other calls are not held up while it decodes.
    auto pcm = std::make_shared<PcmAudio>();
    // Players register their cues on the main thread: a plain WAV loads nothing there.
    if (!readPlainWavFile(path, *pcm) && !decodeAudioFile(path, *pcm)) return 0;
    std::lock_guard<std::mutex> lock(r.mutex);
    uint32_t id = r.next++;
    r.sounds[id] = {path, std::move(pcm)};
    return id;
}

void SystemSound::play(uint32_t id) {
    Registry& r = registry();
    std::string name;
    std::shared_ptr<const PcmAudio> pcm;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.sounds.find(id);
        if (it == r.sounds.end()) return;
        name = baseName(it->second.first);
        pcm = it->second.second;
    }
    // The name and samples were copied out under the lock. A dispose that runs after the lock is
    // released therefore cannot free the samples before this call uses them.
    AudioOutput::shared()->playCue(name, pcm);
}

void SystemSound::dispose(uint32_t id) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().sounds.erase(id);
}

}  // namespace media
