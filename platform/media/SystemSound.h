#pragma once
// Short system sounds (cues): a WAV file decoded once when registered, then played to its
// end through the process's output on each call. Registering the same path again gives the
// same id. A plain PCM WAV is read without FFmpeg, so registering one on the main thread
// loads nothing. Thread-safe.
#include <cstdint>
#include <string>

namespace media {

class SystemSound {
public:
    // 0 when the file is missing or not a sound.
    static uint32_t create(const std::string& path);
    // Unknown ids are ignored.
    static void play(uint32_t id);
    static void dispose(uint32_t id);
};

}  // namespace media
