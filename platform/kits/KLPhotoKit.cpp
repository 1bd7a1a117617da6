/*
 * Implements an in-process photo library, album saving, video export sessions and picker helpers
 * on top of local files. KLPhotoLibrary keeps items in a map keyed by local identifier plus a
 * vector of identifiers in insertion order, both guarded by one mutex. Image requests, album
 * saves, picker data and session requests, and exports are all posted to one serial kit queue, so
 * those tasks run one after another. KLAssetExportSession copies its settings under its own mutex
 * before queuing, then records an error and a final status before calling the handler.
 * KLPhotoPickerHelper copies a library item's bytes under a hashed name into the picker folder and
 * describes them in a KLPhotoItem.
 */
#include "kits/KLPhotoKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <system_error>

#include "foundation/AppHome.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/Mpeg4Export.h"
#include "media/UrlAsset.h"
#include "foundation/Clock.h"
#include "kits/KLStringHelpers.h"

namespace {

// Every asynchronous entry point in this file posts to this one serial queue, and the
// function-local static is initialised only once, even when first reached from several threads.
fnd::DispatchQueue& kitQueue() {
    // Never destroyed: callbacks may still be queued when the process ends.
    static auto* queue = new fnd::SerialQueue("com.kelvor.photokit.request");
    return *queue;
}

// Returns false for an empty path, a path that is not a regular file, a failed open or a read
// error; the error_code keeps filesystem checks from throwing. An empty regular file returns true
// with `out` empty, so callers that need bytes must test for emptiness themselves.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The payload handed to every `failed` handler here: a JSON object with a single "error" key.
fnd::Json errorInfo(const char* text) { return fnd::Json{{"error", text}}; }

}  // namespace

// ---- KLPhotoLibrary

KLPhotoLibrary& KLPhotoLibrary::shared() {
    // Heap-allocated and never deleted, so the shared library is never destroyed.
    static auto* library = new KLPhotoLibrary();
    return *library;
}

std::string KLPhotoLibrary::addAsset(KLPhotoAssetMediaType mediaType, const std::string& sourcePath, int32_t pixelWidth,
                                     int32_t pixelHeight, double duration, double creationDate) {
    // The clock is read before the lock is taken.
    if (creationDate <= 0) creationDate = fnd::Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // nextId_ only grows, under the lock, so identifiers are unique in the process and are not
    // reused after removal. The first call gives "KLPHOTO-1/L0/001".
    std::string id = "KLPHOTO-" + std::to_string(++nextId_) + "/L0/001";
    assets_[id] = std::make_shared<const KLPhotoAsset>(id, mediaType, sourcePath, pixelWidth, pixelHeight, duration,
                                                       creationDate);
    // order_ records insertion order; allAssets walks it, and the newest-first tie rule depends on
    // it.
    order_.push_back(id);
    return id;
}

std::vector<KLPhotoAssetPtr> KLPhotoLibrary::allAssets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<KLPhotoAssetPtr> out;
    // Add and remove update both containers under the same lock; an identifier without a map entry
    // is skipped.
    for (const auto& id : order_)
        if (auto it = assets_.find(id); it != assets_.end()) out.push_back(it->second);
    return out;
}

// Works on the snapshot that allAssets returns, so this method takes no lock itself.
std::vector<KLPhotoAssetPtr> KLPhotoLibrary::fetchAssetsWithMediaTypeNewestFirst(KLPhotoAssetMediaType mediaType) const {
    std::vector<KLPhotoAssetPtr> out;
    for (auto& asset : allAssets())
        if (asset->mediaType() == mediaType) out.push_back(std::move(asset));
    // The reverse puts later-added items first, and stable_sort keeps that order among equal
    // dates. For example, if A and B are both dated 100 and added A then B, the reverse gives [B,
    // A] and the sort keeps B first.
    std::reverse(out.begin(), out.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const KLPhotoAssetPtr& a, const KLPhotoAssetPtr& b) { return a->creationDate() > b->creationDate(); });
    return out;
}

