/*
 * Plays a video in a loop inside the view, with the player's picture sized from the video's
 * display size. Construction and the factories come first; observing the player's current item can
 * only start once a shared pointer owns the view. Each new current item gets its own play-to-end
 * observer, which seeks back to zero and plays again. The app's active and resign-active
 * notifications are registered once and pause and resume playback at the same position.
 * fixVideoGravityForAsset records the display size and orientation, and layoutSubviews turns them
 * into the picture's frame.
 */
#include "DVVideoPreviewView.h"

#include <cmath>

#include "ui/Application.h"

// setup(nullptr) gives every view a fresh player; observing is left to the factories and
// didMoveToSuperview, because the view has no owner yet.
DVVideoPreviewView::DVVideoPreviewView(gfx::Rect frame) : ui::View(frame) { setup(nullptr); }

std::shared_ptr<DVVideoPreviewView> DVVideoPreviewView::initWithPlayer(std::shared_ptr<media::Player> player,
                                                                       gfx::Rect frame) {
    auto view = std::make_shared<DVVideoPreviewView>(frame);
    // A null player keeps the one made in setup, and setPlayer also ignores the player the view
    // already has.
    if (player) view->setPlayer(std::move(player));
    // Runs after make_shared, so sharedSelf() can produce the weak reference the observation
    // handler needs.
    view->observeCurrentItem();
    return view;
}

std::shared_ptr<DVVideoPreviewView> DVVideoPreviewView::initWithVideoURL(const std::string& url, gfx::Rect frame) {
    auto view = initWithPlayer(nullptr, frame);
    view->setVideoURL(url);
    return view;
}

DVVideoPreviewView::~DVVideoPreviewView() = default;  // the tokens end every observation

void DVVideoPreviewView::setup(std::shared_ptr<media::Player> player) {
    setBackgroundColor(gfx::Color::black());
    playerLayer_ = std::make_shared<ui::PlayerView>();
    playerLayer_->setVideoGravity(ui::VideoGravity::ResizeAspectFill);
    playerLayer_->setUserInteractionEnabled(false);
    insertSubviewAt(playerLayer_, 0);
    // A player passed in is used as is; without one a new player is made.
    player_ = player ? std::move(player) : media::Player::make();
    playerLayer_->setPlayer(player_);
    // With action None the player stays at the end of the item, and playReachedEnd restarts it.
    player_->setActionAtItemEnd(media::PlayerActionAtItemEnd::None);
    setClipsToBounds(true);
    setNeedsLayout();
    currentAssetResolution_ = bounds().size;
}

void DVVideoPreviewView::setPlayer(std::shared_ptr<media::Player> player) {
    if (!player || player == player_) return;
    player_ = std::move(player);
    player_->setActionAtItemEnd(media::PlayerActionAtItemEnd::None);
    playerLayer_->setPlayer(player_);
    // The key-value observation belongs to the old player, so it is ended and registered again on
    // the new one; a view that never observed keeps waiting for ownership.
    if (observing_) {
        currentItemObservation_ = {};
        observing_ = false;
        observeCurrentItem();
    }
}

void DVVideoPreviewView::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    observeCurrentItem();
}

void DVVideoPreviewView::observeCurrentItem() {
    // "player.currentItem": the current item of whichever player the view has. Registered
    // once the view is owned, since the handler reaches it weakly.
    if (observing_) return;
    // Called from the constructor path or before the view is owned, this returns without marking
    // observing_, so a later call can still register.
    auto self = std::static_pointer_cast<DVVideoPreviewView>(sharedSelf());
    if (!self) return;
    observing_ = true;
    std::weak_ptr<DVVideoPreviewView> weak = self;
    currentItemObservation_ = player_->addObserverForKeyPath(
        "currentItem", fnd::KeyValueObservingOptionNew, [weak](const fnd::KeyValueChange&) {
            if (auto s = weak.lock()) s->currentItemChanged();
        });
    // The observation reports only new values, so an item the player already had is handled here
    // unless it was already handled.
    if (player_->currentItem() && player_->currentItem() != observedItem_) currentItemChanged();
}

