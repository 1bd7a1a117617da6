/*
 * Validates a file URL and settings into a recorder, then moves microphone samples into an AAC
 * file writer without a thread of its own. Every query (currentTime, updateMeters, pause, stop,
 * the destructor) first calls pumpLocked, which drains what the microphone captured, writes it up
 * to the duration bound and keeps the newest ~50 ms for the meters. All instance state sits behind
 * one mutex, and the *Locked helpers expect it to be held. prepareLocked opens the writer once per
 * take and startLocked prepares if needed, then starts the microphone. stop closes the file and
 * resets the take; warmUp is static and takes only the test gate's own mutex.
 */
#include "media/AudioRecorder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace media {

namespace {
Error unsupported(const std::string& message) { return Error{kMediaErrorDomain, ErrorCode::Unsupported, message}; }

// Returns false both when the key is absent and when it is not a number, so create checks
// contains() first: an absent key keeps its default, while a present non-number is an error.
bool number(const fnd::Json& settings, const char* key, double& out) {
    auto it = settings.find(key);
    if (it == settings.end()) return false;
    if (!it->is_number()) return false;
    out = it->get<double>();
    return true;
}

// Clamped to [kSilenceDecibels, 0]; zero, negative and NaN all read as silence. Example: 0.5 gives
// 20·log10(0.5) ≈ -6.02 dB, and 2.0 would give +6.02 and is clamped to 0.
double decibels(double amplitude) {
    if (!(amplitude > 0)) return AudioRecorder::kSilenceDecibels;
    return std::max(AudioRecorder::kSilenceDecibels, std::min(0.0, 20 * std::log10(amplitude)));
}
}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::create(const std::string& fileURL, const fnd::Json& settings,
                                                     Error* error) {
    auto fail = [&](Error e) -> std::shared_ptr<AudioRecorder> {
        if (error) *error = std::move(e);
        return nullptr;
    };
    std::string path = fileURL.rfind("file://", 0) == 0 ? fileURL.substr(7) : fileURL;
    if (path.empty() || path.back() == '/') return fail(unsupported("Not a file URL: " + fileURL));
    if (!settings.is_object()) return fail(unsupported("The recording settings are not a dictionary"));
    double format = kFormatMPEG4AAC, rate = 44100, channels = 1;
    if (settings.contains(kFormatIDKey) && !number(settings, kFormatIDKey, format))
        return fail(unsupported("The format is not a number"));
    if (int64_t(format) != kFormatMPEG4AAC)
        return fail(unsupported("Cannot record in format " + std::to_string(int64_t(format)) + "; only 'aac '"));
    if (settings.contains(kSampleRateKey) && !number(settings, kSampleRateKey, rate))
        return fail(unsupported("The sample rate is not a number"));
    // The negated comparison also rejects NaN; 44100.5 fails as not whole.
    if (!(rate >= 8000 && rate <= 48000) || rate != std::floor(rate))
        return fail(unsupported("Cannot record at " + std::to_string(rate) + " Hz"));
    if (settings.contains(kNumberOfChannelsKey) && !number(settings, kNumberOfChannelsKey, channels))
        return fail(unsupported("The channel count is not a number"));
    // Compared as a double, so 1.0 passes and 1.5 fails.
    if (channels != 1) return fail(unsupported("Cannot record " + std::to_string(int(channels)) + " channels; only 1"));
    // A bare name such as "a.m4a" has an empty parent path, so it is rejected here too.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return fail(Error{kMediaErrorDomain, ErrorCode::CannotCreateFile,
                          "The folder of " + path + " does not exist"});
    // Built with new because the constructor is private, which make_shared cannot reach.
    auto recorder = std::shared_ptr<AudioRecorder>(new AudioRecorder());
    recorder->path_ = path;
    recorder->sampleRate_ = int(rate);
    return recorder;
}

AudioRecorder::~AudioRecorder() {
    std::lock_guard lock(mutex_);
    // A recorder dropped while recording leaves a finished file, as stop() would.
    if (writer_.isOpen()) {
        pumpLocked();
        writer_.close();
    }
}

