#pragma once
// The media browser's page for a short video. It builds a player for the asset's video
// (the local file when there is one, else its address, played from the asset's own
// download while that runs, so the file comes over the network once), shows
// the asset's placeholder until playing has started (0.35 s after), a buffering spinner
// while the download runs behind, plays in a loop while the page is on screen and drives
// the play controls, shown on load, on appearing and on a tap, hidden after 5 s (not while
// the slider is held; every begin of a drag has an end).
//
// Pauses through pause() (leaving the page, the app going inactive) make the next play()
// start from 0; the pause button continues where it stopped. A slider drag seeks to the
// whole second and keeps the display still until playback reaches the exact target. When
// the app resigns active while playing, the time is kept and playback resumes there when
// it becomes active. A failed item drops the player and resets the controls; the
// placeholder stays.
//
// Main thread only. The periodic observer, the seek's completion, the delayed placeholder
// hide and the hide timer hold the page weakly; observers and observations end with the
// page.
#include <memory>

#include "DVGestureDetectingViewDelegate.h"
#include "DVPreviewController.h"
#include "KLVideoPlayMenuViewDelegate.h"
#include "foundation/KeyValueObserving.h"
#include "foundation/NotificationCenter.h"
#include "media/MediaTime.h"
#include "ui/DelayedCalls.h"

namespace media {
class Player;
class PlayerItem;
}
namespace ui {
class ImageView;
class ProgressSpinnerView;
}
class DVGestureDetectingView;
class DVVideoPlaybackView;
class KLVideoPlayMenuView;
class KLSafeTimer;

// A reconnect of the network; observed by the video page (nothing posts it yet).
inline constexpr const char* kKLNetRebilityNotification = "KLNetRebility";

class DVVideoPreviewController : public DVPreviewController,
                                 public DVGestureDetectingViewDelegate,
                                 public KLVideoPlayMenuViewDelegate {
public:
    static constexpr double kPlayControlDuration = 5.0;
    static constexpr double kPlaceholderHideDelay = 0.35;
    static constexpr double kPlaceholderFade = 0.05;
    static constexpr double kTimeObserverInterval = 0.1;

    explicit DVVideoPreviewController(std::shared_ptr<DVAsset> asset = nullptr);
    ~DVVideoPreviewController() override;

    bool muted() const { return muted_; }
    void setMuted(bool v) { muted_ = v; }
    bool loopPlay() const { return loopPlay_; }
    const std::shared_ptr<media::Player>& mPlayer() const { return mPlayer_; }
    const std::shared_ptr<media::PlayerItem>& mPlayerItem() const { return mPlayerItem_; }
    std::shared_ptr<DVGestureDetectingView> gestureDetectingView();
    std::shared_ptr<DVVideoPlaybackView> mPlaybackView();
    std::shared_ptr<ui::ProgressSpinnerView> bufferingIndicator();
    std::shared_ptr<ui::ImageView> placeholder();
    std::shared_ptr<KLVideoPlayMenuView> playControl() const { return playControl_.lock(); }
    const std::shared_ptr<KLSafeTimer>& playControlTimer() const { return playControlTimer_; }
    bool isPause() const { return isPause_; }
    bool pageOnScreen() const { return viewDidAppear_; }
    bool sliderSeeking() const { return sliderSeeking_; }
    double sliderSeekingTime() const { return sliderSeekingTime_; }

    // --- Playback.
    void prepareToPlay();
    void prepareToPlayAsset(const std::string& url);
    void play();
    void pause();
    bool isPlaying() const;
    media::MediaTime playerItemDuration() const;

    // --- Indicators.
    void showBufferingIndicator();
    void hideBufferingIndicator();
    void showPlaceholderImageView();
    void hidePlaceholderImageView();
    void showPlayControl();
    void hidePlayControl();

    std::shared_ptr<ui::View> assetPreviewView() override;

    // --- Notifications.
    void handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) override;
    void netReconnectHandle();
    void playerItemDidReachEnd(const fnd::Notification& note);
    void appWillResignActive();
    void appBecomeActive();

    // --- Gestures.
    void viewSingleTapDetected(ui::View& view, ui::GestureRecognizer& recognizer) override;
    void viewLongPressDetected(ui::View& view, ui::GestureRecognizer& recognizer) override;

    // --- Play controls.
    void playMenuDidClickPlayBtn(bool play) override;
    void playMenuSliderValueDidBegin() override;
    void playMenuDidPlayToTime(double seconds) override;
    void playMenuSliderValueDidEnd() override;
    void playMenuDidClickCloseBtn() override;
    void playMenuDidClickMoreBtn() override;
    void playMenuDidClickListBtn() override {}

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    static void registerPage();

private:
    void removeItemObservations();
    void removePlayerObservations();
    void observeValue(const std::string& keyPath, const fnd::KeyValueChange& change);
    void layoutPlayControl();
    void startPlayer();

    std::shared_ptr<media::Player> mPlayer_;
    std::shared_ptr<media::PlayerItem> mPlayerItem_;
    bool muted_ = false;
    bool loopPlay_ = true;
    std::shared_ptr<DVGestureDetectingView> gestureDetectingView_;
    std::shared_ptr<DVVideoPlaybackView> mPlaybackView_;
    std::shared_ptr<ui::ProgressSpinnerView> bufferingIndicator_;
    std::shared_ptr<ui::ImageView> placeholder_;
    std::weak_ptr<KLVideoPlayMenuView> playControl_;
    std::shared_ptr<KLSafeTimer> playControlTimer_;
    std::shared_ptr<void> timeObser_;
    bool viewDidAppear_ = false;
    bool isPause_ = false;
    bool isPlayingBeforResignActive_ = false;
    bool playingBeforeDisappear_ = false;  // when the last disappearance began
    media::MediaTime playTimeBeforResignActive_;
    bool seekToZeroBeforePlay_ = false;
    bool sliderSeeking_ = false;
    bool isPlayPreSeeking_ = false;
    double sliderSeekingTime_ = 0;
    gfx::EdgeInsets gestureInsets_;

    std::vector<fnd::KeyValueObservationToken> itemObservations_;
    std::vector<fnd::KeyValueObservationToken> playerObservations_;
    fnd::ObserverToken itemEndObserver_;
    fnd::ObserverToken reconnectObserver_;
    fnd::ObserverToken activeObserver_, resignObserver_;
    ui::DelayedCalls delayed_;
};