void DVVideoPreviewView::currentItemChanged() {
    // Drops the end observer of the previous item; a nil item leaves no end observer and keeps
    // observedItem_ unchanged.
    endObserver_.remove();
    auto item = player_->currentItem();
    if (!item) return;
    std::weak_ptr<DVVideoPreviewView> weak = std::static_pointer_cast<DVVideoPreviewView>(sharedSelf());
    auto& center = fnd::NotificationCenter::defaultCenter();
    endObserver_ = center.addObserver(
        media::kPlayerItemDidPlayToEndTimeNotification,
        [weak](const fnd::Notification&) {
            if (auto s = weak.lock()) s->playReachedEnd();
        },
        item);
    // The app-state observers are added only the first time, however many items follow.
    if (!activeObserver_.active()) {
        activeObserver_ = center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](const fnd::Notification&) {
            if (auto s = weak.lock()) s->appBecomeActive();
        });
        resignObserver_ = center.addObserver(ui::kApplicationWillResignActiveNotification, [weak](const fnd::Notification&) {
            if (auto s = weak.lock()) s->appWillResignActive();
        });
    }
    observedItem_ = item;
}

void DVVideoPreviewView::setVideoURL(const std::string& url) {
    // Registers before replacing the item, so the replacement reaches currentItemChanged when the
    // view is already owned.
    observeCurrentItem();
    auto item = media::PlayerItem::makeWithURL(url);
    // The display size is computed before the item is handed to the player, so the next layout
    // already uses it.
    if (item->asset()) fixVideoGravityForAsset(*item->asset());
    player_->replaceCurrentItemWithPlayerItem(item);
}

void DVVideoPreviewView::fixVideoGravityForAsset(const media::UrlAsset& asset) {
    gfx::Size size = bounds().size;
    auto tracks = asset.tracksWithMediaType(media::MediaType::Video);
    if (!tracks.empty()) {
        const auto& track = tracks.front();
        const auto& t = track.preferredTransform;
        // Only the transform (0, -1, 1, 0) sets isUpsideDown_, and it moves the picture flush
        // right in layoutSubviews.
        isUpsideDown_ = t == media::AffineTransform{0, -1, 1, 0, 0, 0};
        size = {double(track.naturalWidth), double(track.naturalHeight)};
        // The identity and the 180° rotation keep the natural width and height; any other
        // transform swaps them. For example, 1920×1080 with the transform (0, 1, -1, 0) becomes
        // 1080×1920.
        bool upright = t == media::AffineTransform::identity() || t == media::AffineTransform{-1, 0, 0, -1, 0, 0};
        if (!upright) std::swap(size.width, size.height);
    } else {
        isUpsideDown_ = false;
    }
    currentAssetResolution_ = size;
    setNeedsLayout();
    playerLayer_->setPlayer(player_);
}

void DVVideoPreviewView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double W = bounds().width(), H = bounds().height();
    double w = currentAssetResolution_.width, h = currentAssetResolution_.height;
    // A view with no size yet, or a video without a picture size, has nothing to scale by:
    // the picture takes the view's own proportions.
    if (w <= 0 || h <= 0) {
        w = W;
        h = H;
    }
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) {
        playerLayer_->setFrame(bounds());
        return;
    }
    // For example, with a 375×667 view and a 1920×1080 video, the width is ceil(375/16)·16 = 384
    // and the height is floor(384·1080/1920/16)·16 = floor(13.5)·16 = 208. The picture is placed
    // at y = 229.5, and at x = 375 − 384 = −9 when upside down.
    const double layerWidth = std::ceil(W / 16) * 16;
    const double layerHeight = std::floor(layerWidth * h / w / 16) * 16;
    const double x = isUpsideDown_ ? W - layerWidth : 0;
    playerLayer_->setFrame({x, (H - layerHeight) / 2, layerWidth, layerHeight});
}

void DVVideoPreviewView::startPlay() { player_->play(); }

void DVVideoPreviewView::stopPlay() { player_->pause(); }

void DVVideoPreviewView::playReachedEnd() {
    // The local copy keeps the player alive through both calls, even if player_ is replaced
    // meanwhile.
    auto player = player_;
    player->seekToTimeToleranceBeforeAfter({0, 600}, {0, 600}, {0, 600});
    player->play();
}

void DVVideoPreviewView::appWillResignActive() {
    // Only a player that is running and has no error is paused, so a paused or failed player is
    // left alone and is not resumed later.
    if (player_->rate() > 0 && !player_->error()) {
        player_->pause();
        lastPlayTime_ = player_->currentTime();
        isPlayingBeforResignActive_ = true;
    }
}

void DVVideoPreviewView::appBecomeActive() {
    // The flag is cleared before seeking, so a second activation does not seek again.
    if (!isPlayingBeforResignActive_) return;
    isPlayingBeforResignActive_ = false;
    std::weak_ptr<media::Player> weak = player_;
    // The completion holds the player weakly, not the view, and plays only when the seek finished
    // and that player still exists.
    player_->seekToTimeToleranceBeforeAfter(lastPlayTime_, {0, 600}, {0, 600}, [weak](bool finished) {
        auto player = weak.lock();
        if (finished && player) player->play();
    });
}
