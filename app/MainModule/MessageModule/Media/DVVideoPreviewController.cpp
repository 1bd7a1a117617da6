/*
 * Runs the media browser's video page: a gesture view holds the player view, while the placeholder
 * picture, buffering spinner and bottom play controls sit on the page itself, and each is built on
 * first use. prepareToPlay asks the asset for its video address, and prepareToPlayAsset builds an
 * item from it, reusing the asset's own download for a remote address. It makes the player once
 * and sends every item and player observation through observeValue. Playback then follows
 * appearance, app activity, network reconnects, the end of the item and the controls' delegate
 * calls. The shared flags viewDidAppear_, seekToZeroBeforePlay_, sliderSeeking_,
 * sliderSeekingTime_ and isPause_ link these paths.
 */
#include "DVVideoPreviewController.h"

#include "DVAsset.h"
#include "DVGestureDetectingView.h"
#include "DVVideoPlaybackView.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "KLVideoPlayMenuView.h"
#include "foundation/RunLoop.h"
#include "kits/KLSafeTimer.h"
#include "media/Player.h"
#include "media/RemoteMediaSource.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/ProgressSpinnerView.h"

namespace {
// Key under which observeValue schedules the delayed placeholder fade each time playback turns to
// playing.
constexpr const char* kHidePlaceholderCall = "hidePlaceholderImageView";
// Nanoseconds per second, the timescale of the periodic time observer's interval: for example an
// interval of 0.5 s becomes the value 500000000 over 1000000000.
constexpr int64_t kNanoTimescale = 1000000000;
// Observed on each new item; only "status" also asks for the initial value, so an item whose
// status is already known reports it at once.
const char* const kItemKeyPaths[] = {"status", "playbackBufferEmpty", "playbackLikelyToKeepUp", "playbackBufferFull"};

// std::any_cast to a pointer yields null unless the held type is exactly T, so a value stored as
// another type (an int instead of int64_t) reads as the fallback.
template <typename T>
T anyOr(const std::any& value, T fallback) {
    if (auto* v = std::any_cast<T>(&value)) return *v;
    return fallback;
}
}  // namespace

DVVideoPreviewController::DVVideoPreviewController(std::shared_ptr<DVAsset> asset)
    : DVPreviewController(std::move(asset)) {}

// Observer tokens go first, then the time observer is removed while the player still exists, and
// the player is paused before release.
DVVideoPreviewController::~DVVideoPreviewController() {
    itemEndObserver_ = {};
    reconnectObserver_ = {};
    activeObserver_ = {};
    resignObserver_ = {};
    removeItemObservations();
    removePlayerObservations();
    if (mPlayer_ && timeObser_) mPlayer_->removeTimeObserver(timeObser_);
    timeObser_.reset();
    playControlTimer_.reset();
    if (mPlayer_) mPlayer_->pause();
    mPlayer_.reset();
}

void DVVideoPreviewController::registerPage() {
    KLPageRegistry::registerPlain<DVVideoPreviewController>("DVVideoPreviewController");
}

// ---------------------------------------------------------------- views built on first use

std::shared_ptr<DVGestureDetectingView> DVVideoPreviewController::gestureDetectingView() {
    // Made at the page's bounds; viewWillLayoutSubviews later insets it by the safe area taken at
    // load.
    if (!gestureDetectingView_) gestureDetectingView_ = std::make_shared<DVGestureDetectingView>(view()->bounds());
    return gestureDetectingView_;
}

std::shared_ptr<DVVideoPlaybackView> DVVideoPreviewController::mPlaybackView() {
    if (!mPlaybackView_) {
        // Black fills the area the aspect-fit video leaves empty.
        mPlaybackView_ = std::make_shared<DVVideoPlaybackView>(view()->bounds());
        mPlaybackView_->setBackgroundColor(gfx::Color::black());
    }
    return mPlaybackView_;
}

