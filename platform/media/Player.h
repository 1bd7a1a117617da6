#pragma once
// The media player for local files: one current item at a time, play and pause (a rate),
// seek, and what happens at the end of the item. Position follows the clock (virtual in
// tests): currentTime() is where playback started plus the clock's time since times the
// rate, up to the item's end. When the clock reaches the end the player posts
// kPlayerItemDidPlayToEndTimeNotification (object: the item) on the main queue and then
// acts as actionAtItemEnd says: Pause sets the rate to 0; None keeps the rate and stays at
// the end until someone seeks. Playing from the end itself (a seek to or past it, or play
// once stopped there) reaches the end at once: the notification comes as for a natural end. Advance pauses too (a plain player has no next item).
// Pictures: currentImage() decodes the frame on screen at the current time, going on from
// the previous one as playback goes on.
// Sound: an item's audio track is decoded off the main thread once the item is played
// (items up to kMaxSoundSeconds long; longer ones play silent) and goes to the process's audio output (AudioOutput::shared(), the SDL device in the window
// host) as one voice that starts at the playback position whenever playback starts,
// resumes, seeks or changes rate, and stops when it pauses, ends, is muted or the item is
// replaced. While the voice sounds on an output that keeps its own pace (a sound device:
// AudioOutput::heardFrame), the position, and so the picture, is the frame being heard;
// otherwise the clock's, so they stay in step; the end of the item waits for the sound to
// get there. At a rate other than 1 the sound plays faster or slower (with its pitch).
// An item still downloading has its sound decoded as the bytes arrive (from the moment
// the player is asked to play), handed to the player in growing pieces: the voice sounds
// what is there, in step with the picture, and moves on to a longer piece shortly before
// it runs out, up to the whole track once the download is done. Sound not handed over yet
// counts as not loaded (unless the player is muted): the buffer runs empty a little before the sound does, so picture
// and sound wait together and go on together, and the picture never moves past the end
// of the piece the voice sounds.
// The current item and the rate are observable under the key paths "currentItem" and
// "rate", and the time-control status under "timeControlStatus". Main thread only.
//
// Items on http(s) addresses are downloaded through platform/net (RemoteMediaSource) and
// read while they arrive: the item's status is unknown until the container's header has
// been read (then ready, or failed with an error; an error status of the server fails it).
// Its buffer flags follow how far the download (and its sound, above) runs ahead of
// playback: empty when nothing is loaded past the playback time, likely to keep up from kKeepUpAhead seconds ahead (or
// once all is loaded), full once all is loaded and its sound decoded; each is observable under its key path
// ("status", "playbackBufferEmpty", "playbackLikelyToKeepUp", "playbackBufferFull"). A
// player asked to play waits (time-control status 1) while its item is not ready or its
// buffer ran empty, and plays again once the item is likely to keep up. Loaded time is
// counted from the share of bytes loaded. Local items are always full.
//
// Periodic time observers are called on the main queue every interval while the time
// advances, and once after each seek. A muted player sends no sound to the output.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/KeyValueObserving.h"
#include "graphics/Image.h"
#include "media/MediaError.h"
#include "media/MediaTime.h"
#include "media/PcmAudio.h"
#include "media/UrlAsset.h"
#include "media/VideoStillFrame.h"

namespace fnd {
class Timer;
}

namespace media {

inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

enum class PlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
enum class PlayerTimeControlStatus { Paused = 0, WaitingToPlayAtSpecifiedRate = 1, Playing = 2 };

class RemoteMediaSource;

class PlayerItem : public fnd::KeyValueObservable, public std::enable_shared_from_this<PlayerItem> {
public:
    // Seconds loaded past the playback time from which the item is likely to keep up.
    static constexpr double kKeepUpAhead = 2.0;
    // The longest item whose sound is decoded (held in memory while it plays).
    static constexpr double kMaxSoundSeconds = 600;
    // The least that a download's sound grows by before the player gets the longer piece.
    static constexpr double kSoundPiece = 0.5;

