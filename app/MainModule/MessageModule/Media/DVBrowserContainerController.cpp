/*
 * A full-screen, horizontally paging browser over a list of assets, built on a page view
 * controller whose pages are made on demand, one preview controller per asset. The before and
 * after callbacks build neighbour pages from the data source. The will-transition and did-finish
 * callbacks move a pending index into currentIndex_. The browser then unloads images of assets
 * farther than kLoadedAssetDistance and preloads up to two on each side. Video pages switch the
 * shared audio session to playback, and the category saved before the first one is put back later.
 * The browser also supplies the push and pop animators that start from the asset's originating
 * view.
 */
#include "DVBrowserContainerController.h"

#include <algorithm>
#include <cstdlib>

#include "DVAsset.h"
#include "DVAssetsDataSource.h"
#include "DVControllerTransitionAnimator.h"
#include "DVImagePreviewController.h"
#include "DVNavigationControllerDelegate.h"
#include "DVPreviewController.h"
#include "DVPreviewControllerFactory.h"
#include "DVTranslationScaleTransitionAnimator.h"
#include "DVVideoPreviewController.h"
#include "KLAudioPlayer.h"
#include "KLControllerPushHelper.h"
#include "KLPageRegistry.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "kits/AudioSession.h"
#include "ui/Application.h"
#include "ui/ImageCache.h"
#include "ui/NavigationController.h"

// ---------------------------------------------------------------- creation

std::shared_ptr<DVBrowserContainerController> DVBrowserContainerController::initWithAssetsInitialIndexMuted(
    std::vector<std::shared_ptr<DVAsset>> assets, uint64_t initialIndex, bool muted) {
    // Every initializer ends here. muted_ is set before commonSetup because that builds the first
    // page, and video pages copy it.
    auto browser = std::make_shared<DVBrowserContainerController>();
    browser->muted_ = muted;
    browser->commonSetup(std::move(assets), initialIndex);
    return browser;
}

std::shared_ptr<DVBrowserContainerController> DVBrowserContainerController::initWithAssetsInitialIndex(
    std::vector<std::shared_ptr<DVAsset>> assets, uint64_t initialIndex) {
    return initWithAssetsInitialIndexMuted(std::move(assets), initialIndex, false);
}

std::shared_ptr<DVBrowserContainerController> DVBrowserContainerController::initWithAssets(
    std::vector<std::shared_ptr<DVAsset>> assets) {
    return initWithAssetsInitialIndexMuted(std::move(assets), 0, false);
}

std::shared_ptr<DVBrowserContainerController> DVBrowserContainerController::init() {
    return initWithAssetsInitialIndexMuted({}, 0, false);
}

DVBrowserContainerController::DVBrowserContainerController() = default;

// Stops the page view controller calling back into this object, and puts back the audio category
// saved when a video page was first built.
DVBrowserContainerController::~DVBrowserContainerController() {
    if (pageViewController_) {
        pageViewController_->setDataSource(nullptr);
        pageViewController_->setDelegate(nullptr);
    }
    resetAudioSessionIfNeed();
}

void DVBrowserContainerController::registerPage() {
    // The registry's browser starts empty; viewDidAppear closes it unless loadMoreAssetsIfNeed
    // fills the list.
    KLPageRegistry::registerPage("DVBrowserContainerController", [] { return init(); });
}

void DVBrowserContainerController::commonSetup(std::vector<std::shared_ptr<DVAsset>> assets, uint64_t initialIndex) {
    // An index past the end would leave a black page without a close control.
    if (!assets.empty()) initialIndex = std::min<uint64_t>(initialIndex, assets.size() - 1);
    else initialIndex = 0;
    assetsDataSource_ = std::make_shared<DVAssetsDataSource>(std::move(assets));
    currentIndex_ = lastPendingIndex_ = int64_t(initialIndex);
    autoLoadOriginPic_ = fnd::UserDefaults::standard().boolForKey(DVuserDefaultsKeyOfReviewPicAutoLoadOriginState);
    pageViewController_ = std::make_shared<ui::PageViewController>(
        ui::PageViewControllerTransitionStyle::Scroll, ui::PageViewControllerNavigationOrientation::Horizontal,
        kInterPageSpacing);
    // Needs the object already owned by a shared_ptr, which is why this setup runs after
    // make_shared rather than in the constructor.
    auto self = sharedAs<DVBrowserContainerController>();
    pageViewController_->setDelegate(self);
    pageViewController_->setDataSource(self);
    // With no assets there is no page, and nothing is shown.
    if (auto first = configuredPageForAsset(assetsDataSource_->assetAtIndex(uint64_t(currentIndex_))))
        setCurrentlyDisplayedViewControllerAnimated(first, false);
    // The chat's navigation controller asks the browser for its push and pop animations.
    if (auto display = KLControllerPushHelper::getCurrentDisplayCtl()) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(display);
        if (!nav) nav = display->navigationController();
        if (nav) nav->setDelegate(DVNavigationControllerDelegate::defaultDelegate());
    }
}