std::shared_ptr<ui::ProgressSpinnerView> DVVideoPreviewController::bufferingIndicator() {
    if (!bufferingIndicator_) {
        // Only the 40 x 40 size of this frame matters: the centre is moved to the page's middle
        // here and again on each show.
        auto spinner = std::make_shared<ui::ProgressSpinnerView>(gfx::Rect{140, 30, 40, 40}, ui::ProgressSpinnerStyle::Ring);
        spinner->setLineWidth(4);
        spinner->setRadius(13);
        spinner->setStrokeColor(gfx::Color::white());
        spinner->setHidden(true);
        auto page = view();
        spinner->setCenter(gfx::Point{page->bounds().midX(), page->bounds().midY()});
        page->addSubview(spinner);
        bufferingIndicator_ = spinner;
    }
    return bufferingIndicator_;
}

// Added to the page itself, not to the gesture view, so it can be brought in front of the video
// and sent behind it.
std::shared_ptr<ui::ImageView> DVVideoPreviewController::placeholder() {
    if (!placeholder_) {
        placeholder_ = std::make_shared<ui::ImageView>();
        placeholder_->setContentMode(ui::ContentMode::ScaleAspectFit);
        placeholder_->setFrame(view()->bounds());
        view()->addSubview(placeholder_);
    }
    return placeholder_;
}

// The page's preview is the player view.
std::shared_ptr<ui::View> DVVideoPreviewController::assetPreviewView() { return mPlaybackView(); }

// ---------------------------------------------------------------- life cycle

void DVVideoPreviewController::viewDidLoad() {
    DVPreviewController::viewDidLoad();
    auto page = view();
    // Insets are read once, at load; every later layout reuses these values.
    gestureInsets_ = page->safeAreaInsets();
    auto gesture = gestureDetectingView();
    gesture->setGestureDetectingDelegate(sharedAs<DVVideoPreviewController>());
    page->addSubview(gesture);
    gesture->addSubview(mPlaybackView());
    placeholder();
    // Called directly so that frames exist before the player and the controls are made.
    viewWillLayoutSubviews();
    // Runs before showPlayControl, so controls created afterwards can read an item that is already
    // ready.
    prepareToPlay();
    showPlayControl();
    std::weak_ptr<DVVideoPreviewController> weak = sharedAs<DVVideoPreviewController>();
    observeAssetLoadingEnd();
    // After a reconnect, netReconnectHandle either rebuilds a player dropped on failure or resumes
    // the existing one.
    reconnectObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kKLNetRebilityNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->netReconnectHandle();
        });
}

void DVVideoPreviewController::viewWillAppear(bool animated) {
    DVPreviewController::viewWillAppear(animated);
    auto a = asset();
    // Set on every appearance; there is no picture when there is no asset.
    placeholder()->setImage(a ? a->placeholderImage() : nullptr);
    loadAssetUnderlyingAssetIfNeeded();
    // Still on screen (a page turn given up): the picture it shows stays.
    if (!viewDidAppear_) showPlaceholderImageView();
    if (auto controls = playControl()) view()->bringSubviewToFront(controls.get());
    // A load still running shows the spinner until a buffer observation or time tick hides it.
    if (a && a->loadingInProgress()) showBufferingIndicator();
    showPlayControl();
}

void DVVideoPreviewController::viewDidAppear(bool animated) {
    DVPreviewController::viewDidAppear(animated);
    if (viewDidAppear_) {
        // A page turn begun and given up: the page never left, so the video goes on as it
        // was before the drag (a paused one stays paused, a playing one does not start over).
        seekToZeroBeforePlay_ = false;
        if (playingBeforeDisappear_) play();
        return;
    }
    // First appearance: if the player does not exist yet, play() does nothing and
    // prepareToPlayAsset starts it later, because this flag is now set.
    viewDidAppear_ = true;
    play();
}

void DVVideoPreviewController::viewWillDisappear(bool animated) {
    DVPreviewController::viewWillDisappear(animated);
    // Read before pause(), which stops the player's rate.
    playingBeforeDisappear_ = isPlaying();
    pause();
}

void DVVideoPreviewController::viewDidDisappear(bool animated) {
    DVPreviewController::viewDidDisappear(animated);
    // Cleared only here, so a page turn that is given up keeps the flag set and viewDidAppear can
    // recognise it.
    viewDidAppear_ = false;
}

