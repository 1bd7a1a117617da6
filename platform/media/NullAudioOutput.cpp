/*
 * Records what an audio output would have played. start() adds a voice whose heard length grows
 * with the clock and stops at the buffer's end. stop() freezes that length and writes the heard
 * part to the WAV. Cues are logged whole, and streams are only held by id. One mutex guards every
 * member, and the Locked helpers expect it to be held.
 */
#include "media/NullAudioOutput.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "foundation/Clock.h"

namespace media {

int64_t NullAudioOutput::heardLocked(const Voice& v) const {
    // A stopped voice keeps the count frozen at stop().
    if (!v.segment.open) return v.segment.framesPlayed;
    // A start frame past the end leaves nothing to hear.
    int64_t left = std::max<int64_t>(0, v.pcm->frames() - v.segment.fromFrame);
    double elapsed = std::max(0.0, fnd::Clock::monotonic() - v.startedAt);
    // A hair of tolerance so that exactly the buffer's length counts as all of it.
    auto due = int64_t(std::floor(elapsed * v.pcm->sampleRate + 1e-6));
    // For example, 0.5 s at 44100 Hz gives 22050 frames, capped by the frames left after
    // fromFrame.
    return std::min(left, due);
}

uint64_t NullAudioOutput::start(std::shared_ptr<const PcmAudio> pcm, int64_t fromFrame, float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    Voice v;
    v.segment.voice = nextId_++;
    v.segment.sampleRate = pcm ? pcm->sampleRate : 0;
    v.segment.channels = pcm ? pcm->channels : 0;
    v.segment.fromFrame = std::max<int64_t>(0, fromFrame);
    v.segment.volume = volume;
    // The route is taken once, at start, and kept with the segment.
    v.segment.route = route();
    // A null buffer gives a segment that is closed from the start, with an empty PcmAudio in place
    // of null so later reads of v.pcm have a buffer; it still uses an id.
    v.segment.open = pcm != nullptr;
    v.pcm = pcm ? std::move(pcm) : std::make_shared<PcmAudio>();
    v.startedAt = fnd::Clock::monotonic();
    voices_.push_back(std::move(v));
    return voices_.back().segment.voice;
}

uint64_t NullAudioOutput::startStream(std::shared_ptr<AudioStream> stream, float) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Streams draw ids from the same counter as voices, so one stop() id names at most one of
    // them. A null stream gets an id but is not kept.
    uint64_t id = nextId_++;
    if (stream) streams_.emplace_back(id, std::move(stream));
    return id;
}

size_t NullAudioOutput::openStreams() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_.size();
}

void NullAudioOutput::stop(uint64_t voice) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(streams_, [&](const auto& s) { return s.first == voice; });
    for (auto& v : voices_) {
        // Voices already stopped are skipped, so stopping twice does not append the same sound
        // twice.
        if (v.segment.voice != voice || !v.segment.open) continue;
        v.segment.framesPlayed = heardLocked(v);
        v.segment.open = false;
        appendWavLocked(*v.pcm, v.segment.fromFrame, v.segment.framesPlayed, v.segment.volume);
    }
}

void NullAudioOutput::setVolume(uint64_t voice, float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& v : voices_)
        if (v.segment.voice == voice) v.segment.volume = volume;
}

void NullAudioOutput::playCue(const std::string& name, std::shared_ptr<const PcmAudio> pcm) {
    std::lock_guard<std::mutex> lock(mutex_);
    cues_.push_back(Cue{name, route(), pcm ? pcm->frames() : 0});
    // A cue goes to the WAV whole and at full volume.
    if (pcm) appendWavLocked(*pcm, 0, pcm->frames(), 1);
}

std::vector<NullAudioOutput::Segment> NullAudioOutput::segments() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Segment> out;
    for (const auto& v : voices_) {
        Segment s = v.segment;
        s.framesPlayed = heardLocked(v);
        out.push_back(s);
    }
    return out;
}

std::vector<NullAudioOutput::Cue> NullAudioOutput::cues() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cues_;
}

int64_t NullAudioOutput::framesPlayed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t total = 0;
    for (const auto& v : voices_) total += heardLocked(v);
    return total;
}

size_t NullAudioOutput::openVoices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& v : voices_)
        if (v.segment.open && heardLocked(v) < v.pcm->frames() - v.segment.fromFrame) ++n;
    return n;
}

void NullAudioOutput::setWavPath(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    wavPath_ = std::move(path);
    // The next sound appended sets the WAV's format again.
    wav_ = PcmAudio{};
}

void NullAudioOutput::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.clear();
    cues_.clear();
    streams_.clear();
    // The WAV path, format and id counter stay; only the samples go, so the next write starts an
    // empty file in the same format.
    wav_.samples.clear();
}

void NullAudioOutput::appendWavLocked(const PcmAudio& pcm, int64_t from, int64_t frames, float volume) {
    if (wavPath_.empty() || frames <= 0 || pcm.channels <= 0) return;
    if (wav_.sampleRate == 0) {
        wav_.sampleRate = pcm.sampleRate;
        wav_.channels = pcm.channels;
    }
    // Other formats are written by nearest sample and first channels: enough to listen to.
    double step = double(pcm.sampleRate) / wav_.sampleRate;
    // For example, a 48 kHz source into a 24 kHz WAV gives step 2, so 1000 frames become 500,
    // taken from source frames from, from+2 and so on.
    auto outFrames = int64_t(double(frames) / step);
    for (int64_t i = 0; i < outFrames; ++i) {
        int64_t src = from + std::min(frames - 1, int64_t(double(i) * step));
        for (int c = 0; c < wav_.channels; ++c)
            wav_.samples.push_back(volume * pcm.samples[size_t(src * pcm.channels + std::min(c, pcm.channels - 1))]);
    }
    std::vector<uint8_t> bytes = wavBytes(wav_);
    // The whole file is rewritten each time, so it holds everything appended so far after every
    // stop or cue.
    std::ofstream(wavPath_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace media
