#pragma once
// The full-screen media browser the chat screen pushes when a picture, GIF, picture file or
// short-video message is tapped. One page per asset (DVPreviewControllerFactory; pages are
// never reused), turned left and right on a page view controller with 8 pt between pages;
// the neighbours of the page on screen (i - 1, i + 1, i - 2, i + 2) are loaded once that
// page has its content. It zooms in from the tapped message's picture and back out to the
// picture of the asset on screen (DVTranslationScaleTransitionAnimator, through the shared
// navigation delegate it installs), hides the navigation and status bars while shown and
// sets the navigation bar back when left, turns the swipe-back gesture off, and switches
// the audio session to playback when the first video page is made (voice playback stops
// once), restoring the saved category for picture pages and at teardown.
//
// Decoded pictures are kept only near the page on screen: assets more than
// kLoadedAssetDistance pages away let go of theirs (DVAsset::unloadReloadableImage) when
// the page on screen changes or their load ends, so however many originals the user
// views, the browser holds those of at most 2 * kLoadedAssetDistance + 1 assets. A page
// that comes back loads its picture again from the file or the image cache.
//
// Opening it (the chat screen):
//
//   auto browser = DVBrowserContainerController::initWithAssetsInitialIndex(assets, index);
//   browser->setFromType(0);
//   browser->setChatType(chatType);
//   browser->setChatId(groupId);
//   nav->pushViewController(browser, true);
//
// The first page exists when the initializer returns; the context setters hand their value
// to the page on screen and keep it for every later page. An initial index out of range is
// clamped to the last asset; a browser with no asset closes itself when it appears.
//
// Main thread only (setCurrentlyDisplayedViewControllerAnimated moves there by itself).
// Observers end with the browser; the saved audio category is restored at teardown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DVBrowserContainerDelegate.h"
#include "UIViewController+AnimatedTransition.h"
#include "foundation/NotificationCenter.h"
#include "ui/PageViewController.h"
#include "ui/ViewController.h"

class DVAsset;
class DVAssetsDataSource;
class DVPreviewController;