void DVVideoPreviewController::viewWillLayoutSubviews() {
    DVPreviewController::viewWillLayoutSubviews();
    auto page = view();
    const gfx::Rect b = page->bounds();
    // For example bounds of 390 x 844 with insets top 47 and bottom 34 give the frame (0, 47, 390,
    // 763).
    if (gestureDetectingView_)
        gestureDetectingView_->setFrame({gestureInsets_.left, gestureInsets_.top,
                                         b.width() - gestureInsets_.left - gestureInsets_.right,
                                         b.height() - gestureInsets_.top - gestureInsets_.bottom});
    // The player view fills the gesture view.
    if (mPlaybackView_ && gestureDetectingView_) mPlaybackView_->setFrame(gestureDetectingView_->bounds());
    if (placeholder_) placeholder_->setFrame(b);
    // Re-centred only while visible; showBufferingIndicator centres it again anyway.
    if (bufferingIndicator_ && !bufferingIndicator_->isHidden()) bufferingIndicator_->setCenter({b.midX(), b.midY()});
    layoutPlayControl();
}

void DVVideoPreviewController::layoutPlayControl() {
    auto controls = playControl();
    // Nothing to lay out until showPlayControl has made the controls.
    if (!controls) return;
    controls->setFrame(bottomStripFrame(KLVideoPlayMenuView::kHeight));
}

// ---------------------------------------------------------------- playback

void DVVideoPreviewController::prepareToPlay() {
    auto a = asset();
    if (!a) return;
    // The page is held weakly, so a closed page is not kept alive by the pending address request.
    std::weak_ptr<DVVideoPreviewController> weak = sharedAs<DVVideoPreviewController>();
    a->getVideoURL([weak](std::optional<std::string> url) {
        // Without an address there is nothing to play: the controls stay in preparing.
        if (!url || url->empty()) return;
        auto go = [weak, u = *url] {
            if (auto self = weak.lock()) self->prepareToPlayAsset(u);
        };
        // The callback may arrive on any thread; the player work runs on the main thread,
        // immediately if already there.
        if (fnd::isMainThread()) go();
        else fnd::RunLoop::main().post(go);
    });
}

// Dropping the tokens ends the item's key-value and end-of-play observations.
void DVVideoPreviewController::removeItemObservations() {
    itemObservations_.clear();
    itemEndObserver_ = {};
}

void DVVideoPreviewController::removePlayerObservations() { playerObservations_.clear(); }