void KLPhotoLibrary::requestImageForAssetTargetSizeAspectFit(const KLPhotoAssetPtr& asset, gfx::Size targetSize,
                                                             std::function<void(gfx::ImagePtr image)> resultHandler) {
    kitQueue().async([asset, targetSize, handler = std::move(resultHandler)] {
        gfx::ImagePtr image;
        // A null asset or a non-positive target side leaves `image` null, which is what the
        // handler then receives.
        if (asset && targetSize.width > 0 && targetSize.height > 0) {
            // Only image items are read. A video leaves `image` null and falls into the else
            // branch.
            if (asset->mediaType() == KLPhotoAssetMediaType::Image) image = gfx::Image::fromFile(asset->sourcePath());
            if (image && image->pixelWidth() > 0 && image->pixelHeight() > 0) {
                // The scale is the smaller side ratio, capped at 1 so a picture is never enlarged.
                // For example, 4000x3000 into 400x400 gives min(0.1, 0.133, 1) = 0.1, so 400x300,
                // while 200x100 keeps its size.
                const double fit = std::min({targetSize.width / image->pixelWidth(),
                                             targetSize.height / image->pixelHeight(), 1.0});
                // Each side is floored, but to no less than 1 pixel. For example, 10000x10 into
                // 100x100 gives a fit of 0.01, so the height of 0.1 floors to 0 and becomes 1.
                image = image->scaled({std::max(1.0, std::floor(image->pixelWidth() * fit)),
                                       std::max(1.0, std::floor(image->pixelHeight() * fit))}, 1);
            } else {
                image = nullptr;
            }
        }
        // The handler is called once per request on the main run loop, with null for every failure
        // case above.
        fnd::RunLoop::main().post([handler, image] {
            if (handler) handler(image);
        });
    });
}

// An unknown identifier changes nothing; std::erase drops every matching entry from order_.
void KLPhotoLibrary::removeAsset(const std::string& localIdentifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    assets_.erase(localIdentifier);
    std::erase(order_, localIdentifier);
}

// nextId_ and nextFile_ are left as they are, so later identifiers and album file numbers keep
// counting up.
void KLPhotoLibrary::removeAllAssets() {
    std::lock_guard<std::mutex> lock(mutex_);
    assets_.clear();
    order_.clear();
}

KLPhotoAssetPtr KLPhotoLibrary::fetchAssetWithLocalIdentifier(const std::string& localIdentifier) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = assets_.find(localIdentifier);
    return it == assets_.end() ? nullptr : it->second;
}

void KLPhotoLibrary::setAlbumAccessRefused(bool refused) {
    std::lock_guard<std::mutex> lock(mutex_);
    albumRefused_ = refused;
}

bool KLPhotoLibrary::isAlbumAccessRefused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return albumRefused_;
}

// Takes mutex_ itself, so callers must not hold it. The later addAsset locks separately.
std::string KLPhotoLibrary::albumPath(const std::string& extension) {
    const std::string dir = fnd::AppHome::library() + "/PhotoAlbum";
    fnd::AppHome::ensureDirectory(dir);
    std::lock_guard<std::mutex> lock(mutex_);
    // The album outlives a run: numbering goes on after the highest one already there (with
    // any extension), so a save never overwrites an earlier one.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // Only names that begin with "item-" count, and the number is the run of digits right
        // after that prefix.
        if (name.rfind("item-", 0) != 0) continue;
        uint64_t n = 0;
        size_t i = 5;
        // The bound stops accumulating before n * 10 + 9 could overflow uint64_t. For example,
        // "item-12.jpg" gives 12, so the next path is item-13.<ext>.
        for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < (UINT64_MAX - 9) / 10; ++i)
            n = n * 10 + uint64_t(name[i] - '0');
        // At least one digit is required, so "item-x.png" is ignored. nextFile_ never decreases,
        // so deleting album files does not lower the numbering.
        if (i > 5) nextFile_ = std::max(nextFile_, n);
    }
    return dir + "/item-" + std::to_string(++nextFile_) + "." + extension;
}

