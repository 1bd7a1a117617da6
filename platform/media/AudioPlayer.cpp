/*
 * Builds players that either hold a whole decoded buffer or pull a file stream, and paces both by
 * the clock rather than by the output. play() and setCurrentTime() start a voice from position_
 * and arm a one-shot timer for the time left; pause() folds the elapsed time into position_ and
 * stops the voice. When the timer fires, finished() either loops from 0 or stops and tells the
 * delegate. A streaming voice's end handler posts the decoder's real end to the main thread, which
 * can shorten duration() and rearm or fire the timer. Loads run on detached threads and report
 * through the main run loop.
 */
#include "media/AudioPlayer.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "media/AudioFileInfo.h"
#include "media/AudioFileStream.h"
#include "media/AudioOutput.h"

namespace media {

namespace {

std::mutex& playLogMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::string>& playLogList() {
    static std::vector<std::string> list;
    return list;
}
// Players now playing, for interruptions (main thread only).
std::set<std::weak_ptr<AudioPlayer>, std::owner_less<std::weak_ptr<AudioPlayer>>>& playingPlayers() {
    // owner_less compares control blocks, so registerPlaying(false) erases, with a fresh
    // weak_from_this(), the entry play() inserted; a destroyed player's entry only expires and is
    // skipped when locked.
    static std::set<std::weak_ptr<AudioPlayer>, std::owner_less<std::weak_ptr<AudioPlayer>>> players;
    return players;
}

std::string pathOfURL(const std::string& url) {
    const std::string scheme = "file://";
    if (url.rfind(scheme, 0) == 0) return url.substr(scheme.size());
    return url;
}

std::mutex& gateMutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& loadGate() {
    static std::function<void()> gate;
    return gate;
}

std::atomic<int>& loadsPending() {
    static std::atomic<int> n{0};
    return n;
}

AudioPlayer::LoadHandle loadOnWorker(std::function<std::shared_ptr<AudioPlayer>(Error*)> open,
                                     AudioPlayer::Completion completion) {
    // The handle is only an ownership token: the caller holds it and the worker holds a weak_ptr,
    // so cancelling is the handle's expiry.
    auto handle = std::make_shared<int>(0);
    std::weak_ptr<void> alive = handle;
    // Counted before the thread starts and decremented in the main-thread post, whether or not the
    // completion then runs.
    ++loadsPending();
    // A thread of its own rather than a pool worker: a slow disk holds up no one else's work.
    std::thread([alive, open = std::move(open), completion = std::move(completion)]() mutable {
        std::function<void()> gate;
        {
            std::lock_guard<std::mutex> lock(gateMutex());
            // The gate is copied under the lock and called outside it, so setting a new gate never
            // waits on a worker held in the old one.
            gate = loadGate();
        }
        if (gate) gate();
        Error error;
        auto player = open(&error);
        // The handle is released on the main thread, so reading it there decides for good.
        fnd::RunLoop::main().post(
            [alive, player = std::move(player), error = std::move(error), completion = std::move(completion)] {
                --loadsPending();
                if (!alive.expired() && completion) completion(player, error);
            });
    }).detach();
    return handle;
}
}  // namespace

AudioPlayer::LoadHandle AudioPlayer::loadWithContentsOfURL(const std::string& url, const SoundLimits& limits,
                                                           Completion completion) {
    return loadOnWorker([url, limits](Error* error) { return createWithContentsOfURL(url, limits, error); },
                        std::move(completion));
}

AudioPlayer::LoadHandle AudioPlayer::loadStreamingWithContentsOfURL(const std::string& url, Completion completion) {
    return loadOnWorker([url](Error* error) { return createStreamingWithContentsOfURL(url, error); },
                        std::move(completion));
}

int AudioPlayer::loadsPendingForTesting() { return loadsPending().load(); }

void AudioPlayer::setLoadGateForTesting(std::function<void()> gate) {
    std::lock_guard<std::mutex> lock(gateMutex());
    loadGate() = std::move(gate);
}

std::shared_ptr<AudioPlayer> AudioPlayer::createStreamingWithContentsOfURL(const std::string& url, Error* error) {
    // On failure open() has filled the error, and no player is made.
    auto file = AudioFileStream::open(pathOfURL(url), error);
    if (!file) return nullptr;
    std::shared_ptr<AudioPlayer> player(new AudioPlayer(std::shared_ptr<const AudioFileStream>(std::move(file))));
    player->url_ = url;
    return player;
}

// For a stream, soundEnd_ starts at HUGE_VAL, so this is the header's length until the decoder
// reports less: header 600 s, decoder end 540 s gives 540.
double AudioPlayer::duration() const { return file_ ? std::min(file_->seconds(), soundEnd_) : pcm_->seconds(); }
int AudioPlayer::sampleRate() const { return file_ ? file_->sampleRate() : pcm_->sampleRate; }
int AudioPlayer::numberOfChannels() const { return file_ ? file_->channels() : pcm_->channels; }

std::shared_ptr<AudioPlayer> AudioPlayer::createWithContentsOfURL(const std::string& url, Error* error) {
    auto pcm = std::make_shared<PcmAudio>();
    // The whole file is decoded here; a failure returns null with the decoder's error.
    if (!decodeAudioFile(pathOfURL(url), *pcm, 0, 0, error)) return nullptr;
    std::shared_ptr<AudioPlayer> player(new AudioPlayer(std::move(pcm)));
    player->url_ = url;
    return player;
}

std::shared_ptr<AudioPlayer> AudioPlayer::createWithContentsOfURL(const std::string& url, const SoundLimits& limits,
                                                                  Error* error) {
    const std::string path = pathOfURL(url);
    // Every breached limit comes through here: with streamBeyond the file is streamed instead,
    // otherwise SourceTooLong names the reason.
    auto refuse = [&](const std::string& why) -> std::shared_ptr<AudioPlayer> {
        if (limits.streamBeyond) return createStreamingWithContentsOfURL(url, error);
        if (error) *error = Error{kMediaErrorDomain, ErrorCode::SourceTooLong, "Cannot play " + path + ": " + why};
        return nullptr;
    };
    struct stat st {};
    // Only a regular file's size is checked; a failed stat or another kind of path goes on to the
    // length check.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > limits.maxBytes)
        return refuse(std::to_string(st.st_size) + " bytes");
    // A length the header (or the frame count of a raw stream, stopped just past the limit)
    // gives; a file without one is bounded by the decoder below.
    const double seconds = audioFileSeconds(path, limits.maxSeconds);
    // With maxSeconds 61 and a header claiming 90, this refuses "longer than 61 s", or streams
    // under voice() limits.
    if (seconds > limits.maxSeconds) return refuse("longer than " + std::to_string(int64_t(limits.maxSeconds)) + " s");
    auto pcm = std::make_shared<PcmAudio>();
    Error decodeError;
    if (!decodeAudioFileWithin(path, limits.maxSeconds, *pcm, &decodeError)) {
        // The header understated the length.
        if (decodeError.code == ErrorCode::SourceTooLong && limits.streamBeyond)
            return createStreamingWithContentsOfURL(url, error);
        // Any other decode failure, or an overrun without streamBeyond, is passed on as the
        // decoder reported it.
        if (error) *error = decodeError;
        return nullptr;
    }
    std::shared_ptr<AudioPlayer> player(new AudioPlayer(std::move(pcm)));
    player->url_ = url;
    return player;
}

std::shared_ptr<AudioPlayer> AudioPlayer::createWithData(const std::vector<uint8_t>& data, Error* error) {
    auto pcm = std::make_shared<PcmAudio>();
    if (!decodeAudioBytes(data, *pcm, 0, 0, error)) return nullptr;
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(pcm)));
}

