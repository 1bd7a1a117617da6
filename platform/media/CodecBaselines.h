#pragma once
// Plain FFmpeg loops with nothing around them: what the benchmarks measure the media
// stand-ins against (the ratio is the stand-in's own cost on top of the codec). Nothing
// in the app or the tests calls them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media::baseline {

// Encodes mono float samples as AAC-LC at 32 kb/s into memory; the bytes produced.
size_t encodeAacMono(const std::vector<float>& samples, int sampleRate);
// Demuxes and decodes `in`, resamples to 16 kHz mono 16-bit and writes the samples behind a
// 44-byte header left blank; false when the input cannot be opened.
bool decodeToMonoWav16k(const std::string& in, const std::string& out);
// Crops each BGRA frame (srcW x srcH) to the centred square, scales it to side x side and
// encodes it with libx264 (baseline profile, veryfast, zero latency, `bitRate`, a key frame
// every 30 frames, 15 fps at 1/600 s) into memory; the bytes produced.
size_t encodeX264Square(const std::vector<std::vector<uint8_t>>& bgraFrames, int frames, int srcW, int srcH,
                        int side, int64_t bitRate);
// Keeps the codec libraries to their errors on the console.
void quietCodecLogs();

}  // namespace media::baseline
