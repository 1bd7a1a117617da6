#pragma once
// Decoded audio held in memory: interleaved float samples in [-1, 1].
//
// decodeAudioFile / decodeAudioBytes read any container and codec FFmpeg knows (WAV, raw
// ADTS AAC, M4A, ...), decode every frame and resample to the rate and channel count asked
// for (0 keeps the source's). The length is what the decoder gave, so it is exact where a
// container's header would only estimate it (ADTS has no length at all). Anything that is
// not audio, or holds no samples, fails with an error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaError.h"

namespace media {

struct PcmAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved

    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};

bool decodeAudioFile(const std::string& path, PcmAudio& out, int sampleRate = 0, int channels = 0,
                     Error* error = nullptr);
// decodeAudioFile that gives up, with an error, once more than `maxSeconds` have been
// decoded: a file whose header understates its length still costs no more than that (the
// error is then SourceTooLong).
bool decodeAudioFileWithin(const std::string& path, double maxSeconds, PcmAudio& out, Error* error = nullptr);
bool decodeAudioBytes(const std::vector<uint8_t>& bytes, PcmAudio& out, int sampleRate = 0, int channels = 0,
                      Error* error = nullptr);

class MediaByteSource;
// Decodes the audio of a file that may still be arriving, reading its bytes as they come
// (waiting for them: a worker thread's call). After each packet that added samples,
// `progress` sees what has been decoded so far (valid during the call only; copy what is
// kept) and returns false to stop, which fails the decode. Gives up like
// decodeAudioFileWithin past `maxSeconds` (0: no limit); a source that fails fails it.
bool decodeAudioSource(std::shared_ptr<MediaByteSource> source, double maxSeconds, PcmAudio& out,
                       const std::function<bool(const PcmAudio& soFar)>& progress, Error* error = nullptr);

// 16-bit PCM RIFF WAV bytes of `pcm` (samples clipped to full scale).
std::vector<uint8_t> wavBytes(const PcmAudio& pcm);
// A plain PCM WAV file (8, 16, 24 or 32-bit integers, or 32-bit floats, up to 16 MB) read
// without FFmpeg, its rate and channels kept: what a cue needs, with nothing loaded. False
// for anything else (other codings, a header that does not add up), which decodeAudioFile
// reads.
bool readPlainWavFile(const std::string& path, PcmAudio& out);

}  // namespace media
