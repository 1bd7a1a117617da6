#include "DVImagePreviewController.h"

#include "DVAsset.h"
#include "DVZoomingScrollView.h"
#include "KLImageDisplayMenuView.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "foundation/UserDefaults.h"
#include "kits/KLSafeTimer.h"
#include "ui/InterfaceOrientation.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"

DVImagePreviewController::DVImagePreviewController(std::shared_ptr<DVAsset> asset) : DVPreviewController(std::move(asset)) {
    loadAssetUnderlyingAssetIfNeeded();
}

DVImagePreviewController::~DVImagePreviewController() { playControlTimer_.reset(); }

void DVImagePreviewController::registerPage() {
    KLPageRegistry::registerPlain<DVImagePreviewController>("DVImagePreviewController");
}

void DVImagePreviewController::setAsset(std::shared_ptr<DVAsset> asset) {
    const bool changed = asset != this->asset();
    DVPreviewController::setAsset(std::move(asset));
    if (changed) loadAssetUnderlyingAssetIfNeeded();
}

std::shared_ptr<ui::View> DVImagePreviewController::assetPreviewView() {
    auto zoom = zoomScrollView();
    return zoom ? std::static_pointer_cast<ui::View>(zoom->assetImageView()) : nullptr;
}

uint64_t DVImagePreviewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskLandscapeLeft |
           ui::InterfaceOrientationMaskLandscapeRight;
}

void DVImagePreviewController::viewDidLoad() {
    DVPreviewController::viewDidLoad();
    observeAssetLoadingEnd();
    auto page = view();
    auto zoom = DVZoomingScrollView::create(page->bounds());
    zoom->setGestureDetectingDelegate(sharedAs<DVImagePreviewController>());
    page->addSubview(zoom);
    zoomInsets_ = page->safeAreaInsets();
    zoomScrollView_ = zoom;
    autoLoadOriginPic_ = fnd::UserDefaults::standard().boolForKey(DVuserDefaultsKeyOfReviewPicAutoLoadOriginState);
    zoom->setAsset(asset());
}

void DVImagePreviewController::viewDidLayoutSubviews() {
    DVPreviewController::viewDidLayoutSubviews();
    auto page = view();
    const gfx::Rect b = page->bounds();
    if (auto zoom = zoomScrollView())
        zoom->setFrame({zoomInsets_.left, zoomInsets_.top, b.width() - zoomInsets_.left - zoomInsets_.right,
                        b.height() - zoomInsets_.top - zoomInsets_.bottom});
    if (auto menu = menuControl()) menu->setFrame(bottomStripFrame(KLImageDisplayMenuView::kHeight));
}

void DVImagePreviewController::viewWillAppear(bool animated) {
    DVPreviewController::viewWillAppear(animated);
    auto zoom = zoomScrollView();
    auto a = asset();
    if (zoom) zoom->prepareForReuse();
    if (auto menu = menuControl()) menu->updateDownloadBtnDisplay(false, a ? a->fileSizeBytes() : 0);
    loadAssetUnderlyingAssetIfNeeded();
    showMenuControl();
    const bool loading = a && a->loadingInProgress();
    if (auto menu = menuControl()) menu->updateSaveBtnDisplay(!loading);
    if (zoom) {
        if (loading) zoom->showLoadingIndicator();
        else zoom->hideLoadingIndicator();
    }
    if (a && a->underlyingAsset().image && a->underlyingAsset().image != a->originImage() && !loading)
        if (auto menu = menuControl()) menu->updateDownloadBtnDisplay(true, a->fileSizeBytes());
}

void DVImagePreviewController::handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) {
    auto a = asset();
    if (!a || note.object.get() != static_cast<void*>(a.get()) || !a->underlyingAsset()) return;
    if (auto zoom = zoomScrollView()) zoom->updateDisplayImageIfNeed();
    auto menu = menuControl();
    if (menu) menu->updateSaveBtnDisplay(true);
    if (a->originImage() && a->underlyingAsset().image == a->originImage()) {
        if (menu) menu->updateDownloadBtnDisplay(false, a->fileSizeBytes());
    } else if (autoLoadOriginPic_) {
        playMenuDidClickDownloadBtn();
    } else if (menu) {
        menu->updateDownloadBtnDisplay(true, a->fileSizeBytes());
    }
}

void DVImagePreviewController::playMenuDidClickDownloadBtn() {
    auto a = asset();
    if (!a) return;
    if (!autoLoadOriginPic_)
        if (auto zoom = zoomScrollView()) zoom->showLoadingIndicator();
    a->performDownloadUnderlyingOriginImageAndNotifyIfNeed();
    if (auto menu = menuControl()) menu->updateDownloadBtnDisplay(false, a->fileSizeBytes());
}

void DVImagePreviewController::playMenuDidClickSaveBtn() { saveToAlbumHandle(); }

void DVImagePreviewController::playMenuDidClickMoreBtn() { showShareSheetHandle(); }

void DVImagePreviewController::showMenuControl() {
    auto menu = menuControl();
    auto page = view();
    if (!menu) {
        menu = KLImageDisplayMenuView::create();
        menu->setDelegate(sharedAs<DVImagePreviewController>());
        menu->setBackgroundColor(gfx::Color::clear());
        page->addSubview(menu);
        menuControl_ = menu;
        viewDidLayoutSubviews();
    }
    playControlTimer_.reset();
    page->bringSubviewToFront(menu.get());
    menu->setHidden(false);
    playControlTimer_ = scheduleHideTimer(kMenuDuration, [](DVPreviewController& page) {
        static_cast<DVImagePreviewController&>(page).hideMenuControl();
    });
}

void DVImagePreviewController::hideMenuControl() {
    playControlTimer_.reset();
    if (auto menu = menuControl()) menu->setHidden(true);
}

void DVImagePreviewController::zoomScrollViewDidSingleTaped(DVZoomingScrollView&) {
    if (!disablePopGesture()) closeBrowserPage();
}

void DVImagePreviewController::zoomScrollViewDidLongPressed(DVZoomingScrollView&) { showShareSheetUnlessLoading(); }

void DVImagePreviewController::viewWillTransitionToSizeWithTransitionCoordinator(
    gfx::Size size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    DVPreviewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
    std::weak_ptr<DVImagePreviewController> weak = sharedAs<DVImagePreviewController>();
    coordinator->animateAlongsideTransitionCompletion(nullptr, [weak](ui::TransitionCoordinator&) {
        if (auto self = weak.lock()) self->hideShareSheetHandle();
    });
}
