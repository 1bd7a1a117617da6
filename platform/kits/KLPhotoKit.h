#pragma once
// The photo picker kit as far as the send lines use it, over a photo library of our own:
// picked photos and videos are library items found by their local identifier; an image
// item gives its data, a video item an export session that writes an MPEG-4 file.
//
// The library keeps, per item, the file that holds its bytes. Callbacks of the kit run on
// the kit's own queue, never on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Json.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "media/MediaError.h"
#include "media/UrlAsset.h"

enum class KLPhotoAssetMediaType : int64_t {
    Image = 1,
    Video = 2,
};

// One item of the photo library.
class KLPhotoAsset {
public:
    KLPhotoAsset(std::string localIdentifier, KLPhotoAssetMediaType mediaType, std::string sourcePath,
                 int32_t pixelWidth, int32_t pixelHeight, double duration = 0, double creationDate = 0)
        : localIdentifier_(std::move(localIdentifier)),
          mediaType_(mediaType),
          sourcePath_(std::move(sourcePath)),
          pixelWidth_(pixelWidth),
          pixelHeight_(pixelHeight),
          duration_(duration),
          creationDate_(creationDate) {}

    const std::string& localIdentifier() const { return localIdentifier_; }
    KLPhotoAssetMediaType mediaType() const { return mediaType_; }
    // The file that holds the item's bytes.
    const std::string& sourcePath() const { return sourcePath_; }
    int32_t pixelWidth() const { return pixelWidth_; }
    int32_t pixelHeight() const { return pixelHeight_; }
    // Seconds; 0 for a photo.
    double duration() const { return duration_; }
    // When the item was taken (Unix seconds).
    double creationDate() const { return creationDate_; }

private:
    std::string localIdentifier_;
    KLPhotoAssetMediaType mediaType_;
    std::string sourcePath_;
    int32_t pixelWidth_;
    int32_t pixelHeight_;
    double duration_;
    double creationDate_;
};

using KLPhotoAssetPtr = std::shared_ptr<const KLPhotoAsset>;

// The library's contents. Thread-safe.
class KLPhotoLibrary {
public:
    static KLPhotoLibrary& shared();

    // Adds an item whose bytes are in `sourcePath` and returns its new local identifier. Its
    // creation date is `creationDate`, or now (the app's clock) when that is not above 0.
    std::string addAsset(KLPhotoAssetMediaType mediaType, const std::string& sourcePath, int32_t pixelWidth = 0,
                         int32_t pixelHeight = 0, double duration = 0, double creationDate = 0);
    void removeAsset(const std::string& localIdentifier);
    void removeAllAssets();
    // Nil when no item has that identifier (never added, or removed since).
    KLPhotoAssetPtr fetchAssetWithLocalIdentifier(const std::string& localIdentifier) const;
    // Every item, the oldest first.
    std::vector<KLPhotoAssetPtr> allAssets() const;
    // The items of one kind sorted by "creationDate", newest first (ties: the later added first).
    std::vector<KLPhotoAssetPtr> fetchAssetsWithMediaTypeNewestFirst(KLPhotoAssetMediaType mediaType) const;

    // The image manager's sized request: the picture of an image item scaled
    // to fit `targetSize` pixels with its aspect kept (never enlarged), made on the kit's
    // queue and handed to `resultHandler` on the main queue; nil for a video or a picture
    // that cannot be read.
    static void requestImageForAssetTargetSizeAspectFit(const KLPhotoAssetPtr& asset, gfx::Size targetSize,
                                                        std::function<void(gfx::ImagePtr image)> resultHandler);

