#pragma once
// The browser's page for a GIF: the image page less the original-picture function, its
// own rotation rules and the zoom reset. The zooming view is given the asset on every
// appearance, so a loaded GIF is rebuilt and shown at its minimum zoom again; the
// download button never shows. Main thread only.
#include <memory>

#include "DVPreviewController.h"
#include "DVZoomingScrollViewDelegate.h"
#include "KLImageDisplayMenuViewDelegate.h"
#include "foundation/NotificationCenter.h"

class DVZoomingScrollView;
class KLImageDisplayMenuView;
class KLSafeTimer;

class DVGifPreviewController : public DVPreviewController,
                               public DVZoomingScrollViewDelegate,
                               public KLImageDisplayMenuViewDelegate {
public:
    static constexpr double kMenuDuration = 5.0;

    explicit DVGifPreviewController(std::shared_ptr<DVAsset> asset = nullptr);

    void setAsset(std::shared_ptr<DVAsset> asset) override;
    std::shared_ptr<DVZoomingScrollView> zoomScrollView() const { return zoomScrollView_.lock(); }
    std::shared_ptr<KLImageDisplayMenuView> menuControl() const { return menuControl_.lock(); }
    const std::shared_ptr<KLSafeTimer>& playControlTimer() const { return playControlTimer_; }

    void showMenuControl();
    void hideMenuControl();
    std::shared_ptr<ui::View> assetPreviewView() override;
    void handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void zoomScrollViewDidSingleTaped(DVZoomingScrollView& view) override;
    void zoomScrollViewDidLongPressed(DVZoomingScrollView& view) override;
    void playMenuDidClickSaveBtn() override;
    void playMenuDidClickListBtn() override {}
    void playMenuDidClickMoreBtn() override;

    static void registerPage();

private:
    std::weak_ptr<DVZoomingScrollView> zoomScrollView_;
    std::weak_ptr<KLImageDisplayMenuView> menuControl_;
    std::shared_ptr<KLSafeTimer> playControlTimer_;
    gfx::EdgeInsets zoomInsets_;
};
