/*
 * Keeps assets as shared pointers in a vector; lookups work by index or by address, and new assets
 * go in front.
 */
#include "DVAssetsDataSource.h"

#include "DVAsset.h"

DVAssetsDataSource::DVAssetsDataSource(std::vector<std::shared_ptr<DVAsset>> assets) : assets_(std::move(assets)) {}

std::shared_ptr<DVAsset> DVAssetsDataSource::assetAtIndex(uint64_t index) const {
    return index < assets_.size() ? assets_[index] : nullptr;
}

int64_t DVAssetsDataSource::indexOfAsset(const DVAsset* asset) const {
    if (!asset) return kDVAssetNotFound;
    // Linear search by address: the first match wins, and a null pointer is never found.
    for (size_t i = 0; i < assets_.size(); ++i)
        if (assets_[i].get() == asset) return int64_t(i);
    return kDVAssetNotFound;
}

void DVAssetsDataSource::insertAssets(const std::vector<std::shared_ptr<DVAsset>>& assets) {
    assets_.insert(assets_.begin(), assets.begin(), assets.end());
}

bool DVAssetsDataSource::deleteAssetAtIndex(uint64_t index) {
    // An out-of-range index removes nothing but still reports whether the list is non-empty.
    if (index < assets_.size()) assets_.erase(assets_.begin() + int64_t(index));
    return !assets_.empty();
}