// ---------------------------------------------------------------- context values

std::shared_ptr<DVPreviewController> DVBrowserContainerController::currentPreviewCtl() const {
    // The page view controller shows one page at a time; its first controller is taken as the
    // current page.
    if (!pageViewController_) return nullptr;
    auto pages = pageViewController_->viewControllers();
    return pages.empty() ? nullptr : std::dynamic_pointer_cast<DVPreviewController>(pages.front());
}

// Each context setter updates the visible page and stores the value, so configuredPageForAsset
// passes it to pages built later.
void DVBrowserContainerController::setFromType(int64_t v) {
    if (auto page = currentPreviewCtl()) page->setFromType(v);
    fromType_ = v;
}

void DVBrowserContainerController::setChatType(int64_t v) {
    if (auto page = currentPreviewCtl()) page->setChatType(v);
    chatType_ = v;
}

void DVBrowserContainerController::setChatId(int32_t v) {
    if (auto page = currentPreviewCtl()) page->setChatId(v);
    chatId_ = v;
}

void DVBrowserContainerController::setOperateDelegate(const std::shared_ptr<DVBrowserContainerDelegate>& d) {
    if (auto page = currentPreviewCtl()) page->setOperateDelegate(d);
    operateDelegate_ = d;
}

// ---------------------------------------------------------------- pages

std::shared_ptr<DVPreviewController> DVBrowserContainerController::previewControllerForAsset(
    const std::shared_ptr<DVAsset>& asset) {
    if (!asset) return nullptr;
    auto page = DVPreviewControllerFactory::previewControllerWithAsset(asset);
    if (auto video = std::dynamic_pointer_cast<DVVideoPreviewController>(page)) {
        // The first video page saves the session's category once and stops the chat's audio
        // player. This runs whenever a page is built, neighbours included, so building a non-video
        // page restores the saved category.
        if (!preAudioCategory_) {
            preAudioCategory_ = kits::AudioSession::sharedInstance().category();
            KLAudioPlayer::stopAudio();
        }
        configAudioSessionIfNeed();
        video->setMuted(muted_);
    } else {
        resetAudioSessionIfNeed();
    }
    return page;
}

std::shared_ptr<DVPreviewController> DVBrowserContainerController::configuredPageForAsset(
    const std::shared_ptr<DVAsset>& asset) {
    auto page = previewControllerForAsset(asset);
    if (!page) return nullptr;
    page->setFromType(fromType_);
    page->setChatType(chatType_);
    page->setChatId(chatId_);
    // The delegate is stored weakly; a delegate that has gone gives the page null.
    page->setOperateDelegate(operateDelegate_.lock());
    page->setBrowserContainerCtl(sharedAs<ui::ViewController>());
    return page;
}

void DVBrowserContainerController::configAudioSessionIfNeed() {
    auto& session = kits::AudioSession::sharedInstance();
    // Already in playback: the session is left as it is and not activated again.
    if (session.category() == kits::AudioSession::kCategoryPlayback) return;
    session.setCategory(kits::AudioSession::kCategoryPlayback);
    session.setActive(true);
}

void DVBrowserContainerController::resetAudioSessionIfNeed() {
    // Nothing was saved unless a video page was ever built, and then the session is not touched.
    // Deactivation notifies other apps so their interrupted audio can resume.
    if (!preAudioCategory_) return;
    auto& session = kits::AudioSession::sharedInstance();
    if (session.category() == *preAudioCategory_) return;
    session.setCategory(*preAudioCategory_);
    session.setActiveWithOptions(false, kits::AudioSession::kOptionNotifyOthersOnDeactivation);
}

void DVBrowserContainerController::setCurrentlyDisplayedViewControllerAnimated(
    const std::shared_ptr<DVPreviewController>& page, bool animated) {
    // Requests made during a transition are dropped. The flag stays set until the completion block
    // reports finished.
    if (!page || transitionInProgress_) return;
    transitionInProgress_ = true;
    std::weak_ptr<DVBrowserContainerController> weak = sharedAs<DVBrowserContainerController>();
    auto show = [weak, page, animated] {
        auto self = weak.lock();
        if (!self) return;
        self->pageViewController_->setViewControllers({page}, ui::PageViewControllerNavigationDirection::Forward,
                                                      animated, [weak](bool finished) {
                                                          if (auto s = weak.lock()) s->transitionInProgress_ = !finished;
                                                      });
    };
    // The page view controller is driven only from the main thread; other threads post the work to
    // the main run loop.
    if (fnd::isMainThread()) show();
    else fnd::RunLoop::main().post(show);
}

