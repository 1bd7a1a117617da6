/*
 * Plays voice items through one shared instance. The static entry points attach the caller's
 * handler to each item and forward to that instance, whose request methods clear the earlier
 * request, queue the items in dataList_, set up the session category and proximity monitoring, and
 * call startPlayAudio. startPlayAudio makes the front item current and opens its file
 * asynchronously. itemOpened then either installs the opened player and reports 0, or reports 3
 * and moves on. A finished item reports 1 and schedules the next step; once the queue is empty,
 * startPlayAudio ends the request through stopPlayback. A new request or a stop clears load_,
 * currentAudio_ and the delayed step, so a late completion finds nothing to act on.
 */
#include "KLAudioPlayer.h"

#include "KLControllerPushHelper.h"
#include "KLLocalizedString.h"
#include "KLVoicePlayModeRemindView.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "kits/AudioSession.h"
#include "media/SystemSound.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/ViewController.h"

namespace {
// The one key used to perform and cancel the step to the next item, so a cancel removes exactly
// that pending step.
constexpr const char* kNextItemCall = "startPlayAudio";
}

// Built on first call, a thread-safe static initialisation in C++11, which registers the end cue
// once; each call returns another shared_ptr to the same player.
std::shared_ptr<KLAudioPlayer> KLAudioPlayer::sharedPlayer() {
    static std::shared_ptr<KLAudioPlayer> instance = [] {
        auto p = std::make_shared<KLAudioPlayer>();
        p->registerSystemSound();
        return p;
    }();
    return instance;
}

// A null item returns at once: nothing is replaced, stopped or reported.
void KLAudioPlayer::playAudioWithAudioCallbackHandle(const std::shared_ptr<KLAudioItem>& item,
                                                     KLAudioStatusHandler handler) {
    if (!item) return;
    item->callbackHandle = std::move(handler);
    sharedPlayer()->playAudio(item);
}

// Every non-null item shares a copy of one handler. An empty list still makes a request, which
// startPlayAudio ends at once through stopPlayback.
void KLAudioPlayer::playAudiosWithListCallbackHandle(const std::vector<std::shared_ptr<KLAudioItem>>& list,
                                                     KLAudioStatusHandler handler) {
    for (const auto& item : list)
        if (item) item->callbackHandle = handler;
    sharedPlayer()->playAudiosWithList(list);
}

void KLAudioPlayer::stopAudio() { sharedPlayer()->stopPlayback(); }

// Null during the gap between items and after a stop, but set while the item's file is still being
// opened.
std::optional<std::string> KLAudioPlayer::audioPlayerCurrentID() {
    auto& current = sharedPlayer()->currentAudio_;
    if (!current) return std::nullopt;
    return current->guid;
}

void KLAudioPlayer::setupProximityMonitoringEnable(bool enable) {
    sharedPlayer()->configProximityMonitoringEnable(enable);
}

// Items without a handler are skipped without notice.
void KLAudioPlayer::report(const std::shared_ptr<KLAudioItem>& item, int64_t status, bool finish) {
    if (item && item->callbackHandle) {
        auto handler = item->callbackHandle;  // the handler may replace the item's own
        handler(finish, status, item);
    }
}

// The delegate is cleared before the player is dropped, so the old player no longer points back at
// this object.
void KLAudioPlayer::releasePlayer() {
    if (!player_) return;
    if (player_->isPlaying()) player_->stop();
    player_->setDelegate({});
    player_.reset();
}

// The pending step and pending open are dropped first, so nothing from the earlier request can
// advance after this point.
void KLAudioPlayer::playAudio(const std::shared_ptr<KLAudioItem>& item) {
    delayed_.cancel(kNextItemCall);
    load_.reset();
    releasePlayer();
    dataList_.clear();
    // Moved out before the report, so a handler that calls back in sees no current item. Status 2
    // with finish false marks the item as replaced.
    if (auto old = std::move(currentAudio_)) report(old, 2, false);
    if (item) dataList_.push_back(item);
    // Set before startPlayAudio, so that stopPlayback undoes the setup even when there is no item.
    // That stop then clears the flag, and the idle timer below stays untouched.
    requestConfigured_ = true;
    configAudioSessionCategoryWithPlaying(true);
    configProximityMonitoringEnable(true);
    startPlayAudio();
    // A request with nothing to play has already ended with its stop, and the screen must
    // not stay awake after that.
    if (requestConfigured_) ui::Application::shared().setIdleTimerDisabled(true);
}

// Works like playAudio, but null entries are filtered and the idle timer is left alone. For
// example, [a, null, b] queues [a, b].
void KLAudioPlayer::playAudiosWithList(const std::vector<std::shared_ptr<KLAudioItem>>& list) {
    delayed_.cancel(kNextItemCall);
    load_.reset();
    releasePlayer();
    if (auto old = std::move(currentAudio_)) report(old, 2, false);
    dataList_.clear();
    for (const auto& item : list)
        if (item) dataList_.push_back(item);
    requestConfigured_ = true;
    configAudioSessionCategoryWithPlaying(true);
    configProximityMonitoringEnable(true);
    startPlayAudio();
}