    // --- The saved-photos album. Each write copies the bytes into the album's own folder
    // (<home>/Library/PhotoAlbum) and adds a new item; the completion gets the item's local
    // identifier, or "" and an error text. It runs on the kit's queue.
    using SaveCompletion = std::function<void(const std::string& localIdentifier, const std::optional<std::string>& error)>;
    // The bytes must decode as a picture; they are kept unchanged (a GIF stays animated).
    void saveImageDataToSavedPhotosAlbum(std::vector<uint8_t> data, SaveCompletion completion);
    // The file must be a readable video (a track the decoders know).
    void saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion);
    // The phone's own pictures for a person trying the app: six generated JPEG photos in
    // `folder` (written when missing), added with creation dates from five minutes to
    // five days before `now`. Returns how many were added.
    size_t addGeneratedSamplePhotos(const std::string& folder, double now);
    // Tests: the user refused (true) or allowed (false, the default) the album's use.
    void setAlbumAccessRefused(bool refused);
    bool isAlbumAccessRefused() const;

private:
    KLPhotoLibrary() = default;
    std::string albumPath(const std::string& extension);
    bool albumRefused_ = false;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, KLPhotoAssetPtr> assets_;
    std::vector<std::string> order_;
    uint64_t nextId_ = 0;
    uint64_t nextFile_ = 0;
};

// The picker's model of one picked item: the library item it came from (none for a
// picture the app made itself) and the picker's own copy of its bytes.
class KLPhotoItem {
public:
    // The library item's identifier, kind, size in pixels and duration; no file yet.
    static std::shared_ptr<KLPhotoItem> photoModelWithPHAsset(const KLPhotoAssetPtr& asset);
    const KLPhotoAssetPtr& asset() const { return asset_; }

    std::string localIdentifier() const { return asset_ ? asset_->localIdentifier() : std::string(); }
    bool isVideo() const { return asset_ && asset_->mediaType() == KLPhotoAssetMediaType::Video; }
    // The picker's kind: kTypeVideo for a video, kTypePhoto otherwise.
    static constexpr int64_t kTypePhoto = 0;
    static constexpr int64_t kTypeVideo = 3;
    int64_t type() const { return isVideo() ? kTypeVideo : kTypePhoto; }
    // An edited copy the picker wrote (empty name: not edited).
    const std::string& editName() const { return editName_; }
    const std::string& editPath() const { return editPath_; }
    uint64_t editSize() const { return editSize_; }
    double editWidth() const { return editWidth_; }
    double editHeight() const { return editHeight_; }
    void setEdited(std::string name, std::string path, uint64_t size, double width, double height) {
        editName_ = std::move(name);
        editPath_ = std::move(path);
        editSize_ = size;
        editWidth_ = width;
        editHeight_ = height;
    }
    double duration() const { return asset_ ? asset_->duration() : 0; }
    const std::string& filename() const { return filename_; }
    void setFilename(std::string v) { filename_ = std::move(v); }
    const std::string& filepath() const { return filepath_; }
    void setFilepath(std::string v) { filepath_ = std::move(v); }
    uint64_t filesize() const { return filesize_; }
    void setFilesize(uint64_t v) { filesize_ = v; }
    gfx::Size imageSize() const { return imageSize_; }
    void setImageSize(gfx::Size v) { imageSize_ = v; }
    // The picture a preview shows; read from `filepath` when none is set.
    const gfx::ImagePtr& previewPhoto() const { return previewPhoto_; }
    void setPreviewPhoto(gfx::ImagePtr v) { previewPhoto_ = std::move(v); }

private:
    KLPhotoAssetPtr asset_;
    std::string filename_, filepath_;
    std::string editName_, editPath_;
    uint64_t editSize_ = 0;
    double editWidth_ = 0, editHeight_ = 0;
    uint64_t filesize_ = 0;
    gfx::Size imageSize_;
    gfx::ImagePtr previewPhoto_;
};

enum class KLAssetExportSessionStatus : int64_t {
    Unknown = 0,
    Waiting = 1,
    Exporting = 2,
    Completed = 3,
    Failed = 4,
    Cancelled = 5,
};

inline constexpr const char* KLAssetExportPreset960x540 = "AVAssetExportPreset960x540";
inline constexpr const char* KLAssetExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";
inline constexpr const char* KLFileTypeMPEG4 = "public.mpeg-4";

// Writes a video to an MPEG-4 file: a photo-library item, or a file read as a URL asset
// (the camera page's recordings). Configure, then export once.
class KLAssetExportSession : public std::enable_shared_from_this<KLAssetExportSession> {
public:
    KLAssetExportSession(KLPhotoAssetPtr asset, std::string presetName);
    KLAssetExportSession(std::shared_ptr<const media::UrlAsset> asset, std::string presetName);

