/*
 * Makes a new page for an asset on each call, choosing the page class by the asset's type.
 */
#include "DVPreviewControllerFactory.h"

#include "DVAsset.h"
#include "DVGifPreviewController.h"
#include "DVImagePreviewController.h"
#include "DVPreviewController.h"
#include "DVVideoPreviewController.h"

std::shared_ptr<DVPreviewController> DVPreviewControllerFactory::previewControllerWithAsset(
    const std::shared_ptr<DVAsset>& asset) {
    // A null asset counts as DVAssetTypeNone, so it and any type without a case get the bare base
    // page.
    switch (asset ? asset->type() : DVAssetTypeNone) {
    case DVAssetTypeImage: return std::make_shared<DVImagePreviewController>(asset);
    case DVAssetTypeGif: return std::make_shared<DVGifPreviewController>(asset);
    case DVAssetTypeVideo: return std::make_shared<DVVideoPreviewController>(asset);
    default: return std::make_shared<DVPreviewController>(asset);
    }
}