void DVVideoPreviewController::prepareToPlayAsset(const std::string& url) {
    // The old item's observations go before the item is replaced.
    if (mPlayerItem_) removeItemObservations();
    mPlayerItem_ = nullptr;
    if (auto a = asset(); a && media::RemoteMediaSource::isRemoteURL(url)) {
        // One download serves both: the asset's, which keeps the file, is what plays. Its
        // load would start as the page appears anyway; it starts now so that the player
        // never opens a transfer of its own.
        if (!a->videoDownloadSource()) loadAssetUnderlyingAssetIfNeeded();
        // Reused only when the download's address is the same one; otherwise a plain address item
        // is made below.
        if (auto source = a->videoDownloadSource(); source && source->url() == url)
            mPlayerItem_ = media::PlayerItem::makeWithSource(source);
    }
    if (!mPlayerItem_) mPlayerItem_ = media::PlayerItem::makeWithURL(url);
    std::weak_ptr<DVVideoPreviewController> weak = sharedAs<DVVideoPreviewController>();
    auto observer = [weak](const fnd::KeyValueChange& change) {
        if (auto self = weak.lock()) self->observeValue(change.keyPath, change);
    };
    for (const char* key : kItemKeyPaths) {
        unsigned options = fnd::KeyValueObservingOptionNew;
        if (std::string(key) == "status") options |= fnd::KeyValueObservingOptionInitial;
        itemObservations_.push_back(mPlayerItem_->addObserverForKeyPath(key, options, observer));
    }
    // Passing the item as the object limits the end notification to this item.
    itemEndObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        media::kPlayerItemDidPlayToEndTimeNotification,
        [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->playerItemDidReachEnd(note);
        },
        mPlayerItem_);
    // A new item starts from its own beginning, so any pending restart is dropped.
    seekToZeroBeforePlay_ = false;
    // The player, its two observations and both app notifications are made once, and made again
    // only after a failure has reset the player; later items replace its current item.
    if (!mPlayer_) {
        mPlayer_ = media::Player::make(mPlayerItem_);
        const unsigned options = fnd::KeyValueObservingOptionNew | fnd::KeyValueObservingOptionInitial;
        playerObservations_.push_back(mPlayer_->addObserverForKeyPath("currentItem", options, observer));
        playerObservations_.push_back(mPlayer_->addObserverForKeyPath("timeControlStatus", options, observer));
        activeObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ui::kApplicationDidBecomeActiveNotification, [weak](const fnd::Notification&) {
                if (auto self = weak.lock()) self->appBecomeActive();
            });
        resignObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ui::kApplicationWillResignActiveNotification, [weak](const fnd::Notification&) {
                if (auto self = weak.lock()) self->appWillResignActive();
            });
        // Ticks are skipped during a slider drag and while the time is still below the last seek
        // target: after seeking to 30 s, a tick reading 12 s is ignored, and the first tick at or
        // past 30 s clears the target and hides the spinner.
        timeObser_ = mPlayer_->addPeriodicTimeObserverForInterval(
            media::MediaTime{int64_t(kTimeObserverInterval * kNanoTimescale), int32_t(kNanoTimescale)},
            [weak](media::MediaTime) {
                auto self = weak.lock();
                if (!self || self->sliderSeeking_) return;
                // Without a current item the time reads as 0.
                const double now = self->mPlayer_ && self->mPlayer_->currentItem() ? self->mPlayer_->currentTime().seconds() : 0;
                if (now < self->sliderSeekingTime_) return;
                self->sliderSeekingTime_ = 0;
                self->hideBufferingIndicator();
                if (auto controls = self->playControl()) controls->videoDidUpldateCurrentTime(now);
            });
    }
    // Replaced only when it differs; a player made above already holds this item.
    if (mPlayer_->currentItem() != mPlayerItem_) mPlayer_->replaceCurrentItemWithPlayerItem(mPlayerItem_);
    // An item that failed at once (an address the player refuses, a file it cannot read)
    // reported it before the player existed: the page takes the failed path now.
    if (mPlayerItem_->status() == media::PlayerItemStatus::Failed) {
        fnd::KeyValueChange failed;
        failed.keyPath = "status";
        failed.newValue = int64_t(media::PlayerItemStatus::Failed);
        observeValue("status", failed);
        return;
    }
    // A hidden page does not start; its viewDidAppear calls play() instead.
    if (viewDidAppear_) startPlayer();
}

// Unlike play(), this neither checks isPlaying nor seeks to zero.
void DVVideoPreviewController::startPlayer() {
    if (!mPlayer_) return;
    mPlayer_->setMuted(muted_);
    isPause_ = false;
    mPlayer_->play();
    if (auto controls = playControl()) controls->videoStatusChanged(true);
}

