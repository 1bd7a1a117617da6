/*
 * Buffers the peer's decoded voice between push, which appends samples and logs each packet's
 * energy, and read, which the audio output drains. One mutex guards the pending samples, the
 * packet log and the received count. level adds up the logged sums of squares for packets that
 * arrived within kLevelWindow seconds on the monotonic clock. clear empties the samples and the
 * log but keeps the received count.
 */
#include "media/rtc/RtcAudioTap.h"

#include <cmath>
#include <tuple>

#include "foundation/Clock.h"
#include "media/rtc/RtcCodecs.h"

namespace media {

int RtcAudioTap::sampleRate() const { return kRtcAudioRate; }

void RtcAudioTap::read(float* out, size_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Short reads are padded with silence: with 300 samples pending and 960 asked, 300 are copied
    // and removed and the other 660 are zero.
    size_t n = std::min(frames, pending_.size());
    std::copy(pending_.begin(), pending_.begin() + std::ptrdiff_t(n), out);
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(n));
    std::fill(out + n, out + frames, 0.0f);
}

void RtcAudioTap::push(const std::vector<float>& samples) {
    double sum = 0;
    // The sum of squares is computed before the lock is taken, so only the copy and the
    // bookkeeping happen under it.
    for (float s : samples) sum += double(s) * s;
    const double now = fnd::Clock::monotonic();
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    // 24000 samples, half a second at 48 kHz. For example, 23000 pending plus a 1920-sample push
    // makes 24920, so the oldest 920 are dropped.
    const size_t cap = kRtcAudioRate / 2;
    if (pending_.size() > cap) pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(pending_.size() - cap));
    recent_.emplace_back(now, sum, samples.size());
    while (!recent_.empty() && std::get<0>(recent_.front()) < now - kLevelWindow) recent_.pop_front();
    received_ += int64_t(samples.size());
}

double RtcAudioTap::level() const {
    const double now = fnd::Clock::monotonic();
    std::lock_guard<std::mutex> lock(mutex_);
    while (!recent_.empty() && std::get<0>(recent_.front()) < now - kLevelWindow) recent_.pop_front();
    double sum = 0;
    size_t count = 0;
    for (const auto& [at, s, n] : recent_) {
        sum += s;
        count += n;
    }
    // No packets in the window gives 0.0 rather than dividing by zero.
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

int64_t RtcAudioTap::framesReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void RtcAudioTap::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    recent_.clear();
}

}  // namespace media
