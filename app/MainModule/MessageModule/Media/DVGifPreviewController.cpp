#include "DVGifPreviewController.h"

#include "DVAsset.h"
#include "DVZoomingScrollView.h"
#include "KLImageDisplayMenuView.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "kits/KLSafeTimer.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"

DVGifPreviewController::DVGifPreviewController(std::shared_ptr<DVAsset> asset) : DVPreviewController(std::move(asset)) {
    loadAssetUnderlyingAssetIfNeeded();
}

void DVGifPreviewController::registerPage() {
    KLPageRegistry::registerPlain<DVGifPreviewController>("DVGifPreviewController");
}

void DVGifPreviewController::setAsset(std::shared_ptr<DVAsset> asset) {
    const bool changed = asset != this->asset();
    DVPreviewController::setAsset(std::move(asset));
    if (changed) loadAssetUnderlyingAssetIfNeeded();
}

std::shared_ptr<ui::View> DVGifPreviewController::assetPreviewView() {
    auto zoom = zoomScrollView();
    return zoom ? std::static_pointer_cast<ui::View>(zoom->assetImageView()) : nullptr;
}

void DVGifPreviewController::viewDidLoad() {
    DVPreviewController::viewDidLoad();
    observeAssetLoadingEnd();
    auto page = view();
    auto zoom = DVZoomingScrollView::create(page->bounds());
    zoom->setGestureDetectingDelegate(sharedAs<DVGifPreviewController>());
    page->addSubview(zoom);
    zoomInsets_ = page->safeAreaInsets();
    zoomScrollView_ = zoom;
}

void DVGifPreviewController::viewDidLayoutSubviews() {
    DVPreviewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    if (auto zoom = zoomScrollView())
        zoom->setFrame({zoomInsets_.left, zoomInsets_.top, b.width() - zoomInsets_.left - zoomInsets_.right,
                        b.height() - zoomInsets_.top - zoomInsets_.bottom});
    if (auto menu = menuControl()) menu->setFrame(bottomStripFrame(KLImageDisplayMenuView::kHeight));
}

void DVGifPreviewController::viewWillAppear(bool animated) {
    DVPreviewController::viewWillAppear(animated);
    auto zoom = zoomScrollView();
    auto a = asset();
    if (zoom) {
        viewDidLayoutSubviews();
        zoom->setAsset(a);
    }
    loadAssetUnderlyingAssetIfNeeded();
    showMenuControl();
    const bool loading = a && a->loadingInProgress();
    if (auto menu = menuControl()) menu->updateSaveBtnDisplay(!loading);
    if (zoom) {
        if (loading) zoom->showLoadingIndicator();
        else zoom->hideLoadingIndicator();
    }
}

void DVGifPreviewController::handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) {
    auto a = asset();
    if (!a || note.object.get() != static_cast<void*>(a.get()) || !a->underlyingAsset()) return;
    if (auto zoom = zoomScrollView()) zoom->updateDisplayImageIfNeed();
    if (auto menu = menuControl()) menu->updateSaveBtnDisplay(true);
}

void DVGifPreviewController::playMenuDidClickSaveBtn() { saveToAlbumHandle(); }

void DVGifPreviewController::playMenuDidClickMoreBtn() { showShareSheetHandle(); }

void DVGifPreviewController::showMenuControl() {
    auto menu = menuControl();
    auto page = view();
    if (!menu) {
        menu = KLImageDisplayMenuView::create();
        menu->setDelegate(sharedAs<DVGifPreviewController>());
        menu->setBackgroundColor(gfx::Color::clear());
        page->addSubview(menu);
        menuControl_ = menu;
        viewDidLayoutSubviews();
    }
    playControlTimer_.reset();
    page->bringSubviewToFront(menu.get());
    menu->setHidden(false);
    playControlTimer_ = scheduleHideTimer(kMenuDuration, [](DVPreviewController& page) {
        static_cast<DVGifPreviewController&>(page).hideMenuControl();
    });
}

void DVGifPreviewController::hideMenuControl() {
    playControlTimer_.reset();
    if (auto menu = menuControl()) menu->setHidden(true);
}

void DVGifPreviewController::zoomScrollViewDidSingleTaped(DVZoomingScrollView&) {
    if (!disablePopGesture()) closeBrowserPage();
}

void DVGifPreviewController::zoomScrollViewDidLongPressed(DVZoomingScrollView&) { showShareSheetUnlessLoading(); }
