#pragma once
// The browser's page for a still picture: the zooming view with the placeholder and a
// progress spinner while the asset loads, then the loaded picture; a bottom menu (shown
// on every appearance, gone kMenuDuration seconds later) with view-original, save and
// more; a tap closes the page (not within the rotation guard), a long press opens the
// share sheet, a double tap zooms. The page turns with the device (not upside down) and
// closes an open share sheet when a turn has ended. Main thread only.
#include <memory>

#include "DVPreviewController.h"
#include "DVZoomingScrollViewDelegate.h"
#include "KLImageDisplayMenuViewDelegate.h"
#include "foundation/NotificationCenter.h"

class DVZoomingScrollView;
class KLImageDisplayMenuView;
class KLSafeTimer;

// User-defaults flag: load originals without asking.
inline constexpr const char* DVuserDefaultsKeyOfReviewPicAutoLoadOriginState = "DVuserDefaultsKeyOfReviewPicAutoLoadOriginState";

class DVImagePreviewController : public DVPreviewController,
                                 public DVZoomingScrollViewDelegate,
                                 public KLImageDisplayMenuViewDelegate {
public:
    static constexpr double kMenuDuration = 5.0;

    // The asset starts loading at once.
    explicit DVImagePreviewController(std::shared_ptr<DVAsset> asset = nullptr);
    ~DVImagePreviewController() override;

    void setAsset(std::shared_ptr<DVAsset> asset) override;
    std::shared_ptr<DVZoomingScrollView> zoomScrollView() const { return zoomScrollView_.lock(); }
    bool autoLoadOriginPic() const { return autoLoadOriginPic_; }
    void setAutoLoadOriginPic(bool v) { autoLoadOriginPic_ = v; }
    std::shared_ptr<KLImageDisplayMenuView> menuControl() const { return menuControl_.lock(); }
    const std::shared_ptr<KLSafeTimer>& playControlTimer() const { return playControlTimer_; }

    void showMenuControl();
    void hideMenuControl();
    std::shared_ptr<ui::View> assetPreviewView() override;
    void handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override;
    void viewWillTransitionToSizeWithTransitionCoordinator(
        gfx::Size size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;

    void zoomScrollViewDidSingleTaped(DVZoomingScrollView& view) override;
    void zoomScrollViewDidLongPressed(DVZoomingScrollView& view) override;
    void playMenuDidClickDownloadBtn() override;
    void playMenuDidClickSaveBtn() override;
    void playMenuDidClickListBtn() override {}
    void playMenuDidClickMoreBtn() override;

    static void registerPage();

private:
    std::weak_ptr<DVZoomingScrollView> zoomScrollView_;
    bool autoLoadOriginPic_ = false;
    std::weak_ptr<KLImageDisplayMenuView> menuControl_;
    std::shared_ptr<KLSafeTimer> playControlTimer_;
    gfx::EdgeInsets zoomInsets_;
};
