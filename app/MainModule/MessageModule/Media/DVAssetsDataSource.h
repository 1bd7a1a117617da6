#pragma once
// The media browser's asset list: a copy of the given assets, in their order.
#include <memory>
#include <vector>

#include "DVBrowserContainerDataSource.h"

class DVAssetsDataSource : public DVBrowserContainerDataSource {
public:
    // initWithAssets (an empty list for none); init
    explicit DVAssetsDataSource(std::vector<std::shared_ptr<DVAsset>> assets = {});

    uint64_t numberOfAssets() const override { return assets_.size(); }
    std::shared_ptr<DVAsset> assetAtIndex(uint64_t index) const override;
    std::shared_ptr<DVAsset> objectAtIndexedSubscript(uint64_t index) const override { return assetAtIndex(index); }
    int64_t indexOfAsset(const DVAsset* asset) const override;
    bool containAasset(const DVAsset* asset) const override { return indexOfAsset(asset) != kDVAssetNotFound; }
    std::vector<std::shared_ptr<DVAsset>>::const_iterator begin() const override { return assets_.begin(); }
    std::vector<std::shared_ptr<DVAsset>>::const_iterator end() const override { return assets_.end(); }

    // Puts the given assets in front of the list, in their order.
    void insertAssets(const std::vector<std::shared_ptr<DVAsset>>& assets);
    // Removes the asset at `index` when there is one; true while at least one asset remains.
    bool deleteAssetAtIndex(uint64_t index);

    const std::vector<std::shared_ptr<DVAsset>>& assets() const { return assets_; }

private:
    std::vector<std::shared_ptr<DVAsset>> assets_;
};