void DVVideoPreviewController::observeValue(const std::string& keyPath, const fnd::KeyValueChange& change) {
    if (keyPath == "status") {
        // A missing value or one of another type reads as 0.
        const int64_t status = anyOr<int64_t>(change.newValue, 0);
        auto controls = playControl();
        if (status == int64_t(media::PlayerItemStatus::ReadyToPlay)) {
            // The player's current item is preferred; the page's item is the fallback for an
            // initial report made before the player exists.
            if (controls && mPlayer_ && mPlayer_->currentItem())
                controls->videoReadyPlayWithTotalTime(mPlayer_->currentItem()->duration().seconds());
            else if (controls && mPlayerItem_)
                controls->videoReadyPlayWithTotalTime(mPlayerItem_->duration().seconds());
        } else if (status == int64_t(media::PlayerItemStatus::Failed)) {
            // On failure the player and its observations go, but the item's observations stay; a
            // later reconnect then finds no player and prepares again.
            removePlayerObservations();
            if (mPlayer_ && timeObser_) mPlayer_->removeTimeObserver(timeObser_);
            timeObser_.reset();
            if (mPlayer_) mPlayer_->pause();
            mPlayer_.reset();
            if (controls) controls->videoPreparing();
        } else if (controls) {
            // Any other status, such as unknown, puts the controls back in preparing.
            controls->videoPreparing();
        }
    } else if (keyPath == "currentItem") {
        // A new non-null item attaches the player to the view; a cleared item leaves the view as
        // it is.
        if (anyOr<std::shared_ptr<media::PlayerItem>>(change.newValue, nullptr) && mPlayer_) {
            mPlaybackView()->setPlayer(mPlayer_);
            mPlaybackView()->setVideoFillMode(ui::VideoGravity::ResizeAspect);
        }
    } else if (keyPath == "playbackBufferEmpty") {
        // An empty buffer shows the spinner; a buffer that is likely to keep up, or full, hides
        // it.
        if (mPlayerItem_ && mPlayerItem_->isPlaybackBufferEmpty()) showBufferingIndicator();
    } else if (keyPath == "playbackLikelyToKeepUp") {
        if (mPlayerItem_ && mPlayerItem_->isPlaybackLikelyToKeepUp()) hideBufferingIndicator();
    } else if (keyPath == "playbackBufferFull") {
        if (mPlayerItem_ && mPlayerItem_->isPlaybackBufferFull()) hideBufferingIndicator();
    } else if (keyPath == "timeControlStatus") {
        // Each switch to playing schedules the fade; it only runs if the placeholder is still
        // shown when the delay ends.
        if (mPlayer_ && mPlayer_->timeControlStatus() == media::PlayerTimeControlStatus::Playing) {
            std::weak_ptr<DVVideoPreviewController> weak = sharedAs<DVVideoPreviewController>();
            delayed_.perform(kHidePlaceholderCall, kPlaceholderHideDelay, [weak] {
                auto self = weak.lock();
                if (self && self->placeholder_ && !self->placeholder_->isHidden()) self->hidePlaceholderImageView();
            });
        }
    }
}

void DVVideoPreviewController::play() {
    // Nothing happens without a player (not prepared yet, or failed) or while it is already
    // playing.
    if (!mPlayer_ || isPlaying()) return;
    isPause_ = false;
    // Set by pause() and by the end of the item: pausing at 20 s and then calling play() seeks to
    // 0 first, while the controls' play button resumes in place.
    if (seekToZeroBeforePlay_) {
        mPlayer_->seekToTimeToleranceBeforeAfter(media::MediaTime{0, 1}, media::MediaTime{0, 1}, media::MediaTime{0, 1});
        seekToZeroBeforePlay_ = false;
    }
    mPlayer_->setMuted(muted_);
    mPlayer_->play();
    if (auto controls = playControl()) controls->videoStatusChanged(true);
}

void DVVideoPreviewController::pause() {
    // Each pause through here makes the next play() start over.
    if (!isPlaying()) return;
    isPause_ = true;
    mPlayer_->pause();
    if (auto controls = playControl()) controls->videoStatusChanged(false);
    seekToZeroBeforePlay_ = true;
}

// Playing means a player exists and its rate is not 0.
bool DVVideoPreviewController::isPlaying() const { return mPlayer_ && mPlayer_->rate() != 0; }

media::MediaTime DVVideoPreviewController::playerItemDuration() const {
    auto item = mPlayer_ ? mPlayer_->currentItem() : nullptr;
    // A default MediaTime comes back unless the current item is ready.
    if (item && item->status() == media::PlayerItemStatus::ReadyToPlay) return item->duration();
    return media::MediaTime{};
}

// ---------------------------------------------------------------- indicators

void DVVideoPreviewController::showBufferingIndicator() {
    // Re-centred on each show and brought in front of the video and the placeholder.
    auto spinner = bufferingIndicator();
    spinner->setHidden(false);
    spinner->setCenter(gfx::Point{view()->bounds().midX(), view()->bounds().midY()});
    view()->bringSubviewToFront(spinner.get());
    spinner->startAnimating();
}