void KLPhotoLibrary::saveImageDataToSavedPhotosAlbum(std::vector<uint8_t> data, SaveCompletion completion) {
    // Held through a shared_ptr so that copies of the queued closure share one buffer.
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(data));
    kitQueue().async([this, bytes, completion = std::move(completion)] {
        // Each failure hands the completion an empty identifier and the text, then returns from
        // the task.
        auto fail = [&](const char* text) { if (completion) completion("", std::string(text)); };
        // Access is checked when the task runs on the queue, not when the save is requested.
        if (isAlbumAccessRefused()) return fail("the user refused access to the photo album");
        // Decoding only validates the bytes and supplies the pixel size; the file written below
        // holds the original bytes.
        auto image = bytes->empty() ? nullptr : gfx::Image::decode(*bytes);
        if (!image) return fail("the data is not a picture");
        std::string ext = KLPhotoPickerHelper::contentTypeForImageData(*bytes);
        // HEIF data and unknown signatures are stored with the "img" extension, and "jpeg" becomes
        // "jpg" on the next line. For example, PNG bytes end up in item-N.png.
        if (ext.empty() || ext == "HEIC") ext = "img";
        const std::string path = albumPath(ext == "jpeg" ? "jpg" : ext);
        {
            // The inner scope closes the stream before the item is added; if the write fails, no
            // item is added.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
            if (!out) return fail("the album could not be written");
        }
        // Duration and date take addAsset's defaults, so the new item is dated now.
        const std::string id = addAsset(KLPhotoAssetMediaType::Image, path, image->pixelWidth(), image->pixelHeight());
        if (completion) completion(id, std::nullopt);
    });
}

void KLPhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion) {
    kitQueue().async([this, path, completion = std::move(completion)] {
        auto fail = [&](const char* text) { if (completion) completion("", std::string(text)); };
        if (isAlbumAccessRefused()) return fail("the user refused access to the photo album");
        std::vector<uint8_t> bytes;
        // The whole file is read into memory before its tracks are inspected.
        if (!readWholeFile(path, bytes)) return fail("the video file cannot be read");
        auto asset = media::UrlAsset::make(path);
        // Only the first video track's natural size is recorded.
        auto video = asset->tracksWithMediaType(media::MediaType::Video);
        if (video.empty()) return fail("the file holds no video");
        // Stored with the mp4 extension whatever the source's name was.
        const std::string target = albumPath("mp4");
        {
            std::ofstream out(target, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) return fail("the album could not be written");
        }
        const std::string id =
            addAsset(KLPhotoAssetMediaType::Video, target, video.front().naturalWidth, video.front().naturalHeight);
        if (completion) completion(id, std::nullopt);
    });
}

// ---- KLPhotoItem

std::shared_ptr<KLPhotoItem> KLPhotoItem::photoModelWithPHAsset(const KLPhotoAssetPtr& asset) {
    auto item = std::make_shared<KLPhotoItem>();
    item->asset_ = asset;
    // A null asset gives an item with no asset and a default image size.
    if (asset) item->imageSize_ = {static_cast<double>(asset->pixelWidth()), static_cast<double>(asset->pixelHeight())};
    return item;
}

// ---- KLAssetExportSession

KLAssetExportSession::KLAssetExportSession(KLPhotoAssetPtr asset, std::string presetName)
    : asset_(std::move(asset)), presetName_(std::move(presetName)) {}

// Each constructor sets only one of asset_ and urlAsset_, and the export task chooses its path by
// which one is set.
KLAssetExportSession::KLAssetExportSession(std::shared_ptr<const media::UrlAsset> asset, std::string presetName)
    : urlAsset_(std::move(asset)), presetName_(std::move(presetName)) {}