AudioPlayer::~AudioPlayer() {
    // The voice lives in the shared output, not in the player, so it must be stopped here or it
    // would go on sounding.
    if (endTimer_) endTimer_->invalidate();
    if (voice_) AudioOutput::shared()->stop(voice_);
}

// Always true: the file was decoded or opened at creation.
bool AudioPlayer::prepareToPlay() { return true; }

double AudioPlayer::currentTime() const {
    if (!playing_) return position_;
    // Elapsed clock time is added to where the voice began, clamped to duration: position_ 10,
    // started 3 s ago, duration 12 gives 12.
    return std::min(duration(), position_ + std::max(0.0, fnd::Clock::monotonic() - startedAt_));
}

void AudioPlayer::setCurrentTime(double seconds) {
    // NaN and infinities leave the position as it was.
    if (!std::isfinite(seconds)) return;
    seconds = std::clamp(seconds, 0.0, duration());
    if (!playing_) {
        position_ = seconds;
        return;
    }
    // A playing player gets a new voice at the new position rather than a seek; the position
    // stopVoice() saves is overwritten next.
    stopVoice();
    position_ = seconds;
    startVoice();
}

void AudioPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    // A live voice takes the volume at once; otherwise it applies at the next startVoice().
    if (voice_) AudioOutput::shared()->setVolume(voice_, volume_);
}

