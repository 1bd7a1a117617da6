#pragma once
// A sound file played as it is decoded, for files too long to hold decoded: an hour of
// 16 kHz mono is 230 MB of samples, ten hours of a peer's file several gigabytes.
//
// open() reads the header and the length: the container's, or for a raw ADTS stream the
// sum of its frames (read, not decoded), so the cost is one pass over the file's bytes
// and nothing is kept. streamFrom() hands the output a mono stream (channels folded by
// average, as the shared decoder folds them) starting at a position. Each stream has its
// own worker thread that decodes at most kAheadSeconds past what the output has taken;
// past the end the stream is silent. Its end is the sound's, whatever the header said:
// when the worker has decoded the last of it, the stream's end handler learns how much
// sound there was. Dropping the stream (the output's stop) ends its worker at its next
// step; nothing waits for it.
//
// open() may be called on any thread; a stream is read from the output's thread.
#include <functional>
#include <memory>
#include <string>

#include "media/AudioOutput.h"
#include "media/MediaError.h"

namespace media {

class AudioFileStream {
public:
    static constexpr double kAheadSeconds = 2.0;

    static std::shared_ptr<AudioFileStream> open(const std::string& path, Error* error = nullptr);

    const std::string& path() const { return path_; }
    double seconds() const { return seconds_; }
    // The stream's rate (the file's); its streams are mono.
    int sampleRate() const { return sampleRate_; }
    // The file's own channel count.
    int channels() const { return channels_; }

    // What the output reads.
    class Reader : public AudioStream {
    public:
        ~Reader() override;
        int sampleRate() const override { return rate_; }
        void read(float* out, size_t frames) override;
        // Decoded and not yet read (at most kAheadSeconds).
        size_t buffered() const;
        size_t capacity() const;
        // The worker has decoded to the end of the file (or could not go on).
        bool finished() const;

        struct Ring;  // shared with the worker

    private:
        friend class AudioFileStream;
        Reader(std::shared_ptr<Ring> ring, int rate) : ring_(std::move(ring)), rate_(rate) {}
        std::shared_ptr<Ring> ring_;
        int rate_;
    };

    // Called once on the stream's worker thread when the decoder has reached the end of the
    // sound (or could go no further), with the seconds of sound it gave from the stream's
    // start; never for a stream dropped before that.
    using EndHandler = std::function<void(double seconds)>;
    std::shared_ptr<Reader> streamFrom(double seconds, EndHandler onEnd = {}) const;

private:
    AudioFileStream() = default;
    std::string path_;
    double seconds_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
};

}  // namespace media