    static std::shared_ptr<PlayerItem> make(std::shared_ptr<const UrlAsset> asset);
    // A file URL ("file:///...") or a plain path; an http(s) address starts its download.
    static std::shared_ptr<PlayerItem> makeWithURL(const std::string& url);
    // An item read from a download under way (or done): one started for it, or one that
    // someone else runs and the item follows (RemoteMediaSource::follow), which the item
    // never stops.
    static std::shared_ptr<PlayerItem> makeWithSource(std::shared_ptr<RemoteMediaSource> source);
    ~PlayerItem() override;

    // Null for an item on an http(s) address.
    const std::shared_ptr<const UrlAsset>& asset() const { return asset_; }
    MediaTime duration() const;
    // Failed, with an error, for a file no decoder can read or a download that failed.
    PlayerItemStatus status() const { return status_; }
    const Error& error() const { return error_; }
    bool isRemote() const { return remote_ != nullptr; }
    const std::shared_ptr<RemoteMediaSource>& remoteSource() const { return remote_; }
    // Seconds of the item loaded so far (the whole length for a local file).
    double loadedSeconds() const;
    bool isPlaybackBufferEmpty() const { return bufferEmpty_; }
    bool isPlaybackLikelyToKeepUp() const { return likelyToKeepUp_; }
    bool isPlaybackBufferFull() const { return bufferFull_; }

    std::any valueForKey(const std::string& keyPath) const override;

private:
    friend class Player;
    PlayerItem() = default;
    void remoteChanged(int64_t arrived, int64_t total, bool done, bool failed, const std::string& error);
    void probed(bool playable, MediaTime duration, double soundLength);
    void setStatus(PlayerItemStatus status, Error error = {});
    // Sets the buffer flags for playback at `position` seconds; `heard`: the sound counts.
    void updateBuffer(double position, bool heard);

    std::shared_ptr<const UrlAsset> asset_;
    std::shared_ptr<RemoteMediaSource> remote_;
    std::shared_ptr<void> remoteToken_;  // hears the download while held
    PlayerItemStatus status_ = PlayerItemStatus::Unknown;
    Error error_;
    MediaTime remoteDuration_;
    int64_t arrived_ = 0, total_ = -1;
    bool done_ = false, probing_ = false;
    bool bufferEmpty_ = false, likelyToKeepUp_ = true, bufferFull_ = true;
    // The decoded sound track (null until decoded, or when there is none); of a download,
    // the part decoded so far.
    void loadSound();
    // The sound of a download is still being decoded and playback at `position` needs it.
    bool soundLimits(double position) const;
    // A voice sounding `heard`, a part of the download's sound that more will follow, ends
    // where the picture has to stop.
    bool soundHoldsPicture(const std::shared_ptr<const PcmAudio>& heard, double position) const;
    double soundSeconds() const;
    std::shared_ptr<const PcmAudio> sound_;
    bool soundRequested_ = false;
    bool soundPending_ = false;
    // Of a download: how far its sound track goes (0: none).
    double soundLength_ = 0;
    // Playback is close behind the sound handed over (read by the decoding thread).
    std::shared_ptr<std::atomic<bool>> soundWanted_ = std::make_shared<std::atomic<bool>>(false);
    // The player that plays it hears its changes.
    std::function<void()> changed_;
};

enum class PlayerActionAtItemEnd { Advance = 0, Pause = 1, None = 2 };

class Player : public fnd::KeyValueObservable, public std::enable_shared_from_this<Player> {
public:
    static std::shared_ptr<Player> make(std::shared_ptr<PlayerItem> item = nullptr);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }
    // The new item starts at 0; a playing player goes on playing it.
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item);

    PlayerTimeControlStatus timeControlStatus() const { return timeControl_; }
    bool isMuted() const { return muted_; }
    void setMuted(bool muted);

    using TimeObserver = std::shared_ptr<void>;
    // `block` runs on the main queue with the current time every `interval` while the time
    // advances, and once after each seek. Removing the token (or the player) ends it.
    [[nodiscard]] TimeObserver addPeriodicTimeObserverForInterval(MediaTime interval,
                                                                  std::function<void(MediaTime time)> block);
    void removeTimeObserver(const TimeObserver& token);
    size_t timeObserverCount() const { return timeObservers_.size(); }

    void play() { setRate(1); }
    void pause() { setRate(0); }
    double rate() const { return rate_; }
    void setRate(double rate);
    PlayerActionAtItemEnd actionAtItemEnd() const { return actionAtItemEnd_; }
    void setActionAtItemEnd(PlayerActionAtItemEnd action) { actionAtItemEnd_ = action; }

    // On a timescale of 600, clamped to the item's length; 0 without an item.
    MediaTime currentTime() const;
    // Moves to `time` (clamped to the item). Every decoded frame is a seek target here, so
    // any tolerance is met exactly. `completion(finished)` runs on the main queue: false
    // when a later seek or a new item came first.
    void seekToTimeToleranceBeforeAfter(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter,
                                        std::function<void(bool finished)> completion = nullptr);
    // The player's own failure. A file that cannot be played fails its item instead, so
    // this stays empty in the stand-in.
    const Error& error() const { return error_; }

    // The frame on screen now, as the track is meant to be seen; null without a picture.
    gfx::ImagePtr currentImage();

    std::any valueForKey(const std::string& keyPath) const override;

