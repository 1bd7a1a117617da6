#pragma once
// The media player for local files: one current item at a time, play and pause (a rate),
// seek, and what happens at the end of the item. Position follows the clock (virtual in
// tests): currentTime() is where playback started plus the clock's time since times the
// rate, up to the item's end. When the clock reaches the end the player posts
// kPlayerItemDidPlayToEndTimeNotification (object: the item) on the main queue and then
// acts as actionAtItemEnd says: Pause sets the rate to 0; None keeps the rate and stays at
// the end until someone seeks. Advance pauses too (a plain player has no next item).
// Pictures: currentImage() decodes the frame on screen at the current time, going on from
// the previous one as playback goes on. Sound is not
// played: the camera page's preview is watched, and the speaker is the voice player's.
// The current item and the rate are observable under the key paths "currentItem" and
// "rate". Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "foundation/KeyValueObserving.h"
#include "graphics/Image.h"
#include "media/MediaError.h"
#include "media/MediaTime.h"
#include "media/UrlAsset.h"
#include "media/VideoStillFrame.h"

namespace fnd {
class Timer;
}

namespace media {

inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

enum class PlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

class PlayerItem {
public:
    static std::shared_ptr<PlayerItem> make(std::shared_ptr<const UrlAsset> asset);
    // A file URL ("file:///...") or a plain path.
    static std::shared_ptr<PlayerItem> makeWithURL(const std::string& url);

    const std::shared_ptr<const UrlAsset>& asset() const { return asset_; }
    MediaTime duration() const { return asset_ ? asset_->duration() : MediaTime{}; }
    // Failed, with an error, for a file no decoder can read.
    PlayerItemStatus status() const { return status_; }
    const Error& error() const { return error_; }

private:
    PlayerItem() = default;
    std::shared_ptr<const UrlAsset> asset_;
    PlayerItemStatus status_ = PlayerItemStatus::Unknown;
    Error error_;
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
    Player() = default;
    double positionSeconds() const;
    double itemSeconds() const;
    void rescheduleEnd();
    void reachedEnd(uint64_t generation);

    std::shared_ptr<PlayerItem> item_;
    double rate_ = 0;
    PlayerActionAtItemEnd actionAtItemEnd_ = PlayerActionAtItemEnd::Pause;
    double position_ = 0;   // seconds, where the running stretch began
    double startedAt_ = 0;  // the clock then
    uint64_t generation_ = 0;
    uint64_t seekGeneration_ = 0;
    std::shared_ptr<fnd::Timer> endTimer_;
    Error error_;
    // Frames of the current item in playback order, and the last picture with its frame.
    std::unique_ptr<VideoFrameReader> reader_;
    std::weak_ptr<PlayerItem> readerItem_;
    gfx::ImagePtr shownImage_;
    std::weak_ptr<PlayerItem> shownItem_;
    int64_t shownFrame_ = -1;
};

}  // namespace media
