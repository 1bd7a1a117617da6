#pragma once
// A 440 Hz sine tone encoded with FFmpeg's AAC encoder, into raw ADTS ("adts") or an M4A
// container ("ipod"): audio made on the spot where a real recording would do (the tests'
// fixtures, the benchmarks' input).
#include <string>

namespace media {

// Writes `seconds` of the tone at `sampleRate` with `channels` channels (32 kb/s each);
// false when the file or the encoder fails.
bool writeAacToneFile(const std::string& path, double seconds, const char* format = "adts", int sampleRate = 16000,
                      int channels = 1);

}  // namespace media
