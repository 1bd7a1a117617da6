// The message record's factory for a picked media item. It is defined here, beside
// DVAsset, so that the record's own files never include the media browser's classes.
#include "DVAsset.h"
#include "KLAccountManager.h"
#include "KLMessageItem.h"

namespace {

// A pixel measure cut to a whole number; out-of-range values (a corrupt asset) become 0.
int32_t wholePixels(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

KLMessageItem::Ptr KLMessageItem::messageModelFromDVAsset(const std::shared_ptr<DVAsset>& asset) {
    const DVAsset empty;
    const DVAsset& a = asset ? *asset : empty;
    auto m = std::make_shared<KLMessageItem>();
    m->setFromId(KLAccountManager::currentUid());
    m->setFileurl(a.assetURL());
    m->setFilepath(a.localFilePath());
    m->setFilename(a.fileName());
    gfx::Size size = a.originResolution();
    if (size == gfx::Size{} && a.originImage())
        size = {static_cast<double>(a.originImage()->pixelWidth()), static_cast<double>(a.originImage()->pixelHeight())};
    m->setWidth(wholePixels(size.width));
    m->setHeight(wholePixels(size.height));
    m->setFilesize(a.fileSizeBytes());
    m->setMsgType(a.type() == DVAssetTypeVideo ? KLMessageTypeShortVideo : KLMessageTypeImage);
    return m;
}
