/*
 * The still-picture page on the zooming base. It reads the auto-load-original flag once when its
 * view loads. On each appearance and at each end of loading it decides whether the download button
 * offers the original. A click, or the flag, starts that download through the asset.
 */
#include "DVImagePreviewController.h"

#include "DVAsset.h"
#include "DVZoomingScrollView.h"
#include "KLImageDisplayMenuView.h"
#include "KLPageRegistry.h"
#include "foundation/UserDefaults.h"
#include "ui/InterfaceOrientation.h"

DVImagePreviewController::DVImagePreviewController(std::shared_ptr<DVAsset> asset)
    : DVZoomingPreviewController(std::move(asset)) {}

void DVImagePreviewController::registerPage() {
    KLPageRegistry::registerPlain<DVImagePreviewController>("DVImagePreviewController");
}

uint64_t DVImagePreviewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskLandscapeLeft |
           ui::InterfaceOrientationMaskLandscapeRight;
}

void DVImagePreviewController::viewDidLoad() {
    DVZoomingPreviewController::viewDidLoad();
    // Read only here, so a later change to the stored default reaches a loaded page only through
    // setAutoLoadOriginPic.
    autoLoadOriginPic_ = fnd::UserDefaults::standard().boolForKey(DVuserDefaultsKeyOfReviewPicAutoLoadOriginState);
    zoomScrollView()->setAsset(asset());
}

void DVImagePreviewController::viewWillAppear(bool animated) {
    DVZoomingPreviewController::viewWillAppear(animated);
    auto a = asset();
    if (auto zoom = zoomScrollView()) zoom->prepareForReuse();
    if (auto menu = menuControl()) menu->updateDownloadBtnDisplay(false, a ? a->fileSizeBytes() : 0);
    const bool loading = showMenuAndLoadingState();
    // The button returns only for a loaded picture that is not the original while nothing is
    // loading, for example a shown lesser image whose original has not been fetched yet.
    if (a && a->underlyingAsset().image && a->underlyingAsset().image != a->originImage() && !loading)
        if (auto menu = menuControl()) menu->updateDownloadBtnDisplay(true, a->fileSizeBytes());
}

void DVImagePreviewController::handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) {
    // Loading ends arrive for every asset; the page acts only when applyOwnAssetLoaded returns
    // true.
    if (!applyOwnAssetLoaded(note)) return;
    auto a = asset();
    auto menu = menuControl();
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
    // The spinner shows only for a user's click; automatic loads run without it.
    if (!autoLoadOriginPic_)
        if (auto zoom = zoomScrollView()) zoom->showLoadingIndicator();
    a->performDownloadUnderlyingOriginImageAndNotifyIfNeed();
    if (auto menu = menuControl()) menu->updateDownloadBtnDisplay(false, a->fileSizeBytes());
}

void DVImagePreviewController::viewWillTransitionToSizeWithTransitionCoordinator(
    gfx::Size size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    DVZoomingPreviewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
    std::weak_ptr<DVImagePreviewController> weak = sharedAs<DVImagePreviewController>();
    // Held weakly, so a pending turn does not keep the page alive; the share sheet closes once the
    // turn is done.
    coordinator->animateAlongsideTransitionCompletion(nullptr, [weak](ui::TransitionCoordinator&) {
        if (auto self = weak.lock()) self->hideShareSheetHandle();
    });
}