bool AudioPlayer::play() {
    if (playing_) return true;
    // Playing from the end rewinds; only a start from 0 resets the loop count and is logged, so
    // resuming after a pause is not.
    if (position_ >= duration()) position_ = 0;
    if (position_ == 0) {
        loopsPlayed_ = 0;
        std::lock_guard<std::mutex> lock(playLogMutex());
        playLogList().push_back(url_);
    }
    playing_ = true;
    startVoice();
    registerPlaying(true);
    return true;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    // stopVoice() runs while playing_ is still true, so its currentTime() saves the elapsed
    // position rather than the old one.
    stopVoice();
    playing_ = false;
    registerPlaying(false);
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::startVoice() {
    startedAt_ = fnd::Clock::monotonic();
    if (file_) {
        // The header's length is only a claim: the decoder tells where the sound ends, and
        // the player ends there (it learns it a few seconds ahead, as the decoder runs ahead).
        std::weak_ptr<AudioPlayer> weak = weak_from_this();
        // from turns the handler's seconds, counted from the stream's start, into an absolute end:
        // resumed at 30 s, decoder ends 45 s later gives 75.
        const double from = position_;
        auto onEnd = [weak, from](double seconds) {
            // The handler runs on the stream's worker, so the end is posted to the main thread;
            // the weak pointer lets a destroyed player ignore it.
            fnd::RunLoop::main().post([weak, end = from + seconds] {
                if (auto self = weak.lock()) self->soundEndsAt(end);
            });
        };
        voice_ = AudioOutput::shared()->startStream(file_->streamFrom(position_, std::move(onEnd)), volume_);
    } else {
        // Seconds become a frame by rounding: 1.5 s at 16000 Hz starts at frame 24000.
        auto from = int64_t(std::llround(position_ * pcm_->sampleRate));
        voice_ = AudioOutput::shared()->start(pcm_, from, volume_);
    }
    // Both kinds of voice end by this timer, not by the output reporting a finished voice.
    scheduleEnd();
}

void AudioPlayer::scheduleEnd() {
    // Replacing the timer keeps one end pending per player; its weak pointer does not keep the
    // player alive.
    if (endTimer_) endTimer_->invalidate();
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    // max guards a negative delay when currentTime() has already reached duration.
    endTimer_ = fnd::Timer::schedule(std::max(0.0, duration() - currentTime()), false, [weak] {
        if (auto self = weak.lock()) self->finished();
    });
}

void AudioPlayer::soundEndsAt(double seconds) {
    // Known for good, whichever voice learnt it: the file's sound ends there.
    if (!(seconds < soundEnd_)) return;
    soundEnd_ = seconds;
    // While paused the shorter end only changes duration(); play() rewinds if position_ is already
    // past it.
    if (!playing_) return;
    // Learnt late (a slow disk, a loaded machine): the sound has already ended.
    if (currentTime() >= duration())
        finished();
    else
        scheduleEnd();
}

void AudioPlayer::stopVoice() {
    position_ = currentTime();
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    if (voice_) AudioOutput::shared()->stop(voice_);
    voice_ = 0;
}

void AudioPlayer::finished() {
    // A timer or end report arriving after a pause does nothing.
    if (!playing_) return;
    stopVoice();
    // −1 loops until stopped; with 2 the sound plays three times as loopsPlayed_ goes 1, 2 and
    // then stops, and these restarts are not logged.
    if (numberOfLoops_ < 0 || loopsPlayed_ < numberOfLoops_) {
        ++loopsPlayed_;
        position_ = 0;
        startVoice();
        return;
    }
    playing_ = false;
    // Rewound before the delegate hears, so a delegate that calls play() starts from the top and
    // is logged.
    position_ = 0;
    registerPlaying(false);
    auto keep = shared_from_this();  // a delegate may drop its player from the callback
    if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlaying(*this, true);
}

std::vector<std::string> AudioPlayer::playLog() {
    std::lock_guard<std::mutex> lock(playLogMutex());
    // A copy taken under the lock, so callers can read it while other threads append.
    return playLogList();
}

void AudioPlayer::clearPlayLog() {
    std::lock_guard<std::mutex> lock(playLogMutex());
    playLogList().clear();
}

void AudioPlayer::registerPlaying(bool playing) {
    if (playing)
        playingPlayers().insert(weak_from_this());
    else
        playingPlayers().erase(weak_from_this());
}

void AudioPlayer::beginInterruptionOfAllPlayers() {
    // Strong pointers are collected first because pause() erases from the set being walked;
    // expired entries are skipped.
    std::vector<std::shared_ptr<AudioPlayer>> players;
    for (const auto& weak : playingPlayers())
        if (auto p = weak.lock()) players.push_back(p);
    for (auto& p : players) {
        p->pause();
        // The delegate hears after the pause, so it already sees isPlaying() false.
        if (auto d = p->delegate_.lock()) d->audioPlayerBeginInterruption(*p);
    }
}

}  // namespace media