// The flag is checked once when the export task starts, and for a URL asset it is also handed to
// exportMpeg4 as a pointer. It takes no lock.
void KLAssetExportSession::cancelExport() { cancelled_->store(true); }

media::Error KLAssetExportSession::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::string KLAssetExportSession::outputPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputPath_;
}

void KLAssetExportSession::setOutputPath(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    outputPath_ = std::move(path);
}

std::string KLAssetExportSession::outputFileType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputFileType_;
}

void KLAssetExportSession::setOutputFileType(std::string type) {
    std::lock_guard<std::mutex> lock(mutex_);
    outputFileType_ = std::move(type);
}

bool KLAssetExportSession::shouldOptimizeForNetworkUse() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return optimizeForNetworkUse_;
}

void KLAssetExportSession::setShouldOptimizeForNetworkUse(bool optimize) {
    std::lock_guard<std::mutex> lock(mutex_);
    optimizeForNetworkUse_ = optimize;
}

KLAssetExportSessionStatus KLAssetExportSession::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void KLAssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler) {
    // Settings are copied under the lock here, so setter calls made after this do not affect the
    // queued export.
    std::string output, type;
    bool network;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = KLAssetExportSessionStatus::Waiting;
        output = outputPath_;
        type = outputFileType_;
        network = optimizeForNetworkUse_;
    }
    // Requires the session to be owned by a shared_ptr. `self` keeps it alive until the queued
    // task ends.
    auto self = shared_from_this();
    kitQueue().async([self, output, type, network, handler = std::move(handler)] {
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->status_ = KLAssetExportSessionStatus::Exporting;
        }
        media::Error error;
        std::error_code ec;
        // The first matching branch decides the error. A URL asset goes straight to exportMpeg4,
        // while a library item gets the source and existing-output checks here and is then copied
        // byte for byte.
        if (self->cancelled_->load()) {
            error = {media::kMediaErrorDomain, media::kExportCancelledCode, "The export was cancelled."};
        } else if (output.empty() || type != KLFileTypeMPEG4) {
            error = {media::kMediaErrorDomain, media::ErrorCode::Unsupported, "Set an MPEG-4 output file before exporting."};
        } else if (self->urlAsset_) {
            error = media::exportMpeg4(self->urlAsset_->path(), output, network, self->cancelled_.get());
        } else if (!self->asset_ || !std::filesystem::is_regular_file(self->asset_->sourcePath(), ec)) {
            error = {media::kMediaErrorDomain, media::ErrorCode::SourceUnreadable, "The source file cannot be read."};
        } else if (std::filesystem::exists(output, ec)) {
            error = {media::kMediaErrorDomain, media::ErrorCode::CannotCreateFile, "The output file already exists."};
        } else if (!std::filesystem::copy_file(self->asset_->sourcePath(), output, ec) || ec) {
            std::filesystem::remove(output, ec);
            error = {media::kMediaErrorDomain, media::ErrorCode::CannotCreateFile, "The output file cannot be written."};
        }
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->error_ = error;
            // An error that tests false means Completed; the cancel code (here or from
            // exportMpeg4) means Cancelled; anything else means Failed.
            self->status_ = !error ? KLAssetExportSessionStatus::Completed
                            : error.code == media::kExportCancelledCode ? KLAssetExportSessionStatus::Cancelled
                                                                        : KLAssetExportSessionStatus::Failed;
        }
        // Runs on the kit queue after error and status are stored, so the handler can read them.
        if (handler) handler();
    });
}

// ---- KLPhotoPickerHelper

void KLPhotoPickerHelper::getImageDataWithModelStartRequestIcloudProgressHandlerCompletionFailed(
    const std::shared_ptr<KLPhotoItem>& model, bool /*startRequestIcloud*/, ProgressHandler /*progressHandler*/,
    ImageDataCompletion completion, FailedHandler failed) {
    // The asset is taken from the model on the calling thread. The iCloud flag and the progress
    // handler are not used by this function.
    KLPhotoAssetPtr asset = model ? model->asset() : nullptr;
    kitQueue().async([asset, completion = std::move(completion), failed = std::move(failed)] {
        std::vector<uint8_t> data;
        // An empty file counts as failure. On success the info passed along is an empty JSON
        // object.
        if (!asset || !readWholeFile(asset->sourcePath(), data) || data.empty()) {
            if (failed) failed(errorInfo("image data unavailable"));
            return;
        }
        if (completion) completion(data, fnd::Json::object());
    });
}

