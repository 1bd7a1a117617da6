/*
 * Base of the picture pages: it starts the asset's loading on construction and whenever a
 * different asset is set. On load it adds a zooming view inset by the page's safe area, and it
 * lays the bottom menu out in the page's strip. The menu is created the first time it is shown and
 * hidden again by a timer held on the page. The asset-loading notification updates the zooming
 * view and the save button only when it concerns this page's loaded asset. Tap and long-press
 * callbacks from the zooming view close the page or open the share sheet.
 */
#include "DVZoomingPreviewController.h"

#include "DVAsset.h"
#include "DVZoomingScrollView.h"
#include "KLImageDisplayMenuView.h"
#include "kits/KLSafeTimer.h"
#include "ui/ImageView.h"

DVZoomingPreviewController::DVZoomingPreviewController(std::shared_ptr<DVAsset> asset)
    : DVPreviewController(std::move(asset)) {
    loadAssetUnderlyingAssetIfNeeded();
}

void DVZoomingPreviewController::setAsset(std::shared_ptr<DVAsset> asset) {
    // Compared before the move empties `asset`, so setting the same asset again starts no new
    // loading.
    const bool changed = asset != this->asset();
    DVPreviewController::setAsset(std::move(asset));
    if (changed) loadAssetUnderlyingAssetIfNeeded();
}

std::shared_ptr<ui::View> DVZoomingPreviewController::assetPreviewView() {
    auto zoom = zoomScrollView();
    // Null until viewDidLoad has made the zooming view, or after it is gone, since the page holds
    // it weakly.
    return zoom ? std::static_pointer_cast<ui::View>(zoom->assetImageView()) : nullptr;
}

void DVZoomingPreviewController::viewDidLoad() {
    DVPreviewController::viewDidLoad();
    observeAssetLoadingEnd();
    auto page = view();
    auto zoom = DVZoomingScrollView::create(page->bounds());
    zoom->setGestureDetectingDelegate(sharedAs<DVZoomingPreviewController>());
    page->addSubview(zoom);
    // The insets are read once, at load time; later layouts reuse them.
    zoomInsets_ = page->safeAreaInsets();
    zoomScrollView_ = zoom;
}

void DVZoomingPreviewController::viewDidLayoutSubviews() {
    DVPreviewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    // For example, a 375×812 page with insets of top 44 and bottom 34 gives the zooming view the
    // frame (0, 44, 375, 734).
    if (auto zoom = zoomScrollView())
        zoom->setFrame({zoomInsets_.left, zoomInsets_.top, b.width() - zoomInsets_.left - zoomInsets_.right,
                        b.height() - zoomInsets_.top - zoomInsets_.bottom});
    if (auto menu = menuControl()) menu->setFrame(bottomStripFrame(KLImageDisplayMenuView::kHeight));
}

bool DVZoomingPreviewController::showMenuAndLoadingState() {
    loadAssetUnderlyingAssetIfNeeded();
    showMenuControl();
    auto a = asset();
    const bool loading = a && a->loadingInProgress();
    // Save is offered only when nothing is loading, which includes a page with no asset.
    if (auto menu = menuControl()) menu->updateSaveBtnDisplay(!loading);
    if (auto zoom = zoomScrollView()) {
        if (loading) zoom->showLoadingIndicator();
        else zoom->hideLoadingIndicator();
    }
    return loading;
}

bool DVZoomingPreviewController::applyOwnAssetLoaded(const fnd::Notification& note) {
    auto a = asset();
    // The note must carry this page's asset as its object, compared by address, and that asset
    // must have content; otherwise nothing changes.
    if (!a || note.object.get() != static_cast<void*>(a.get()) || !a->underlyingAsset()) return false;
    if (auto zoom = zoomScrollView()) zoom->updateDisplayImageIfNeed();
    if (auto menu = menuControl()) menu->updateSaveBtnDisplay(true);
    return true;
}

void DVZoomingPreviewController::handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) {
    applyOwnAssetLoaded(note);
}

void DVZoomingPreviewController::playMenuDidClickSaveBtn() { saveToAlbumHandle(); }

void DVZoomingPreviewController::playMenuDidClickMoreBtn() { showShareSheetHandle(); }

void DVZoomingPreviewController::showMenuControl() {
    auto menu = menuControl();
    auto page = view();
    // The menu is held weakly, so it is made again if the page's view no longer keeps it; the
    // layout call places a new menu at once.
    if (!menu) {
        menu = KLImageDisplayMenuView::create();
        menu->setDelegate(sharedAs<DVZoomingPreviewController>());
        menu->setBackgroundColor(gfx::Color::clear());
        page->addSubview(menu);
        menuControl_ = menu;
        viewDidLayoutSubviews();
    }
    // Drops the previous hide timer before scheduling a new one, so only the newest timer is held.
    playControlTimer_.reset();
    page->bringSubviewToFront(menu.get());
    menu->setHidden(false);
    // The callback gets the page as a DVPreviewController and casts it back to this class.
    playControlTimer_ = scheduleHideTimer(kMenuDuration, [](DVPreviewController& page) {
        static_cast<DVZoomingPreviewController&>(page).hideMenuControl();
    });
}

void DVZoomingPreviewController::hideMenuControl() {
    playControlTimer_.reset();
    if (auto menu = menuControl()) menu->setHidden(true);
}

void DVZoomingPreviewController::zoomScrollViewDidSingleTaped(DVZoomingScrollView&) {
    if (!disablePopGesture()) closeBrowserPage();
}

void DVZoomingPreviewController::zoomScrollViewDidLongPressed(DVZoomingScrollView&) { showShareSheetUnlessLoading(); }