// A no-op while prepared, so repeated calls within one take keep the same open writer. A failure
// is stored in lastError_ as well as handed to the caller.
bool AudioRecorder::prepareLocked(Error* error) {
    if (prepared_) return true;
    Error e;
    if (!writer_.open(path_, sampleRate_, 0, &e)) {
        lastError_ = e;
        if (error) *error = e;
        return false;
    }
    prepared_ = true;
    finished_ = false;
    return true;
}

bool AudioRecorder::prepareToRecord(Error* error) {
    std::lock_guard lock(mutex_);
    return prepareLocked(error);
}

// An already running recorder returns true and keeps its earlier bound. The microphone is made on
// the first start and kept across pause; only stop drops it. bound_ and recording_ change only
// after the microphone starts.
bool AudioRecorder::startLocked(double bound, std::optional<double> heardSince) {
    if (recording_) return true;
    if (!prepareLocked(nullptr)) return false;
    if (!microphone_) microphone_ = std::make_unique<Microphone>(sampleRate_);
    Error e;
    if (!microphone_->start(&e, heardSince)) {
        lastError_ = e;
        return false;
    }
    bound_ = bound;
    recording_ = true;
    return true;
}

bool AudioRecorder::record() {
    std::lock_guard lock(mutex_);
    return startLocked(-1);
}

// A zero or negative duration means no bound, as with record().
bool AudioRecorder::recordForDuration(double seconds) {
    std::lock_guard lock(mutex_);
    return startLocked(seconds > 0 ? seconds : -1);
}

bool AudioRecorder::recordForDuration(double seconds, double heardSince) {
    std::lock_guard lock(mutex_);
    return startLocked(seconds > 0 ? seconds : -1, heardSince);
}

namespace {
std::mutex& warmUpGateMutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& warmUpGate() {
    static std::function<void()> gate;
    return gate;
}
}  // namespace

void AudioRecorder::setWarmUpGateForTesting(std::function<void()> gate) {
    std::lock_guard lock(warmUpGateMutex());
    warmUpGate() = std::move(gate);
}

// The gate is copied under its mutex and run outside it, so a test holding warmUp inside the gate
// can still call setWarmUpGateForTesting.
bool AudioRecorder::warmUp() {
    std::function<void()> gate;
    {
        std::lock_guard lock(warmUpGateMutex());
        gate = warmUpGate();
    }
    if (gate) gate();
    return AacFileWriter::warmUp();
}

void AudioRecorder::pumpLocked() {
    if (!recording_ || !microphone_) return;
    int64_t pending = microphone_->pendingSamples();
    if (pending <= 0) return;
    // One twentieth of a second of samples: 2205 at 44100 Hz, and never below 1.
    const int64_t window = std::max(1, sampleRate_ / 20);
    int64_t room = INT64_MAX;
    // Example: a 2 s bound at 44100 Hz allows 88200 samples; with 88000 written and 1000 pending,
    // room is 200, so 200 are written and the beyond branch runs.
    if (bound_ >= 0) room = std::max<int64_t>(0, int64_t(std::llround(bound_ * sampleRate_)) - writer_.samplesWritten());
    // Everything heard up to the bound is written, in order, and the meters read the same
    // samples. The clock keeps moving while this runs, so what became due meanwhile is
    // left for the next pump rather than taken here and lost.
    std::vector<float> heard;
    heard.reserve(size_t(std::min(pending, room)));
    microphone_->capture(heard, std::min(pending, room));
    // A write failure is only recorded; the meters still receive the samples.
    if (!heard.empty() && writer_.isOpen()) {
        Error e;
        if (!writer_.write(heard.data(), heard.size(), &e)) lastError_ = e;
    }
    std::vector<float> beyond;
    // Once the bound is reached, room is 0 and heard stays empty, so every later pump takes this
    // branch.
    if (int64_t(heard.size()) >= room) {
        // Past the bound the input is only counted; its last 50 ms are heard for the meters.
        int64_t rest = microphone_->pendingSamples();
        if (rest > window) microphone_->discard(rest - window);
        microphone_->capture(beyond, window);
    }
    // Only the tail of each batch can matter, since the deque is then trimmed to one window;
    // beyond is appended after heard because it is newer.
    auto remember = [&](const std::vector<float>& samples) {
        size_t from = samples.size() > size_t(window) ? samples.size() - size_t(window) : 0;
        recent_.insert(recent_.end(), samples.begin() + long(from), samples.end());
    };
    remember(heard);
    remember(beyond);
    while (recent_.size() > size_t(window)) recent_.pop_front();
}

