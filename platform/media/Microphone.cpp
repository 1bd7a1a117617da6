#include "media/Microphone.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"

namespace media {

namespace {
std::mutex& defaultMutex() {
    static std::mutex m;
    return m;
}
AudioSourceSpec& defaultSpec() {
    static AudioSourceSpec spec = AudioSourceSpec::speech();
    return spec;
}
}  // namespace

void Microphone::setDefaultSource(AudioSourceSpec spec) {
    std::lock_guard lock(defaultMutex());
    defaultSpec() = std::move(spec);
}

AudioSourceSpec Microphone::defaultSource() {
    std::lock_guard lock(defaultMutex());
    return defaultSpec();
}

Microphone::Microphone(int sampleRate, AudioSourceSpec spec) : sampleRate_(sampleRate), spec_(std::move(spec)) {}

bool Microphone::start(Error* error, std::optional<double> heardSince) {
    // A second start while running keeps the clock and the count as they are.
    if (running_) return true;
    // The source is made once and kept across stop(), so a restart continues reading it rather
    // than reopening it.
    if (!source_) {
        source_ = makeAudioSource(spec_, sampleRate_, error);
        if (!source_) return false;
    }
    running_ = true;
    startTime_ = fnd::Clock::monotonic();
    // An earlier, finite heardSince moves the start back: a clock at 10.0 and heardSince 9.5 make
    // 0.5 s, 8000 samples at 16 kHz, due at once. A later or non-finite value is ignored.
    if (heardSince && std::isfinite(*heardSince)) startTime_ = std::min(startTime_, *heardSince);
    taken_ = 0;
    return true;
}

void Microphone::stop() { running_ = false; }

int64_t Microphone::pendingSamples() const {
    if (!running_) return 0;
    // Rounded to the nearest sample, so that 1.5 s of virtual time is 24000 samples at
    // 16 kHz whatever the clock's floating-point sum left behind.
    double elapsed = std::max(0.0, fnd::Clock::monotonic() - startTime_);
    int64_t due = std::llround(elapsed * sampleRate_);
    return std::max<int64_t>(0, due - taken_);
}

size_t Microphone::capture(std::vector<float>& out, int64_t maxSamples) {
    // A negative limit counts as zero.
    int64_t n = std::min(pendingSamples(), std::max<int64_t>(0, maxSamples));
    if (n <= 0) return 0;
    size_t at = out.size();
    out.resize(at + size_t(n));
    source_->read(out.data() + at, size_t(n));
    taken_ += n;
    return size_t(n);
}

int64_t Microphone::discard(int64_t maxSamples) {
    int64_t n = std::min(pendingSamples(), std::max<int64_t>(0, maxSamples));
    if (n <= 0) return 0;
    source_->skip(size_t(n));
    taken_ += n;
    return n;
}

}  // namespace media
