#pragma once
// One picked or captured media item, as the photo picker and the capture pages hand it on.
#include <cstdint>
#include <optional>
#include <string>

#include "graphics/Geometry.h"
#include "graphics/Image.h"

enum DVAssetType : int64_t {
    DVAssetTypeImage = 1,
    DVAssetTypeGif = 2,
    DVAssetTypeVideo = 3,
};

class DVAsset {
public:
    const std::optional<std::string>& assetURL() const { return assetURL_; }
    void setAssetURL(std::optional<std::string> v) { assetURL_ = std::move(v); }
    const std::optional<std::string>& localFilePath() const { return localFilePath_; }
    void setLocalFilePath(std::optional<std::string> v) { localFilePath_ = std::move(v); }
    const std::optional<std::string>& fileName() const { return fileName_; }
    void setFileName(std::optional<std::string> v) { fileName_ = std::move(v); }
    // Pixel size of the full-size original; zero when unknown.
    gfx::Size originResolution() const { return originResolution_; }
    void setOriginResolution(gfx::Size v) { originResolution_ = v; }
    // The full-size image, when loaded; its pixel size stands in for an unknown resolution.
    const gfx::ImagePtr& originImage() const { return originImage_; }
    void setOriginImage(gfx::ImagePtr v) { originImage_ = std::move(v); }
    // Bytes.
    int64_t fileSize() const { return fileSize_; }
    void setFileSize(int64_t v) { fileSize_ = v; }
    DVAssetType type() const { return type_; }
    void setType(DVAssetType v) { type_ = v; }

private:
    std::optional<std::string> assetURL_;
    std::optional<std::string> localFilePath_;
    std::optional<std::string> fileName_;
    gfx::Size originResolution_;
    gfx::ImagePtr originImage_;
    int64_t fileSize_ = 0;
    DVAssetType type_ = DVAssetTypeImage;
};