// The pump runs before the microphone stops so nothing captured before the pause is lost. The
// run's samples move into capturedBefore_, so currentTime continues from there; the writer stays
// open and a later record() appends to the same file.
void AudioRecorder::pause() {
    std::lock_guard lock(mutex_);
    if (!recording_) return;
    pumpLocked();
    capturedBefore_ += microphone_->samplesTaken();
    microphone_->stop();
    recording_ = false;
}

// Also valid while paused or idle. It resets the time and meters, and because prepared_ is
// cleared, the next record() opens the writer again on the same path.
void AudioRecorder::stop() {
    std::lock_guard lock(mutex_);
    pumpLocked();
    if (microphone_) {
        microphone_->stop();
        microphone_.reset();
    }
    recording_ = false;
    capturedBefore_ = 0;
    if (writer_.isOpen()) {
        Error e;
        if (!writer_.close(&e)) lastError_ = e;
        finished_ = true;
    }
    prepared_ = false;
    recent_.clear();
    average_ = peak_ = kSilenceDecibels;
}

// The error code keeps a failed removal from throwing; the result is whether a file was removed.
bool AudioRecorder::deleteRecording() {
    std::lock_guard lock(mutex_);
    if (recording_) return false;  // as the phone's recorder: stop first
    writer_.abandon();
    prepared_ = false;
    std::error_code ec;
    return std::filesystem::remove(path_, ec);
}

bool AudioRecorder::isRecording() {
    std::lock_guard lock(mutex_);
    return recording_;
}

// Example: 22050 samples at 44100 Hz read as 0.5 s.
double AudioRecorder::currentTime() {
    std::lock_guard lock(mutex_);
    if (!recording_) return capturedBefore_ > 0 ? double(capturedBefore_) / sampleRate_ : 0;
    pumpLocked();
    return double(capturedBefore_ + microphone_->samplesTaken()) / sampleRate_;
}

void AudioRecorder::setMeteringEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    metering_ = enabled;
    if (!enabled) average_ = peak_ = kSilenceDecibels;
}

bool AudioRecorder::isMeteringEnabled() const {
    std::lock_guard lock(mutex_);
    return metering_;
}

// RMS and peak over recent_: all samples at ±0.5 give about -6.02 dB for both. While paused the
// meters read silence.
void AudioRecorder::updateMeters() {
    std::lock_guard lock(mutex_);
    if (!metering_) return;
    pumpLocked();
    if (recent_.empty() || !recording_) {
        average_ = peak_ = kSilenceDecibels;
        return;
    }
    double sum = 0, top = 0;
    for (float s : recent_) {
        sum += double(s) * s;
        top = std::max(top, double(std::fabs(s)));
    }
    average_ = decibels(std::sqrt(sum / double(recent_.size())));
    peak_ = decibels(top);
}

// Channel 0 is the only one; any other reads silence.
double AudioRecorder::averagePowerForChannel(int channel) const {
    std::lock_guard lock(mutex_);
    return channel == 0 && metering_ ? average_ : kSilenceDecibels;
}

double AudioRecorder::peakPowerForChannel(int channel) const {
    std::lock_guard lock(mutex_);
    return channel == 0 && metering_ ? peak_ : kSilenceDecibels;
}

Error AudioRecorder::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace media