class DVBrowserContainerController : public ui::ViewController,
                                     public DVNavigationController,
                                     public ui::PageViewControllerDataSource,
                                     public ui::PageViewControllerDelegate {
public:
    static constexpr double kInterPageSpacing = 8;
    // Assets this close to the page on screen keep their loaded pictures: the neighbouring
    // pages and the assets loaded ahead.
    static constexpr int64_t kLoadedAssetDistance = 2;

    // --- Creation (the designated one takes `muted`, handed to every video page).
    static std::shared_ptr<DVBrowserContainerController> initWithAssetsInitialIndexMuted(
        std::vector<std::shared_ptr<DVAsset>> assets, uint64_t initialIndex, bool muted);
    static std::shared_ptr<DVBrowserContainerController> initWithAssetsInitialIndex(
        std::vector<std::shared_ptr<DVAsset>> assets, uint64_t initialIndex);
    static std::shared_ptr<DVBrowserContainerController> initWithAssets(std::vector<std::shared_ptr<DVAsset>> assets);
    static std::shared_ptr<DVBrowserContainerController> init();

    // Use the factories above; public only for std::make_shared.
    DVBrowserContainerController();
    ~DVBrowserContainerController() override;

    // --- Context values of the opener, handed to the page on screen and to every later page.
    int64_t fromType() const { return fromType_; }
    void setFromType(int64_t v);
    int64_t chatType() const { return chatType_; }
    void setChatType(int64_t v);
    int32_t chatId() const { return chatId_; }
    void setChatId(int32_t v);
    std::shared_ptr<DVBrowserContainerDelegate> operateDelegate() const { return operateDelegate_.lock(); }
    void setOperateDelegate(const std::shared_ptr<DVBrowserContainerDelegate>& d);

    // --- State.
    bool muted() const { return muted_; }
    bool autoLoadOriginPic() const { return autoLoadOriginPic_; }
    bool preNavigationBarHidden() const { return preNavigationBarHidden_; }
    bool transitionInProgress() const { return transitionInProgress_; }
    int64_t currentIndex() const { return currentIndex_; }
    int64_t lastPendingIndex() const { return lastPendingIndex_; }
    const std::shared_ptr<ui::PageViewController>& pageViewController() const { return pageViewController_; }
    const std::shared_ptr<DVAssetsDataSource>& assetsDataSource() const { return assetsDataSource_; }
    // The category in force before the first video page was made; none until then.
    const std::optional<std::string>& preAudioCategory() const { return preAudioCategory_; }
    // The page on screen.
    std::shared_ptr<DVPreviewController> currentPreviewCtl() const;

    // --- Pages.
    void setCurrentlyDisplayedViewControllerAnimated(const std::shared_ptr<DVPreviewController>& page, bool animated);
    // A new page for the asset (null for none), with the audio session switched for it. The
    // context values and the browser are not given to it here.
    std::shared_ptr<DVPreviewController> previewControllerForAsset(const std::shared_ptr<DVAsset>& asset);
    void preloadAssetsByIndex(int64_t index);
    // Lets the assets farther than kLoadedAssetDistance from `index` go of their pictures.
    void unloadAssetsFarFromIndex(int64_t index);
    void handleDVAssetLoadingDidEndNotification(const fnd::Notification& note);
    void configAudioSessionIfNeed();
    void resetAudioSessionIfNeed();
    void deleteCurrentPage();
    void saveToAlbumHandleDispatch();
    void loadMoreAssetsIfNeed() {}

    // --- DVNavigationController: the zoom for the browser's own push (1) and pop (2).
    std::shared_ptr<DVAnimatedTransitoning> animationTransitionOperationFromViewControllerToViewController(
        int64_t operation, const std::shared_ptr<ui::ViewController>& from,
        const std::shared_ptr<ui::ViewController>& to) override;

    // --- Page view controller.
    std::shared_ptr<ui::ViewController> pageViewControllerViewControllerBeforeViewController(
        ui::PageViewController& pvc, ui::ViewController& vc) override;
    std::shared_ptr<ui::ViewController> pageViewControllerViewControllerAfterViewController(
        ui::PageViewController& pvc, ui::ViewController& vc) override;
    void pageViewControllerWillTransitionToViewControllers(
        ui::PageViewController& pvc, const std::vector<std::shared_ptr<ui::ViewController>>& pending) override;
    void pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
        ui::PageViewController& pvc, bool finished, const std::vector<std::shared_ptr<ui::ViewController>>& previous,
        bool completed) override;

    // --- View controller.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return true; }
    bool shouldAutorotate() const override;
    uint64_t supportedInterfaceOrientations() const override;
    void didReceiveMemoryWarning();

    static void registerPage();

private:
    void commonSetup(std::vector<std::shared_ptr<DVAsset>> assets, uint64_t initialIndex);
    // A page for the asset with the context values and the browser given to it.
    std::shared_ptr<DVPreviewController> configuredPageForAsset(const std::shared_ptr<DVAsset>& asset);
    int64_t indexOfPage(const ui::ViewController& vc) const;
    void closeSelf();

    bool muted_ = false;
    bool autoLoadOriginPic_ = false;
    bool preNavigationBarHidden_ = false;
    bool transitionInProgress_ = false;
    int32_t chatId_ = 0;
    int64_t chatType_ = 0;
    int64_t fromType_ = 0;
    std::weak_ptr<DVBrowserContainerDelegate> operateDelegate_;
    std::shared_ptr<ui::PageViewController> pageViewController_;
    std::shared_ptr<DVAssetsDataSource> assetsDataSource_;
    int64_t currentIndex_ = 0;
    int64_t lastPendingIndex_ = 0;
    std::optional<std::string> preAudioCategory_;
    std::shared_ptr<DVAsset> lastOffsetAsset_;
    std::weak_ptr<ui::NavigationController> installedOn_;
    gfx::EdgeInsets pageInsets_;
    fnd::ObserverToken loadEndObserver_;
    fnd::ObserverToken memoryWarningObserver_;
};