    const std::string& presetName() const { return presetName_; }
    std::string outputPath() const;
    void setOutputPath(std::string path);
    std::string outputFileType() const;
    void setOutputFileType(std::string type);
    bool shouldOptimizeForNetworkUse() const;
    void setShouldOptimizeForNetworkUse(bool optimize);
    KLAssetExportSessionStatus status() const;

    // Writes the file on the kit's queue, then calls `handler` there once, with the status
    // Completed, Failed (error() says why) or Cancelled. Every preset keeps the source's own
    // encoding (the sources are already phone-sized MPEG-4). A library item is handed over
    // as the library stored it; a URL asset is rewritten track by track, its preferred
    // transform kept, and with network use optimised its index comes before the media
    // data. It fails when no output path or an output type other than MPEG-4 is set, when
    // the output file exists or when the source cannot be read; a failed or cancelled
    // export leaves no output file.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    // Stops an export that has not finished; its handler still runs (status Cancelled).
    void cancelExport();
    media::Error error() const;

private:
    KLPhotoAssetPtr asset_;
    std::shared_ptr<const media::UrlAsset> urlAsset_;
    std::string presetName_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    media::Error error_;
    mutable std::mutex mutex_;
    std::string outputPath_;
    std::string outputFileType_;
    bool optimizeForNetworkUse_ = false;
    KLAssetExportSessionStatus status_ = KLAssetExportSessionStatus::Unknown;
};

class KLPhotoPickerHelper {
public:
    using ProgressHandler = std::function<void(double progress, bool* stop)>;
    using ImageDataCompletion = std::function<void(const std::vector<uint8_t>& data, const fnd::Json& info)>;
    using ExportSessionCompletion = std::function<void(const std::shared_ptr<KLAssetExportSession>& session)>;
    using FailedHandler = std::function<void(const fnd::Json& info)>;

    // The item's data as stored; `failed` when the model has no item or its bytes cannot be
    // read. Exactly one of the two handlers is called, on the kit's queue.
    static void getImageDataWithModelStartRequestIcloudProgressHandlerCompletionFailed(
        const std::shared_ptr<KLPhotoItem>& model, bool startRequestIcloud, ProgressHandler progressHandler,
        ImageDataCompletion completion, FailedHandler failed);

    // An export session for a video item; `failed` for no item or an item that is not a
    // video. Exactly one of the two handlers is called, on the kit's queue.
    static void getExportSessionWithPHAssetDeliveryModePresetNameStartRequestIcloudProgressHandlerCompletionFailed(
        const KLPhotoAssetPtr& asset, int64_t deliveryMode, const std::string& presetName, bool startRequestIcloud,
        ProgressHandler progressHandler, ExportSessionCompletion completion, FailedHandler failed);

    // "jpeg", "png", "gif", "tiff", "webp", "HEIC" or "" (unknown), from the data's signature.
    static std::string contentTypeForImageData(const std::vector<uint8_t>& data);

    // A new stored name for a picture called `name`: sixteen hash characters (of the name,
    // the time and a process-wide count, so two calls never give the same name) followed
    // by the name's extension when it has one ("IMG_1.JPG" -> "3f0c...e1.JPG").
    static std::string createHashName(const std::string& name);
    // Writes `data` as `name` in the picker's folder and returns the full path; "" when the
    // name is not a plain file name ("", ".", "..", a path, a NUL) or the write failed.
    static std::string saveImageDataName(const std::vector<uint8_t>& data, const std::string& name);
    // A picked library item as the picker hands it on: its bytes copied under a new hashed
    // name into the picker's folder, with name, path, size and pixel size set; nil when
    // the bytes cannot be read or written.
    static std::shared_ptr<KLPhotoItem> exportItemWithAsset(const KLPhotoAssetPtr& asset);
    // <home>/Documents/KLPhotoPicker (made on first use).
    static std::string pickerDirectory();
};
