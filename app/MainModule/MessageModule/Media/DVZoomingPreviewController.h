#pragma once
// The base of the browser's picture pages (still and GIF): the zooming view inside the
// safe area, the bottom menu with save and more (shown on every appearance, gone
// kMenuDuration seconds later), a tap that closes the page (not within the rotation
// guard) and a long press that opens the share sheet. The video page has a menu of its
// own and does not share this. Main thread only.
#include <memory>

#include "DVPreviewController.h"
#include "DVZoomingScrollViewDelegate.h"
#include "KLImageDisplayMenuViewDelegate.h"
#include "foundation/NotificationCenter.h"

class DVZoomingScrollView;
class KLImageDisplayMenuView;
class KLSafeTimer;

class DVZoomingPreviewController : public DVPreviewController,
                                   public DVZoomingScrollViewDelegate,
                                   public KLImageDisplayMenuViewDelegate {
public:
    static constexpr double kMenuDuration = 5.0;

    // The asset starts loading at once.
    explicit DVZoomingPreviewController(std::shared_ptr<DVAsset> asset = nullptr);

    void setAsset(std::shared_ptr<DVAsset> asset) override;
    std::shared_ptr<DVZoomingScrollView> zoomScrollView() const { return zoomScrollView_.lock(); }
    std::shared_ptr<KLImageDisplayMenuView> menuControl() const { return menuControl_.lock(); }
    const std::shared_ptr<KLSafeTimer>& playControlTimer() const { return playControlTimer_; }

    void showMenuControl();
    void hideMenuControl();
    std::shared_ptr<ui::View> assetPreviewView() override;
    void handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void zoomScrollViewDidSingleTaped(DVZoomingScrollView& view) override;
    void zoomScrollViewDidLongPressed(DVZoomingScrollView& view) override;
    void playMenuDidClickSaveBtn() override;
    void playMenuDidClickListBtn() override {}
    void playMenuDidClickMoreBtn() override;

protected:
    // The common tail of an appearance: starts the asset's loading if needed, shows the
    // menu, and offers saving (and hides the spinner) only once the asset has loaded.
    // Returns whether it is still loading.
    bool showMenuAndLoadingState();
    // Whether `note` ends the loading of this page's asset with content; if so the
    // zooming view shows it and the save button is offered.
    bool applyOwnAssetLoaded(const fnd::Notification& note);

private:
    std::weak_ptr<DVZoomingScrollView> zoomScrollView_;
    std::weak_ptr<KLImageDisplayMenuView> menuControl_;
    std::shared_ptr<KLSafeTimer> playControlTimer_;
    gfx::EdgeInsets zoomInsets_;
};
