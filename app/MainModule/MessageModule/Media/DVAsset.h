#pragma once
// One item of the media browser: a still picture, a GIF or a short video. It loads its
// content (the underlying asset) at most once at a time from whichever source it has: a
// picture it was made with, a file on the device, the photo library, the image cache or
// the network. Still pictures of known, not huge size (and GIFs, and pictures already in
// the cache at full size) load whole; others load the "<url>_960x960.<ext>" copy until
// performDownloadUnderlyingOriginImageAndNotifyIfNeed fetches the original.
//
// Threads: made, asked and read on the main thread. Loaders work on background queues or
// on the downloaders' threads, but the asset's fields are set only on the main thread, as
// a load ends. Progress is posted on the reporting thread (observers move to the main
// thread themselves); the end of every load is posted on a later turn of the main run
// loop, also when the asset was already loaded or nothing could be loaded.
//
// Releasing the asset cancels what it still loads; a cancelled load reports nothing more.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DVAssetLoadingProgress.h"
#include "DVUnderlyingAsset.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "kits/KLPhotoKit.h"

class KLMessageItem;
class KLBaseRequest;
namespace ui {
class View;
}
namespace media {
class RemoteMediaSource;
}

enum DVAssetType : int64_t {
    DVAssetTypeNone = 0,
    DVAssetTypeImage = 1,
    DVAssetTypeGif = 2,
    DVAssetTypeVideo = 3,
};

// Size classes of resolutionType().
enum DVAssetResolutionType : int64_t {
    DVAssetResolutionTypeNormal = 0,
    DVAssetResolutionTypeLong = 1,
    DVAssetResolutionTypeHuge = 2,
};

// Object: the asset. After every load.
inline constexpr const char* DVAssetLoadingDidEndNotification = "DVAssetLoadingDidEndNotification";
// Object: a DVAssetLoadingProgress (the asset and the fraction). During downloads and
// photo-library requests.
inline constexpr const char* DVAssetLoadingPregressNotification = "DVAssetLoadingPregressNotification";
// The progress record's two values, under the names peers of the record know them by.
inline constexpr const char* kAssetLoadedProgressKey = "kAssetLoadedProgressKey";
inline constexpr const char* kLoadingAssetKey = "kLoadingAssetKey";

class DVAsset : public std::enable_shared_from_this<DVAsset> {
public:
    // --- Construction.
    static std::shared_ptr<DVAsset> assetWithMessage(const KLMessageItem& message);
    static std::shared_ptr<DVAsset> assetWithImage(gfx::ImagePtr image);
    // Type 2 when the URL text, upper-cased, ends with "GIF"; else 1.
    static std::shared_ptr<DVAsset> assetWithURL(const std::string& url);
    static std::shared_ptr<DVAsset> assetWithvideoURL(const std::string& url);
    static std::shared_ptr<DVAsset> assetWithPHAssetTargetSize(KLPhotoAssetPtr asset, gfx::Size targetSize);
    // Type 0, nothing kept.
    DVAsset();
    ~DVAsset();
    DVAsset(const DVAsset&) = delete;
    DVAsset& operator=(const DVAsset&) = delete;

    // --- Loading.
    // Nothing while a load runs; an asset already loaded ends at once (and posts the end
    // again); else performLoadUnderlyingAssetAndNotify.
    void loadUnderlyingAssetAndNotify();
    // Chooses the source and starts it.
    void performLoadUnderlyingAssetAndNotify();
    // A still picture (not a GIF) without its original, not loading and with a URL
    // downloads the original.
    void performDownloadUnderlyingOriginImageAndNotifyIfNeed();
    void performDownloadUnderlyingImageAndNotifyWithWebURLDownloadOriginImage(const std::string& url, bool origin);
    void cancelAnyLoading();
    void unloadUnderlyingAsset();
    // Lets go of the loaded picture (still or GIF) with its bytes, its original and its
    // reduced copy, when a new load finds it again without asking anyone for it: in the
    // device's file, the photo library, or the image cache, which keeps every picture
    // loaded from an address on disk. The media browser calls it for assets far from the
    // page on screen, so that it keeps a bounded number of decoded pictures; the next load
    // brings the picture back (an original as the original). Nothing for a video, while a
    // load runs, or for a picture the asset was made with. True when something was let go.
    bool unloadReloadableImage();
    // The URL the video page plays (see the .cpp for the rules); called on the main thread,
    // or not at all when the asset has no video.
    void getVideoURL(std::function<void(std::optional<std::string> url)> block);