int64_t DVBrowserContainerController::indexOfPage(const ui::ViewController& vc) const {
    auto* page = dynamic_cast<const DVPreviewController*>(&vc);
    // Pages are matched to list positions by their asset's address; a controller that is not a
    // preview page is not found.
    return page ? assetsDataSource_->indexOfAsset(page->asset().get()) : kDVAssetNotFound;
}

std::shared_ptr<ui::ViewController> DVBrowserContainerController::pageViewControllerViewControllerBeforeViewController(
    ui::PageViewController&, ui::ViewController& vc) {
    const int64_t index = indexOfPage(vc);
    // The first asset has nothing before it.
    if (index == kDVAssetNotFound || index <= 0) return nullptr;
    return configuredPageForAsset(assetsDataSource_->objectAtIndexedSubscript(uint64_t(index - 1)));
}

std::shared_ptr<ui::ViewController> DVBrowserContainerController::pageViewControllerViewControllerAfterViewController(
    ui::PageViewController&, ui::ViewController& vc) {
    const int64_t index = indexOfPage(vc);
    if (index == kDVAssetNotFound) return nullptr;
    // Past the last asset, assetAtIndex returns null, so no page is built and paging stops at the
    // end.
    return configuredPageForAsset(assetsDataSource_->objectAtIndexedSubscript(uint64_t(index + 1)));
}

void DVBrowserContainerController::pageViewControllerWillTransitionToViewControllers(
    ui::PageViewController&, const std::vector<std::shared_ptr<ui::ViewController>>& pending) {
    transitionInProgress_ = true;
    // Only noted here; it becomes currentIndex_ when the transition completes, and a cancelled
    // swipe leaves the current index unchanged.
    if (!pending.empty() && pending.front()) lastPendingIndex_ = indexOfPage(*pending.front());
}

void DVBrowserContainerController::pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
    ui::PageViewController&, bool finished, const std::vector<std::shared_ptr<ui::ViewController>>&, bool completed) {
    if (finished) transitionInProgress_ = false;
    if (!completed) return;
    // Paging toward a lower index, for example from 5 to 4, asks for more assets.
    if (lastPendingIndex_ < currentIndex_) loadMoreAssetsIfNeed();
    currentIndex_ = lastPendingIndex_;
    unloadAssetsFarFromIndex(currentIndex_);
    auto asset = assetsDataSource_->assetAtIndex(uint64_t(currentIndex_));
    // Neighbours are preloaded only once the current asset's underlying asset exists; otherwise
    // the load-end handler does it when that asset finishes.
    if (asset && asset->underlyingAsset()) preloadAssetsByIndex(currentIndex_);
}

void DVBrowserContainerController::unloadAssetsFarFromIndex(int64_t index) {
    int64_t i = 0;
    for (const auto& asset : *assetsDataSource_) {
        // Any asset whose distance from the index exceeds kLoadedAssetDistance drops its
        // reloadable image; nearer assets keep theirs.
        if (asset && std::abs(i - index) > kLoadedAssetDistance) asset->unloadReloadableImage();
        ++i;
    }
}

void DVBrowserContainerController::preloadAssetsByIndex(int64_t index) {
    const int64_t count = int64_t(assetsDataSource_->numberOfAssets());
    if (index < 0 || index > count) return;
    // Skips positions outside the list and assets already loaded. From index 0 of 5, only 1 and 2
    // are loaded; from 3, it loads 2, 4, 1 and 5 is skipped.
    auto load = [&](int64_t i) {
        if (i < 0 || i >= count) return;
        auto asset = assetsDataSource_->assetAtIndex(uint64_t(i));
        if (asset && !asset->underlyingAsset()) asset->loadUnderlyingAssetAndNotify();
    };
    for (int64_t k = 1; k <= 2; ++k) {
        load(index - k);
        load(index + k);
    }
}

void DVBrowserContainerController::handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) {
    auto* asset = static_cast<DVAsset*>(note.object.get());
    // The notification's object is the asset that finished loading, found in the list by address.
    const int64_t index = assetsDataSource_->indexOfAsset(asset);
    if (index == kDVAssetNotFound) return;
    if (std::abs(index - currentIndex_) > kLoadedAssetDistance) {
        // The user has paged away while it loaded: nothing shows it, so it keeps nothing
        // (and fetches no original either).
        asset->unloadReloadableImage();
        return;
    }
    // The current asset finishing starts its neighbours' loading, which chains on from the preload
    // step. A near neighbour fetches its original image only when the user default for that is on.
    if (index == currentIndex_) {
        preloadAssetsByIndex(index);
    } else if (autoLoadOriginPic_ && asset) {
        asset->performDownloadUnderlyingOriginImageAndNotifyIfNeed();
    }
}