void KLPhotoPickerHelper::getExportSessionWithPHAssetDeliveryModePresetNameStartRequestIcloudProgressHandlerCompletionFailed(
    const KLPhotoAssetPtr& asset, int64_t /*deliveryMode*/, const std::string& presetName, bool /*startRequestIcloud*/,
    ProgressHandler /*progressHandler*/, ExportSessionCompletion completion, FailedHandler failed) {
    kitQueue().async([asset, presetName, completion = std::move(completion), failed = std::move(failed)] {
        if (!asset || asset->mediaType() != KLPhotoAssetMediaType::Video) {
            if (failed) failed(errorInfo("not a video"));
            return;
        }
        // The session is handed over unstarted; the caller configures it and exports. deliveryMode
        // is not used.
        if (completion) completion(std::make_shared<KLAssetExportSession>(asset, presetName));
    });
}

std::string KLPhotoPickerHelper::contentTypeForImageData(const std::vector<uint8_t>& data) {
    if (data.empty()) return "";
    // For jpeg, png, gif and tiff the first byte alone decides, so any buffer starting with 0xFF
    // is reported as "jpeg". WebP and HEIF need at least 12 bytes and their tags checked.
    switch (data[0]) {
        case 0xFF: return "jpeg";
        case 0x89: return "png";
        case 0x47: return "gif";
        case 0x49:
        case 0x4D: return "tiff";
        case 0x52:
            if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
                std::memcmp(data.data() + 8, "WEBP", 4) == 0)
                return "webp";
            return "";
        case 0x00:
            // ISO base media: "ftyp" and a HEIF brand at bytes 4..11.
            if (data.size() >= 12 && std::memcmp(data.data() + 4, "ftyp", 4) == 0) {
                const std::string brand(reinterpret_cast<const char*>(data.data()) + 8, 4);
                // Only the listed brands give "HEIC"; any other ISO file gives "".
                if (brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "mif1" ||
                    brand == "msf1")
                    return "HEIC";
            }
            return "";
        default: return "";
    }
}

std::string KLPhotoPickerHelper::createHashName(const std::string& name) {
    // An atomic counter, so concurrent calls with the same name and time still hash different
    // seeds.
    static std::atomic<uint64_t> sequence{0};
    const std::string seed = name + "|" + std::to_string(fnd::Clock::now()) + "|" + std::to_string(++sequence);
    std::string out = kl_hash(seed).substr(0, 16);
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of('/');
    // The extension is kept only when the last dot comes after the last slash and is not the final
    // character. For example, "IMG_1.JPG" keeps ".JPG", while "a.b/c" and "x." keep nothing.
    if (dot != std::string::npos && dot + 1 < name.size() && (slash == std::string::npos || dot > slash))
        out += name.substr(dot);
    return out;
}

std::string KLPhotoPickerHelper::pickerDirectory() {
    const std::string dir = fnd::AppHome::documents() + "/KLPhotoPicker";
    fnd::AppHome::ensureDirectory(dir);
    return dir;
}

std::string KLPhotoPickerHelper::saveImageDataName(const std::vector<uint8_t>& data, const std::string& name) {
    // Rejects anything that could name a place outside the picker folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return "";
    const std::string path = pickerDirectory() + "/" + name;
    if (!fnd::AppHome::writeFileAtomically(path, std::string(data.begin(), data.end()))) return "";
    return path;
}

