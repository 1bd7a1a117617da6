#pragma once
// The audio player: plays one sound file, or the bytes of one, through the process's
// output (AudioOutput.h).
//
// Creation decodes the whole sound (voice messages are short), so an error comes at once
// for anything that is not audio, and duration() is exact, from the decoded frames (ADTS
// streams carry no length; an estimate from their bit rate can be seconds off). A
// streaming player (createStreamingWithContentsOfURL) decodes as it plays instead, for
// files of any length: its duration is the header's (no more than the file's bytes can
// hold), or the sum of a raw stream's frames. A header may still claim more sound than
// there is, so a streaming player also ends where its decoder found the sound's end, and
// from then on its duration is that end.
//
// Creation may take a while (a file is read), so pages load players off the main thread:
// loadWithContentsOfURL / loadStreamingWithContentsOfURL open on a worker and hand the
// player, or the error, to the completion on the main queue.
//
// Position follows the clock (virtual in tests): currentTime() is where play() started
// plus the clock's time since, up to the end. When the clock passes the end the player
// stops, goes back to 0 and tells its delegate audioPlayerDidFinishPlaying(true) on the
// main queue. A session interruption (beginInterruptionOfAllPlayers, called by the audio
// session when one begins) pauses every playing player and tells its delegate.
// Main thread only.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaError.h"
#include "media/PcmAudio.h"

namespace fnd {
class Timer;
}

namespace media {

class AudioFileStream;
class AudioPlayer;
class AudioStream;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
    virtual void audioPlayerBeginInterruption(AudioPlayer&) {}
};

// How much sound one player may hold decoded. Checked from the file's size and header
// before anything is decoded, and again while decoding (a header may understate the length).
// Past them a file is refused, or, with streamBeyond, played as it is decoded instead.
struct SoundLimits {
    int64_t maxBytes = 0;
    double maxSeconds = 0;
    bool streamBeyond = false;
    // A voice: up to a recorded minute (the encoder's start-up frame and a container's
    // rounding allowed for), and no more bytes than a minute of any format the app or a peer
    // records, is held decoded for its exact length; anything longer (a peer may send hours)
    // is streamed.
    static constexpr SoundLimits voice() { return {16LL * 1024 * 1024, 61, true}; }
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // A file URL ("file:///...") or a plain path.
    static std::shared_ptr<AudioPlayer> createWithContentsOfURL(const std::string& url, Error* error = nullptr);
    // The same within `limits`: a file past them is refused (error SourceTooLong) before its
    // sound is decoded, or streamed when the limits say so. May be called on any thread; the
    // player is then used on the main one.
    static std::shared_ptr<AudioPlayer> createWithContentsOfURL(const std::string& url, const SoundLimits& limits,
                                                                Error* error = nullptr);
    static std::shared_ptr<AudioPlayer> createWithData(const std::vector<uint8_t>& data, Error* error = nullptr);
    // A player that decodes as it plays (see above); memory stays bounded whatever the
    // file's length. An unreadable file, or one without a length, fails (SourceUnreadable).
    static std::shared_ptr<AudioPlayer> createStreamingWithContentsOfURL(const std::string& url,
                                                                         Error* error = nullptr);

    // Open on a worker thread; `completion` runs on the main queue with the player, or null
    // and the error. Releasing the handle first (on the main thread) cancels: the
    // completion is then never called, and the opened player is dropped.
    using Completion = std::function<void(std::shared_ptr<AudioPlayer> player, const Error& error)>;
    using LoadHandle = std::shared_ptr<void>;
    [[nodiscard]] static LoadHandle loadWithContentsOfURL(const std::string& url, const SoundLimits& limits,
                                                          Completion completion);
    [[nodiscard]] static LoadHandle loadStreamingWithContentsOfURL(const std::string& url, Completion completion);
    // Tests: runs on every load's worker before it opens the file (a test holds it there
    // to stand for a slow disk). Empty: none.
    static void setLoadGateForTesting(std::function<void()> gate);
    // Loads whose completion has not yet run (or been dropped) on the main queue.
    static int loadsPendingForTesting();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool prepareToPlay();
    bool play();
    void pause();
    // Stops; the position stays where it is (callers set 0 to rewind).
    void stop();
    bool isPlaying() const { return playing_; }

    double duration() const;
    double currentTime() const;
    // Clamped to [0, duration]; a playing player goes on from there.
    void setCurrentTime(double seconds);
    float volume() const { return volume_; }
    void setVolume(float volume);

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AudioPlayerDelegate> delegate() const { return delegate_.lock(); }
    const std::string& url() const { return url_; }
    int sampleRate() const;
    int numberOfChannels() const;
    bool isStreaming() const { return file_ != nullptr; }

    // Further plays after the first (−1: until stopped).
    int64_t numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int64_t loops) { numberOfLoops_ = loops; }

    static void beginInterruptionOfAllPlayers();
    // Every start of a player from the top, as its URL (tests read what the app played).
    static std::vector<std::string> playLog();
    static void clearPlayLog();

private:
    explicit AudioPlayer(std::shared_ptr<const PcmAudio> pcm) : pcm_(std::move(pcm)) {}
    explicit AudioPlayer(std::shared_ptr<const AudioFileStream> file) : file_(std::move(file)) {}
    void startVoice();
    void stopVoice();
    void scheduleEnd();
    void soundEndsAt(double seconds);
    void finished();
    void registerPlaying(bool playing);

    std::shared_ptr<const PcmAudio> pcm_;          // decoded whole, or
    std::shared_ptr<const AudioFileStream> file_;  // decoded as it plays
    std::string url_;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    float volume_ = 1;
    int64_t numberOfLoops_ = 0;
    int64_t loopsPlayed_ = 0;
    bool playing_ = false;
    double position_ = 0;   // seconds, while not playing and where the running voice began
    double startedAt_ = 0;  // the clock when the running voice began
    double soundEnd_ = HUGE_VAL;  // where a stream's decoder found the end of the sound
    uint64_t voice_ = 0;
    std::shared_ptr<fnd::Timer> endTimer_;
};

}  // namespace media