void DVVideoPreviewController::hideBufferingIndicator() {
    // A spinner that was never made, or is already hidden, is left alone; progress is reset so the
    // next show starts from 0.
    if (!bufferingIndicator_ || bufferingIndicator_->isHidden()) return;
    view()->sendSubviewToBack(bufferingIndicator_.get());
    bufferingIndicator_->setHidden(true);
    bufferingIndicator_->setProgress(0);
    bufferingIndicator_->stopAnimating();
}

// Brought to the front fully opaque; hidePlaceholderImageView fades it out, hides it and sends it
// behind.
void DVVideoPreviewController::showPlaceholderImageView() {
    auto p = placeholder();
    view()->bringSubviewToFront(p.get());
    p->setHidden(false);
    p->setAlpha(1);
}

void DVVideoPreviewController::hidePlaceholderImageView() {
    auto p = placeholder();
    std::weak_ptr<DVVideoPreviewController> weak = sharedAs<DVVideoPreviewController>();
    ui::animate(kPlaceholderFade, [p] { p->setAlpha(0); }, [weak, p](bool) {
        auto self = weak.lock();
        if (!self) return;
        p->setHidden(true);
        // viewIfLoaded keeps the completion from loading the view.
        if (auto page = self->viewIfLoaded()) page->sendSubviewToBack(p.get());
    });
}

void DVVideoPreviewController::showPlayControl() {
    auto controls = playControl();
    auto page = view();
    // The controls are made once; when made they read the current item state and playing flag
    // directly.
    if (!controls) {
        controls = KLVideoPlayMenuView::create();
        controls->setDelegate(sharedAs<DVVideoPreviewController>());
        controls->setBackgroundColor(gfx::Color::clear());
        page->addSubview(controls);
        playControl_ = controls;
        layoutPlayControl();
        // The stand-in's local items are ready before the controls exist: they learn the
        // state the status observation reported before them.
        if (mPlayerItem_ && mPlayer_ && mPlayerItem_->status() == media::PlayerItemStatus::ReadyToPlay)
            controls->videoReadyPlayWithTotalTime(mPlayerItem_->duration().seconds());
        else
            controls->videoPreparing();
        controls->videoStatusChanged(isPlaying());
    }
    // Each call drops the pending hide timer, so the kPlayControlDuration countdown starts again.
    playControlTimer_.reset();
    page->bringSubviewToFront(controls.get());
    controls->setHidden(false);
    playControlTimer_ = scheduleHideTimer(kPlayControlDuration, [](DVPreviewController& page) {
        static_cast<DVVideoPreviewController&>(page).hidePlayControl();
    });
}

void DVVideoPreviewController::hidePlayControl() {
    playControlTimer_.reset();
    // While the slider is being dragged, the hide waits another full period instead.
    if (sliderSeeking_) {
        playControlTimer_ = scheduleHideTimer(kPlayControlDuration, [](DVPreviewController& page) {
            static_cast<DVVideoPreviewController&>(page).hidePlayControl();
        });
        return;
    }
    if (auto controls = playControl()) controls->setHidden(true);
}

// ---------------------------------------------------------------- gestures

void DVVideoPreviewController::viewSingleTapDetected(ui::View&, ui::GestureRecognizer&) {
    auto controls = playControl();
    // A tap shows the controls when they are absent or hidden, and hides them otherwise.
    if (!controls || controls->isHidden()) showPlayControl();
    else hidePlayControl();
}

void DVVideoPreviewController::viewLongPressDetected(ui::View&, ui::GestureRecognizer&) {
    showShareSheetUnlessLoading();
}

// ---------------------------------------------------------------- play controls

void DVVideoPreviewController::playMenuDidClickPlayBtn(bool play) {
    // Recorded even without a player, because the next slider drag reads it; the player resumes in
    // place without going through play().
    isPause_ = !play;
    if (!mPlayer_) return;
    if (play) mPlayer_->play();
    else mPlayer_->pause();
}

void DVVideoPreviewController::playMenuSliderValueDidBegin() {
    // The state before the drag comes from isPause_; the sliderSeeking_ flag stops time ticks and
    // postpones hiding.
    isPlayPreSeeking_ = !isPause_;
    if (mPlayer_) mPlayer_->pause();
    sliderSeeking_ = true;
}