void DVBrowserContainerController::deleteCurrentPage() {
    // Removing the only asset closes the browser. Otherwise the view steps back one: deleting
    // index 2 of [a,b,c] shows b at 1, deleting index 0 shows b at 0, and deleting index 1 shows a
    // at 0.
    if (!assetsDataSource_->deleteAssetAtIndex(uint64_t(currentIndex_))) {
        closeSelf();
        return;
    }
    currentIndex_ = std::max<int64_t>(0, currentIndex_ - 1);
    lastPendingIndex_ = currentIndex_;
    unloadAssetsFarFromIndex(currentIndex_);
    if (auto page = configuredPageForAsset(assetsDataSource_->assetAtIndex(uint64_t(currentIndex_))))
        setCurrentlyDisplayedViewControllerAnimated(page, false);
}

void DVBrowserContainerController::saveToAlbumHandleDispatch() {
    if (auto page = currentPreviewCtl()) page->saveToAlbumHandle();
}

void DVBrowserContainerController::closeSelf() {
    // A pushed browser is popped and a presented one is dismissed.
    if (auto nav = navigationController()) nav->popViewController(true);
    else dismiss(true);
}

// ---------------------------------------------------------------- transitions

std::shared_ptr<DVAnimatedTransitoning>
DVBrowserContainerController::animationTransitionOperationFromViewControllerToViewController(
    int64_t operation, const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to) {
    // Operations 1 and 2 get the translation-scale animator, with 1 treated as entering. It runs
    // from the asset's originating view to the current page's preview view; other operations get
    // the default animator.
    if (operation != 1 && operation != 2)
        return DVControllerTransitionAnimator::animatorWithTransitionOperationFromViewControllerToViewController(
            operation, from, to);
    auto animator =
        DVTranslationScaleTransitionAnimator::initWithFromViewControllerToViewControllerIsEnterIn(from, to, operation == 1);
    if (auto page = currentPreviewCtl()) {
        if (auto asset = page->asset()) animator->setStartingView(asset->fromView());
        animator->setEndingView(page->assetPreviewView());
    }
    return animator;
}

// ---------------------------------------------------------------- view

void DVBrowserContainerController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(gfx::Color::black());
    // Saved so viewWillDisappear can restore the bar the chat had.
    if (auto nav = navigationController()) preNavigationBarHidden_ = nav->isNavigationBarHidden();
    setInteractivePopDisabled(true);
    // The insets are read once, at load; later layouts reuse them.
    pageInsets_ = v->safeAreaInsets();
    addChild(pageViewController_);
    auto pageView = pageViewController_->view();
    pageView->setBackgroundColor(gfx::Color::clear());
    v->addSubview(pageView);
    // Child containment in order: addChild, then the view, then didMoveToParent.
    pageViewController_->didMoveToParent(this);
    viewDidLayoutSubviews();
    std::weak_ptr<DVBrowserContainerController> weak = sharedAs<DVBrowserContainerController>();
    // Both observers capture the browser weakly, so the notification center keeps it from nothing;
    // the tokens are kept in members.
    loadEndObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        DVAssetLoadingDidEndNotification, [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->handleDVAssetLoadingDidEndNotification(note);
        });
    memoryWarningObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidReceiveMemoryWarningNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->didReceiveMemoryWarning();
        });
}

void DVBrowserContainerController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    auto v = viewIfLoaded();
    if (!v || !pageViewController_->isViewLoaded()) return;
    const gfx::Rect b = v->bounds();
    // The page view is inset by the saved safe area: bounds 390x844 with top 47 and bottom 34 give
    // a frame at (0, 47) sized 390x763.
    pageViewController_->view()->setFrame({pageInsets_.left, pageInsets_.top,
                                           b.width() - pageInsets_.left - pageInsets_.right,
                                           b.height() - pageInsets_.top - pageInsets_.bottom});
}

void DVBrowserContainerController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void DVBrowserContainerController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The load is asked for only while there is no offset asset; a list still empty after that
    // closes the browser.
    if (!lastOffsetAsset_) loadMoreAssetsIfNeed();
    if (assetsDataSource_->numberOfAssets() == 0) closeSelf();
}

void DVBrowserContainerController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(preNavigationBarHidden_, animated);
}

bool DVBrowserContainerController::shouldAutorotate() const {
    auto page = currentPreviewCtl();
    // Rotation follows the current page, falling back to the base controller when there is none.
    return page ? page->shouldAutorotate() : ui::ViewController::shouldAutorotate();
}

uint64_t DVBrowserContainerController::supportedInterfaceOrientations() const {
    auto page = currentPreviewCtl();
    return page ? page->supportedInterfaceOrientations() : ui::ViewController::supportedInterfaceOrientations();
}

void DVBrowserContainerController::didReceiveMemoryWarning() {
    // Loaded pictures live in the assets; only the cache's memory copies go.
    ui::ImageCache::shared().clearMemory();
}
