#pragma once
// The media browser's list of assets, in display order. Equality of assets is identity.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class DVAsset;

// indexOfAsset's answer for an asset that is not in the list.
inline constexpr int64_t kDVAssetNotFound = std::numeric_limits<int64_t>::max();

class DVBrowserContainerDataSource {
public:
    virtual ~DVBrowserContainerDataSource() = default;
    virtual uint64_t numberOfAssets() const = 0;
    // Null when the index is not below the count (minus one taken as unsigned included).
    virtual std::shared_ptr<DVAsset> assetAtIndex(uint64_t index) const = 0;
    virtual std::shared_ptr<DVAsset> objectAtIndexedSubscript(uint64_t index) const = 0;
    virtual int64_t indexOfAsset(const DVAsset* asset) const = 0;
    virtual bool containAasset(const DVAsset* asset) const = 0;
    // Fast enumeration: the assets in order.
    virtual std::vector<std::shared_ptr<DVAsset>>::const_iterator begin() const = 0;
    virtual std::vector<std::shared_ptr<DVAsset>>::const_iterator end() const = 0;
};