void DVVideoPreviewController::playMenuDidPlayToTime(double seconds) {
    if (!mPlayer_) return;
    std::weak_ptr<DVVideoPreviewController> weak = sharedAs<DVVideoPreviewController>();
    const media::MediaTime zero{0, 1};
    // The target is cut to whole seconds (12.7 becomes 12 s, with zero tolerance) while
    // sliderSeekingTime_ keeps 12.7, so ticks between 12 and 12.7 s are ignored. When the seek
    // completes, playback resumes only if the drag has ended and the video was playing before it.
    mPlayer_->seekToTimeToleranceBeforeAfter(media::MediaTime{int64_t(seconds), 1}, zero, zero, [weak, seconds](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->sliderSeekingTime_ = seconds;
        if (!self->mPlayer_) return;
        if (!self->sliderSeeking_ && self->isPlayPreSeeking_) self->mPlayer_->play();
        else self->mPlayer_->pause();
    });
}

void DVVideoPreviewController::playMenuSliderValueDidEnd() {
    // Ending the drag resumes at once when the video was playing before; the seek's completion may
    // call play again.
    if (isPlayPreSeeking_ && mPlayer_) mPlayer_->play();
    sliderSeeking_ = false;
}

void DVVideoPreviewController::playMenuDidClickCloseBtn() { closeBrowserPage(); }

void DVVideoPreviewController::playMenuDidClickMoreBtn() { showShareSheetHandle(); }

// ---------------------------------------------------------------- notifications

void DVVideoPreviewController::handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) {
    auto a = asset();
    // Notifications about other assets are ignored; playback starts only once the asset has loaded
    // and the page is on screen.
    if (!a || note.object.get() != static_cast<void*>(a.get())) return;
    if (a->underlyingAsset() && viewDidAppear_) play();
}

void DVVideoPreviewController::netReconnectHandle() {
    // Without a player (after a failure, or before any address arrived) the page prepares again;
    // an existing player resumes whatever its state.
    if (!mPlayer_) {
        prepareToPlay();
        return;
    }
    isPause_ = false;
    mPlayer_->play();
}

void DVVideoPreviewController::playerItemDidReachEnd(const fnd::Notification& note) {
    auto item = mPlayer_ ? mPlayer_->currentItem() : nullptr;
    // Only the current item's end counts, and only while the page is on screen.
    if (!item || note.object.get() != static_cast<void*>(item.get()) || !viewDidAppear_) return;
    // The next play() restarts from 0, and the controls show 0 now.
    seekToZeroBeforePlay_ = true;
    // A slider target this pass did not reach (past the last tick before the end) is out
    // of reach from the start too: holding on to it would freeze the time and the thumb
    // through every later loop.
    sliderSeekingTime_ = 0;
    if (auto controls = playControl()) controls->videoDidUpldateCurrentTime(0);
    if (loopPlay_) play();
}

void DVVideoPreviewController::appWillResignActive() {
    // Only a player that is playing and has no error is paused and remembered.
    if (!isPlaying() || mPlayer_->error()) return;
    pause();
    playTimeBeforResignActive_ = mPlayer_->currentTime();
    isPlayingBeforResignActive_ = true;
}

void DVVideoPreviewController::appBecomeActive() {
    // The flag is cleared first, so one resignation gives at most one resume.
    if (!isPlayingBeforResignActive_) return;
    isPlayingBeforResignActive_ = false;
    if (!mPlayer_) return;
    std::weak_ptr<DVVideoPreviewController> weak = sharedAs<DVVideoPreviewController>();
    const media::MediaTime zero{0, 1};
    // The seek goes back to the saved time and playback starts there, without play(); a seek that
    // did not finish leaves the video paused.
    mPlayer_->seekToTimeToleranceBeforeAfter(playTimeBeforResignActive_, zero, zero, [weak](bool finished) {
        auto self = weak.lock();
        if (!self || !finished || !self->mPlayer_) return;
        self->mPlayer_->setMuted(self->muted_);
        self->isPause_ = false;
        self->mPlayer_->play();
        if (auto controls = self->playControl()) controls->videoStatusChanged(true);
    });
}
