/*
 * The GIF page: on each appearance it lays out, hands the asset to the zooming view again, and
 * then shows the shared menu and loading state.
 */
#include "DVGifPreviewController.h"

#include "DVZoomingScrollView.h"
#include "KLPageRegistry.h"

DVGifPreviewController::DVGifPreviewController(std::shared_ptr<DVAsset> asset)
    : DVZoomingPreviewController(std::move(asset)) {}

void DVGifPreviewController::registerPage() {
    KLPageRegistry::registerPlain<DVGifPreviewController>("DVGifPreviewController");
}

void DVGifPreviewController::viewWillAppear(bool animated) {
    DVZoomingPreviewController::viewWillAppear(animated);
    if (auto zoom = zoomScrollView()) {
        viewDidLayoutSubviews();
        zoom->setAsset(asset());
    }
    showMenuAndLoadingState();
}
