#pragma once
// Plays a local video in a loop inside the view: the player's picture is sized from the
// video's display size (its first track turned by its preferred transform) — a multiple
// of 16 points wide, rounded up past the view's width, and as high as the aspect asks,
// rounded down to 16 — centred, or flush right for the upside-down transform; the view
// clips it. Playback stops at the end (action none) and starts again from 0; it pauses when
// the app resigns active and resumes at the same position when it becomes active again.
// Main thread.
#include <memory>
#include <string>

#include "foundation/KeyValueObserving.h"
#include "foundation/NotificationCenter.h"
#include "media/Player.h"
#include "ui/PlayerView.h"

inline constexpr const char* kDVVideoPreviewCurrentItemChangedContext = "CurrentItemChangedContext";

class DVVideoPreviewView : public ui::View {
public:
    explicit DVVideoPreviewView(gfx::Rect frame = {});
    // Uses the given player; `initWithVideoURL` makes one for the file.
    static std::shared_ptr<DVVideoPreviewView> initWithPlayer(std::shared_ptr<media::Player> player, gfx::Rect frame = {});
    static std::shared_ptr<DVVideoPreviewView> initWithVideoURL(const std::string& url, gfx::Rect frame = {});
    ~DVVideoPreviewView() override;

    const std::shared_ptr<media::Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<media::Player> player);
    const std::shared_ptr<ui::PlayerView>& playerLayer() const { return playerLayer_; }
    gfx::Size currentAssetResolution() const { return currentAssetResolution_; }
    bool isUpsideDown() const { return isUpsideDown_; }
    media::MediaTime lastPlayTime() const { return lastPlayTime_; }
    bool isPlayingBeforResignActive() const { return isPlayingBeforResignActive_; }

    // A file URL ("file:///...") or a plain path.
    void setVideoURL(const std::string& url);
    void startPlay();
    void stopPlay();

    void layoutSubviews() override;
    void didMoveToSuperview() override;

    void playReachedEnd();
    void appBecomeActive();
    void appWillResignActive();

private:
    void setup(std::shared_ptr<media::Player> player);
    void observeCurrentItem();
    void currentItemChanged();
    void fixVideoGravityForAsset(const media::UrlAsset& asset);

    std::shared_ptr<media::Player> player_;
    std::shared_ptr<ui::PlayerView> playerLayer_;
    gfx::Size currentAssetResolution_;
    bool isUpsideDown_ = false;
    media::MediaTime lastPlayTime_;
    bool isPlayingBeforResignActive_ = false;
    bool observing_ = false;
    std::shared_ptr<media::PlayerItem> observedItem_;
    fnd::KeyValueObservationToken currentItemObservation_;
    fnd::ObserverToken endObserver_, activeObserver_, resignObserver_;
};