// Both the delayed step and itemOpened on failure come here. With an empty queue, the request
// ends. If the last item failed to open, it is still current here, so it gets 3 and then 2 with
// finish true.
void KLAudioPlayer::startPlayAudio() {
    load_.reset();
    if (dataList_.empty()) {
        stopPlayback();
        return;
    }
    // The item becomes current before its open completes, which lets itemOpened tell whether it is
    // still wanted.
    currentAudio_ = dataList_.front();
    dataList_.erase(dataList_.begin());
    auto item = currentAudio_;
    // A recorded minute is decoded whole, for its exact length; a longer file (a peer may
    // send hours) is judged from its header before any of it is decoded, and played as it
    // is decoded, with a few seconds of sound in memory.
    std::weak_ptr<KLAudioPlayer> weak = weak_from_this();
    // The error value is ignored; a null player is what signals failure. Keeping load_ lets a
    // later reset drop this open.
    load_ = media::AudioPlayer::loadWithContentsOfURL(
        item->filepath, media::SoundLimits::voice(),
        [weak, item](std::shared_ptr<media::AudioPlayer> player, const media::Error&) {
            if (auto self = weak.lock()) self->itemOpened(item, player);
        });
}

// The completion is acted on only while its item is still current; otherwise a newer request or a
// stop came first.
void KLAudioPlayer::itemOpened(const std::shared_ptr<KLAudioItem>& item,
                               const std::shared_ptr<media::AudioPlayer>& player) {
    load_.reset();
    if (currentAudio_ != item) return;
    if (player) {
        player_ = player;
        player_->setVolume(1.0f);
        player_->setDelegate(weak_from_this());
        player_->prepareToPlay();
        // Status 0 goes out while the player is prepared but not yet playing; finish is true when
        // more items wait.
        report(item, 0, !dataList_.empty());
        // The handler may have stopped or replaced the request.
        if (player_ == player && currentAudio_ == item) player_->play();
        return;
    }
    // A failed open skips the end cue and the 0.2 s delay and tries the next item at once.
    report(item, 3, !dataList_.empty());
    if (currentAudio_ != item) return;  // the handler started something else
    startPlayAudio();
}

// Reports the current item 2 with finish true. The teardown runs only when a player or a request's
// setup exists, so a repeated stop leaves the session, proximity and idle timer alone.
void KLAudioPlayer::stopPlayback() {
    delayed_.cancel(kNextItemCall);
    load_.reset();
    if (auto item = std::move(currentAudio_)) report(item, 2, true);
    dataList_.clear();
    if (player_ || requestConfigured_) {
        releasePlayer();
        requestConfigured_ = false;
        configProximityMonitoringEnable(false);
        // Runs after proximity is switched off. The category becomes solo-ambient, and the session
        // is deactivated with the option that notifies other audio.
        configAudioSessionCategoryWithPlaying(false);
        ui::Application::shared().setIdleTimerDisabled(false);
    }
}

// A finish from a player that is no longer player_ is ignored. The item is moved out, so no item
// is current during the gap. The cue plays only if registration gave a nonzero ID. The step is
// scheduled even with an empty queue, which leads to the stop that restores the settings.
void KLAudioPlayer::audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool) {
    if (&player != player_.get()) return;
    auto item = std::move(currentAudio_);
    report(item, 1, dataList_.empty());
    if (soundID_) media::SystemSound::play(soundID_);
    std::weak_ptr<KLAudioPlayer> weak = weak_from_this();
    delayed_.perform(kNextItemCall, kNextItemDelay, [weak] {
        if (auto self = weak.lock()) self->startPlayAudio();
    });
}

// An interruption of the current player ends the whole request, not just the item.
void KLAudioPlayer::audioPlayerBeginInterruption(media::AudioPlayer& player) {
    if (&player == player_.get()) stopPlayback();
}

// The preference is read at each request: true selects play-and-record (earpiece), false selects
// playback (loudspeaker).
void KLAudioPlayer::configAudioSessionCategoryWithPlaying(bool playing) {
    auto& session = kits::AudioSession::sharedInstance();
    if (playing) {
        bool earpiece = fnd::UserDefaults::standard().boolForKey(kPlayStateKey);
        session.setCategory(earpiece ? kits::AudioSession::kCategoryPlayAndRecord : kits::AudioSession::kCategoryPlayback);
        return;
    }
    session.setCategory(kits::AudioSession::kCategorySoloAmbient);
    session.setActiveWithOptions(false, kits::AudioSession::kOptionNotifyOthersOnDeactivation);
}

// Disabling replaces the token with an empty one; each enable assigns a fresh token over the
// previous one.
void KLAudioPlayer::configProximityMonitoringEnable(bool enable) {
    ui::Device::currentDevice().setProximityMonitoringEnabled(enable);
    if (!enable) {
        proximityToken_ = fnd::ObserverToken();
        return;
    }
    std::weak_ptr<KLAudioPlayer> weak = weak_from_this();
    proximityToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::Device::kProximityStateDidChangeNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->deviceProximityStateDidChange();
        });
}

// If the cue resource is missing, soundID_ stays 0 and no cue is played.
void KLAudioPlayer::registerSystemSound() {
    if (soundID_) return;
    if (auto path = fnd::Bundle::main().pathForResource(kEndCueName, "wav")) soundID_ = media::SystemSound::create(*path);
}

// Acts only in loudspeaker mode. Near selects the earpiece category; any change to not near
// selects playback and shows the banner for kBannerDuration seconds on the top controller, if
// there is one.
void KLAudioPlayer::deviceProximityStateDidChange() {
    if (fnd::UserDefaults::standard().boolForKey(kPlayStateKey)) return;
    auto& session = kits::AudioSession::sharedInstance();
    if (ui::Device::currentDevice().proximityState()) {
        session.setCategory(kits::AudioSession::kCategoryPlayAndRecord);
        return;
    }
    session.setCategory(kits::AudioSession::kCategoryPlayback);
    auto top = KLControllerPushHelper::getTopDisplayCtl();
    if (!top) return;
    auto banner = KLVoicePlayModeRemindView::initWithImageTitle(kPlaybackModeImage, KLLocalizedString(kBackToSpeakerTitle));
    banner->showWithSuperViewDuration(top->view(), kBannerDuration);
}