private:
    struct PeriodicObserver;
    Player() = default;
    // Re-reads the item's buffer and settles the time-control status.
    void evaluate();
    void setTimeControl(PlayerTimeControlStatus status);
    void updateWatch();
    void tickObservers(bool always);
    void watchItem();
    double positionSeconds() const;
    double itemSeconds() const;
    void rescheduleEnd();
    void reachedEnd(uint64_t generation);
    // Starts, restarts or stops the voice so that it sounds what the player plays now.
    void syncSound();
    void stopSound();

    std::shared_ptr<PlayerItem> item_;
    double rate_ = 0;
    PlayerActionAtItemEnd actionAtItemEnd_ = PlayerActionAtItemEnd::Pause;
    double position_ = 0;   // seconds, where the running stretch began
    double startedAt_ = 0;  // the clock then
    uint64_t generation_ = 0;
    uint64_t seekGeneration_ = 0;
    // The end of the item was reported and nothing has moved playback since.
    bool endReported_ = false;
    std::shared_ptr<fnd::Timer> endTimer_;
    // Hands a voice over to a longer piece of a sound still arriving.
    std::shared_ptr<fnd::Timer> soundTimer_;
    Error error_;
    PlayerTimeControlStatus timeControl_ = PlayerTimeControlStatus::Paused;
    bool muted_ = false;
    uint64_t voice_ = 0;
    // What the voice was started for: a voice stays while none of these changed.
    struct SoundKey {
        std::shared_ptr<const PcmAudio> pcm;
        double rate = 0;
        uint64_t jump = 0;  // counts starts, seeks, item changes
        bool operator==(const SoundKey&) const = default;
    } soundKey_;
    uint64_t jumps_ = 0;
    std::shared_ptr<const PcmAudio> rated_;  // the sound at the current rate
    std::shared_ptr<const PcmAudio> ratedSource_;
    double ratedRate_ = 0;
    std::map<void*, std::shared_ptr<PeriodicObserver>> timeObservers_;
    // Re-checks the buffer while an item still loading plays.
    std::shared_ptr<fnd::Timer> watchTimer_;
    // Frames of the current item in playback order, and the last picture with its frame.
    std::unique_ptr<VideoFrameReader> reader_;
    std::weak_ptr<PlayerItem> readerItem_;
    gfx::ImagePtr shownImage_;
    std::weak_ptr<PlayerItem> shownItem_;
    int64_t shownFrame_ = -1;
};

}  // namespace media
