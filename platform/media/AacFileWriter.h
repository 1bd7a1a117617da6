#pragma once
// Writes mono float samples as an ADTS AAC-LC file with FFmpeg's native AAC encoder.
//
// Two things happen at close() that a plain encode would not do:
// - the last 10 ms are faded to silence, because that encoder overshoots to full scale
//   when the signal stops abruptly (a loud click at the end of every voice message);
// - the length is rounded to whole AAC frames (the last part frame is padded with
//   silence, or dropped when it holds less than half a frame), so that a decoder, which
//   also plays the encoder's one-frame start-up delay, gives back within 0.1 s of what
//   was written at 16 kHz.
// Not thread-safe; the recorder that owns it guards it.
#include <cstdint>
#include <string>
#include <vector>

#include "media/MediaError.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace media {

class AacFileWriter {
public:
    AacFileWriter() = default;
    ~AacFileWriter();
    // Loads FFmpeg and opens an encoder once (its tables are built at the first opening), so
    // that the first open() finds them ready; later calls return at once. Takes a good part
    // of a second the first time: call it off the main thread. False when FFmpeg cannot be
    // loaded or has no AAC encoder.
    static bool warmUp();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    // Creates (or truncates) the file. `bitRate` 0 picks 32 kb/s per channel.
    bool open(const std::string& path, int sampleRate, int bitRate = 0, Error* error = nullptr);
    bool write(const float* samples, size_t count, Error* error = nullptr);
    // Fades, flushes the encoder and closes the file.
    bool close(Error* error = nullptr);
    // Drops everything without finishing the file (the caller deletes it).
    void abandon();
    bool isOpen() const { return format_ != nullptr; }
    int64_t samplesWritten() const { return written_; }

private:
    bool encodeFrames(bool all, Error* error);
    bool send(const float* samples, int count, Error* error);
    bool drain(Error* error);
    Error failure(const std::string& what, int code) const;

    std::string path_;
    int sampleRate_ = 0;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<float> pending_;  // samples not yet given to the encoder (the fade needs the last 10 ms)
    int64_t written_ = 0;         // samples given by the caller
    int64_t pts_ = 0;
    bool headerWritten_ = false;
};

}  // namespace media