    // --- Fields.
    bool loadingInProgress() const { return loadingInProgress_; }
    const DVUnderlyingAsset& underlyingAsset() const { return underlying_; }
    void setUnderlyingAsset(DVUnderlyingAsset asset) { underlying_ = std::move(asset); }
    // The stored placeholder, else one worked out by type (see the .cpp); may be nil.
    gfx::ImagePtr placeholderImage();
    void setPlaceholderImage(gfx::ImagePtr image) { placeholder_ = std::move(image); }
    const gfx::ImagePtr& originImage() const { return originImage_; }
    void setOriginImage(gfx::ImagePtr v) { originImage_ = std::move(v); }
    const std::vector<uint8_t>& imageData() const { return imageData_; }
    void setImageData(std::vector<uint8_t> data) { imageData_ = std::move(data); }
    const gfx::ImagePtr& compressedImage() const { return compressedImage_; }
    void setCompressedImage(gfx::ImagePtr image) { compressedImage_ = std::move(image); }
    DVAssetType type() const { return type_; }
    void setType(DVAssetType v) { type_ = v; }
    const std::optional<std::string>& assetURL() const { return assetURL_; }
    void setAssetURL(std::optional<std::string> v) { assetURL_ = std::move(v); }
    // Decimal text of the byte count.
    const std::optional<std::string>& fileSize() const { return fileSize_; }
    void setFileSize(std::optional<std::string> v) { fileSize_ = std::move(v); }
    // The byte count read from fileSize (0 when it is no number).
    int64_t fileSizeBytes() const;
    const std::optional<std::string>& fileName() const { return fileName_; }
    void setFileName(std::optional<std::string> v) { fileName_ = std::move(v); }
    // The stored path; else, for an asset with a URL, the user's video (type 3) or image
    // folder joined with a safe name taken from the URL.
    std::optional<std::string> localFilePath() const;
    void setLocalFilePath(std::optional<std::string> v) { localFilePath_ = std::move(v); }
    std::shared_ptr<ui::View> fromView() const { return fromView_.lock(); }
    // Also takes the view's current picture as placeholder when it is an image view.
    void setFromView(const std::shared_ptr<ui::View>& view);
    int64_t msgid() const { return msgid_; }
    void setMsgid(int64_t v) { msgid_ = v; }
    const std::optional<std::string>& netdiscId() const { return netdiscId_; }
    void setNetdiscId(std::optional<std::string> v) { netdiscId_ = std::move(v); }
    const KLPhotoAssetPtr& asset() const { return asset_; }
    void setAsset(KLPhotoAssetPtr v) { asset_ = std::move(v); }
    // Pixels; (0, 0) while unknown.
    gfx::Size originResolution() const { return originResolution_; }
    void setOriginResolution(gfx::Size v) { originResolution_ = v; }
    gfx::Size assetTargetSize() const { return assetTargetSize_; }
    void setAssetTargetSize(gfx::Size v) { assetTargetSize_ = v; }
    int32_t assetRequestID() const { return assetRequestID_; }
    int32_t assetVideoRequestID() const { return assetVideoRequestID_; }
    bool hasImageDownloadOperation() const { return imageDownloadOperation_ != 0; }
    bool hasVideoDownloadTask() const { return videoDownloadTask_ != nullptr; }
    // The running video download, readable as it arrives: the video page plays from it
    // rather than download the file a second time. Null when no download runs.
    const std::shared_ptr<media::RemoteMediaSource>& videoDownloadSource() const { return videoDownloadSource_; }
    // 1 long (very tall or very wide for the main screen), 2 huge (over 1,000,000 pixels),
    // else 0.
    int64_t resolutionType() const;

    // The thumbnail address of an image URL: "<url>_960x960.<text after the last '.'>".
    static std::string thumbnailURLForURL(const std::string& url);
    // How long the web loader waits for the cache before it decides.
    static constexpr double kCacheAnswerTimeout = 5;

private:
    struct WebQuery;
    void setup();
    void assetLoadingComplete();
    void postCompleteNotification();
    void postProgress(double fraction);
    static void postProgressOf(const DVAsset* identity, std::weak_ptr<DVAsset> weak, double fraction);
    void cancelImageRequest();
    void cancelVideoRequest();
    void _performLoadUnderlyingImageAndNotifyWithWebURL(const std::string& url);
    void _performDownloadUnderlyingViedoAndNotifyWithWebURL(const std::string& url);
    void _performLoadUnderlyingVideoAndNotifyWithLocalFileURL(const std::string& path);
    void _performLoadUnderlyingImageAndNotifyWithLocalFileURL(const std::string& path);
    void _performLoadUnderlyingAssetAndNotifyWithAssetsLibraryURL(const std::string& url);
    void _performLoadUnderlyingVideoAndNotifyWithAsset(const KLPhotoAssetPtr& asset);
    void _performLoadUnderlyingImageAndNotifyWithAssetTargetSize(const KLPhotoAssetPtr& asset, gfx::Size targetSize);
    void webQueryDecide(const std::shared_ptr<WebQuery>& query);
    void webQueryMaybeDownload(const std::shared_ptr<WebQuery>& query);
    // The content of a finished image load (picture, bytes; `origin` also sets originImage).
    void takeImage(gfx::ImagePtr image, std::vector<uint8_t> data, bool origin);
    bool localFileExists() const;

    bool loadingInProgress_ = false;
    // Bumped by every cancel: work of an earlier generation that comes back is dropped.
    uint64_t generation_ = 0;
    std::shared_ptr<KLBaseRequest> videoDownloadTask_;
    std::shared_ptr<media::RemoteMediaSource> videoDownloadSource_;
    int32_t assetRequestID_ = 0;
    int32_t assetVideoRequestID_ = 0;
    uint64_t imageDownloadOperation_ = 0;
    DVUnderlyingAsset underlying_;
    gfx::ImagePtr placeholder_;
    gfx::ImagePtr originImage_;
    std::vector<uint8_t> imageData_;
    gfx::ImagePtr compressedImage_;
    DVAssetType type_ = DVAssetTypeNone;
    std::optional<std::string> assetURL_;
    std::optional<std::string> fileSize_;
    std::optional<std::string> fileName_;
    std::optional<std::string> localFilePath_;
    std::weak_ptr<ui::View> fromView_;
    int64_t msgid_ = 0;
    std::optional<std::string> netdiscId_;
    KLPhotoAssetPtr asset_;
    gfx::Size originResolution_;
    gfx::Size assetTargetSize_;
    // originResolution_ was taken from a thumbnail: an unload forgets it again, or the next
    // load would take the thumbnail's size for the original's and fetch the original.
    bool resolutionFromThumbnail_ = false;
};
