#pragma once
// Plays voice messages, one at a time: one item, or a list in order. Each item's handler
// hears (finish, status):
//   0 started (finish: more items wait), 1 played to its end (finish: none wait),
//   2 stopped (finish true) or replaced by a new request (finish false),
//   3 its file could not be opened (finish: more items wait); the next is tried at once.
// After each item that played, the end cue sounds and the next item starts 0.2 s later;
// in between no item is current.
//
// Output: the earpiece when "KLUserDefaultsOfAudioPlayState" is true, else the loudspeaker,
// read at each request. While playing through the loudspeaker the proximity sensor moves
// the sound to the earpiece when the phone is at the ear, and back (with a banner) when it
// is taken away. A single item keeps the screen awake.
//
// A request sets up proximity monitoring, the session category and (single item) the idle
// timer; the stop that ends the request restores them, whether or not any item could be
// opened. A new request or a stop cancels the pending 0.2 s step, so an earlier list never
// steps into a later request.
//
// An item's file is opened off the main thread (a peer's file may be slow to read): a
// voice of up to a minute is decoded there whole, a longer one, of any length, is played as
// it is decoded, on a worker of its own, with a few seconds of sound in memory. Meanwhile
// the item is current, and its status 0 or 3 comes on the main queue once that is done. A
// new request or a stop drops a pending open unheard. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLAudioItem.h"
#include "foundation/NotificationCenter.h"
#include "media/AudioPlayer.h"
#include "ui/DelayedCalls.h"

class KLAudioPlayer : public media::AudioPlayerDelegate, public std::enable_shared_from_this<KLAudioPlayer> {
public:
    static constexpr const char* kPlayStateKey = "KLUserDefaultsOfAudioPlayState";
    static constexpr const char* kEndCueName = "voice_voicePlay_done";
    static constexpr const char* kPlaybackModeImage = "icon_audioPlay_status_playback_mode";
    static constexpr const char* kBackToSpeakerTitle = "已从听筒切换回扬声器播放";
    static constexpr double kBannerDuration = 2.0;
    static constexpr double kNextItemDelay = 0.2;

    static std::shared_ptr<KLAudioPlayer> sharedPlayer();
    static void playAudioWithAudioCallbackHandle(const std::shared_ptr<KLAudioItem>& item, KLAudioStatusHandler handler);
    static void playAudiosWithListCallbackHandle(const std::vector<std::shared_ptr<KLAudioItem>>& list,
                                                 KLAudioStatusHandler handler);
    // The class operation callers use; the instance's own stop is stopPlayback().
    static void stopAudio();
    static std::optional<std::string> audioPlayerCurrentID();
    static void setupProximityMonitoringEnable(bool enable);

    void playAudio(const std::shared_ptr<KLAudioItem>& item);
    void playAudiosWithList(const std::vector<std::shared_ptr<KLAudioItem>>& list);
    void stopPlayback();
    void startPlayAudio();
    void configAudioSessionCategoryWithPlaying(bool playing);
    void configProximityMonitoringEnable(bool enable);
    void registerSystemSound();
    void deviceProximityStateDidChange();

    void audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool successfully) override;
    void audioPlayerBeginInterruption(media::AudioPlayer& player) override;

    const std::shared_ptr<media::AudioPlayer>& player() const { return player_; }
    // An item's file is being opened.
    bool isLoading() const { return load_ != nullptr; }
    const std::shared_ptr<KLAudioItem>& currentAudio() const { return currentAudio_; }
    const std::vector<std::shared_ptr<KLAudioItem>>& dataList() const { return dataList_; }
    uint32_t endCueSound() const { return soundID_; }

    KLAudioPlayer() = default;

private:
    void releasePlayer();
    void report(const std::shared_ptr<KLAudioItem>& item, int64_t status, bool finish);
    void itemOpened(const std::shared_ptr<KLAudioItem>& item, const std::shared_ptr<media::AudioPlayer>& player);

    std::shared_ptr<media::AudioPlayer> player_;
    media::AudioPlayer::LoadHandle load_;
    std::shared_ptr<KLAudioItem> currentAudio_;
    std::vector<std::shared_ptr<KLAudioItem>> dataList_;
    uint32_t soundID_ = 0;
    bool requestConfigured_ = false;  // a request set proximity, category or idle timer
    fnd::ObserverToken proximityToken_;
    ui::DelayedCalls delayed_;
};
