#pragma once
// Writes a short mono sound (float samples in −1..1) into a compressed file that the audio
// player reads: "mp3" (MPEG audio layer 3) or "m4a" (AAC-LC in an MPEG-4 file), chosen by
// the file's extension. For the project's own generated sounds; not for long recordings.
#include <string>
#include <vector>

namespace media {

// False (with a reason in `error`, when given) when the format is unknown, its encoder is
// missing or the file cannot be written.
bool writeSoundFile(const std::string& path, const std::vector<float>& samples, int sampleRate,
                    std::string* error = nullptr);

}  // namespace media
