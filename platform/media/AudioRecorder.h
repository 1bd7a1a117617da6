#pragma once
// The audio recorder: records the microphone (Microphone.h) into a file.
//
// Created on a file URL ("file:///..." or a plain path) and a settings dictionary:
//   kSampleRateKey (Hz), kFormatIDKey (only kFormatMPEG4AAC, 'aac '),
//   kLinearPCMBitDepthKey (taken, meaningless for AAC), kNumberOfChannelsKey (1).
// A format it cannot write, a rate outside 8000..48000, other channel counts or a folder
// that does not exist: no recorder, an error with a message.
//
// prepareToRecord() creates the file and opens the encoder (record() does it when needed);
// record() / recordForDuration(s) start the microphone. The encoder's first opening in a
// run loads FFmpeg, a good part of a second: warmUp() does that ahead, off the main thread,
// and recordForDuration(s, heardSince) keeps what the input heard since the press however
// long the opening took. From then on the recorder takes
// what the microphone captured whenever it is asked anything (current time, meters, stop),
// so it follows the clock without a thread of its own. currentTime() is the time captured
// since record(); recordForDuration(s) writes at most s seconds to the file (the time goes
// on counting past it, as the caller's own limit is judged from it). stop() finishes the
// file (ADTS AAC-LC, see AacFileWriter.h); deleteRecording() removes it.
//
// Metering: averagePowerForChannel / peakPowerForChannel read the last ~50 ms of input in
// dBFS after updateMeters() (0 full scale; silence and "metering off" read -160).
// Thread-safe (one lock); callers in the app use it on the main thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Json.h"
#include "media/AacFileWriter.h"
#include "media/MediaError.h"
#include "media/Microphone.h"

namespace media {

class AudioRecorder {
public:
    static constexpr const char* kSampleRateKey = "AVSampleRateKey";
    static constexpr const char* kFormatIDKey = "AVFormatIDKey";
    static constexpr const char* kLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
    static constexpr const char* kNumberOfChannelsKey = "AVNumberOfChannelsKey";
    static constexpr int64_t kFormatMPEG4AAC = 0x61616320;  // 'aac '
    static constexpr double kSilenceDecibels = -160;

    static std::shared_ptr<AudioRecorder> create(const std::string& fileURL, const fnd::Json& settings,
                                                 Error* error = nullptr);
    ~AudioRecorder();

    // Loads FFmpeg and readies the encoder (AacFileWriter::warmUp); blocks meanwhile, so it
    // is called off the main thread. Later calls return at once.
    static bool warmUp();
    // Tests: runs at the start of every warmUp() (a test holds it there to stand for a slow
    // load). Empty: none.
    static void setWarmUpGateForTesting(std::function<void()> gate);

    bool prepareToRecord(Error* error = nullptr);
    bool record();
    bool recordForDuration(double seconds);
    // The same, keeping what the input heard since `heardSince` (a reading of the clock's
    // monotonic time, no later than now): the time and the file count from then.
    bool recordForDuration(double seconds, double heardSince);
    void pause();
    void stop();
    bool deleteRecording();
    bool isRecording();
    double currentTime();

    void setMeteringEnabled(bool enabled);
    bool isMeteringEnabled() const;
    void updateMeters();
    double averagePowerForChannel(int channel) const;
    double peakPowerForChannel(int channel) const;

    const std::string& path() const { return path_; }
    std::string url() const { return "file://" + path_; }
    int sampleRate() const { return sampleRate_; }
    // The last failure of prepare, record or writing (empty domain: none).
    Error lastError() const;

private:
    AudioRecorder() = default;
    void pumpLocked();
    bool prepareLocked(Error* error);
    bool startLocked(double bound, std::optional<double> heardSince = std::nullopt);

    mutable std::mutex mutex_;
    std::string path_;
    int sampleRate_ = 16000;
    std::unique_ptr<Microphone> microphone_;
    AacFileWriter writer_;
    bool prepared_ = false, recording_ = false, finished_ = false;
    double bound_ = -1;          // seconds written at most; negative: no bound
    int64_t capturedBefore_ = 0; // samples of earlier record() runs (after a pause)
    bool metering_ = false;
    std::deque<float> recent_;   // the last ~50 ms heard, for the meters
    double average_ = kSilenceDecibels, peak_ = kSilenceDecibels;
    Error lastError_;
};

}  // namespace media
