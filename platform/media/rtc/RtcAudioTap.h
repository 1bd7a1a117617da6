#pragma once
// The peer's voice on its way to the speakers: decoded samples are pushed in on the
// engine's thread and pulled by the audio output as it plays (at most half a second is
// kept, the oldest dropped, so a slow or silent output never makes it grow). Tests read
// the tap: how much arrived, and how loud the last 200 ms (by the clock) were.
#include <cstdint>
#include <deque>
#include <tuple>
#include <mutex>
#include <utility>
#include <vector>

#include "media/AudioOutput.h"

namespace media {

class RtcAudioTap : public AudioStream {
public:
    static constexpr double kLevelWindow = 0.2;

    int sampleRate() const override;
    void read(float* out, size_t frames) override;

    void push(const std::vector<float>& samples);
    // Root mean square of the samples that arrived within the last kLevelWindow seconds.
    double level() const;
    int64_t framesReceived() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<float> pending_;
    // (arrival time, sum of squares, count) per pushed packet, the old ones dropped.
    mutable std::deque<std::tuple<double, double, size_t>> recent_;
    int64_t received_ = 0;
};

}  // namespace media