std::shared_ptr<KLPhotoItem> KLPhotoPickerHelper::exportItemWithAsset(const KLPhotoAssetPtr& asset) {
    std::vector<uint8_t> bytes;
    // The bytes are read first, so an unreadable source returns null before anything is written.
    if (!asset || !readWholeFile(asset->sourcePath(), bytes)) return nullptr;
    auto item = KLPhotoItem::photoModelWithPHAsset(asset);
    const std::string& source = asset->sourcePath();
    const size_t slash = source.find_last_of('/');
    // The hashed name is built from the source's last path component, so it keeps that component's
    // extension.
    const std::string name = createHashName(slash == std::string::npos ? source : source.substr(slash + 1));
    const std::string path = saveImageDataName(bytes, name);
    if (path.empty()) return nullptr;
    item->setFilename(name);
    item->setFilepath(path);
    item->setFilesize(bytes.size());
    // A decode happens only when the library item lacks a pixel size; videos keep the library's
    // values.
    if (asset->mediaType() == KLPhotoAssetMediaType::Image && (asset->pixelWidth() <= 0 || asset->pixelHeight() <= 0)) {
        if (auto image = gfx::Image::decode(bytes)) item->setImageSize(image->size());
    }
    return item;
}

size_t KLPhotoLibrary::addGeneratedSamplePhotos(const std::string& folder, double now) {
    struct Sample { const char* name; int w, h; gfx::Color top, bottom; double age; };
    const Sample samples[] = {
        {"sample-harbour.jpg", 1280, 960, gfx::Color::rgb(110, 170, 225), gfx::Color::rgb(240, 215, 160), 5 * 86400},
        {"sample-street.jpg", 960, 1280, gfx::Color::rgb(250, 190, 150), gfx::Color::rgb(80, 90, 120), 3 * 86400},
        {"sample-garden.jpg", 1200, 800, gfx::Color::rgb(170, 215, 140), gfx::Color::rgb(60, 120, 70), 86400},
        {"sample-menu.jpg", 800, 1200, gfx::Color::rgb(255, 240, 220), gfx::Color::rgb(200, 120, 90), 7200},
        {"sample-station.jpg", 1280, 720, gfx::Color::rgb(200, 205, 215), gfx::Color::rgb(70, 80, 100), 1800 + 600},
        {"sample-lobby.jpg", 1024, 768, gfx::Color::rgb(235, 225, 200), gfx::Color::rgb(150, 110, 80), 300},
    };
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A fresh home makes them before its first screen: each photo on a thread of its own.
    auto make = [&folder](const Sample& s) {
        const std::string path = folder + "/" + s.name;
        std::error_code exists;
        if (std::filesystem::is_regular_file(path, exists)) return true;
        auto image = gfx::Image::linearGradient({double(s.w), double(s.h)}, {{0, s.top}, {1, s.bottom}}, {0, 0}, {0, 1});
        if (!image) return false;
        const auto jpeg = image->jpegData(0.8);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        return static_cast<bool>(out);
    };
    // One future per sample, in table order. A default-constructed, invalid future marks a file
    // that already existed.
    std::vector<std::future<bool>> made;
    for (const auto& s : samples) {
        if (std::filesystem::is_regular_file(folder + "/" + s.name, ec)) {
            made.push_back({});
        } else {
            // The sample is passed by reference; all futures are waited on below, while `samples`
            // and `folder` are still alive.
            made.push_back(std::async(std::launch::async, make, std::cref(s)));
        }
    }
    size_t added = 0;
    for (size_t i = 0; i < std::size(samples); ++i) {
        // Only failed generations are skipped. Existing and new files are both added, so a second
        // call adds the photos again under new identifiers.
        if (made[i].valid() && !made[i].get()) continue;
        const auto& s = samples[i];
        // The date is now minus the sample's age. For example, an age of 7200 dates the photo two
        // hours before `now`, and 300 gives five minutes.
        addAsset(KLPhotoAssetMediaType::Image, folder + "/" + s.name, s.w, s.h, 0, now - s.age);
        ++added;
    }
    return added;
}
