#include "kits/KLPhotoKit.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/AppHome.h"
#include "foundation/Queue.h"
#include "graphics/Image.h"
#include "media/Mpeg4Export.h"
#include "media/UrlAsset.h"
#include "foundation/Clock.h"
#include "kits/KLStringHelpers.h"

namespace {

fnd::DispatchQueue& kitQueue() {
    // Never destroyed: callbacks may still be queued when the process ends.
    static auto* queue = new fnd::SerialQueue("com.kelvor.photokit.request");
    return *queue;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

fnd::Json errorInfo(const char* text) { return fnd::Json{{"error", text}}; }

}  // namespace

// ---- KLPhotoLibrary

KLPhotoLibrary& KLPhotoLibrary::shared() {
    static auto* library = new KLPhotoLibrary();
    return *library;
}

std::string KLPhotoLibrary::addAsset(KLPhotoAssetMediaType mediaType, const std::string& sourcePath, int32_t pixelWidth,
                                     int32_t pixelHeight, double duration) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string id = "KLPHOTO-" + std::to_string(++nextId_) + "/L0/001";
    assets_[id] = std::make_shared<const KLPhotoAsset>(id, mediaType, sourcePath, pixelWidth, pixelHeight, duration);
    order_.push_back(id);
    return id;
}

std::vector<KLPhotoAssetPtr> KLPhotoLibrary::allAssets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<KLPhotoAssetPtr> out;
    for (const auto& id : order_)
        if (auto it = assets_.find(id); it != assets_.end()) out.push_back(it->second);
    return out;
}

void KLPhotoLibrary::removeAsset(const std::string& localIdentifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    assets_.erase(localIdentifier);
    std::erase(order_, localIdentifier);
}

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

std::string KLPhotoLibrary::albumPath(const std::string& extension) {
    const std::string dir = fnd::AppHome::library() + "/PhotoAlbum";
    fnd::AppHome::ensureDirectory(dir);
    std::lock_guard<std::mutex> lock(mutex_);
    return dir + "/item-" + std::to_string(++nextFile_) + "." + extension;
}

void KLPhotoLibrary::saveImageDataToSavedPhotosAlbum(std::vector<uint8_t> data, SaveCompletion completion) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(data));
    kitQueue().async([this, bytes, completion = std::move(completion)] {
        auto fail = [&](const char* text) { if (completion) completion("", std::string(text)); };
        if (isAlbumAccessRefused()) return fail("the user refused access to the photo album");
        auto image = bytes->empty() ? nullptr : gfx::Image::decode(*bytes);
        if (!image) return fail("the data is not a picture");
        std::string ext = KLPhotoPickerHelper::contentTypeForImageData(*bytes);
        if (ext.empty() || ext == "HEIC") ext = "img";
        const std::string path = albumPath(ext == "jpeg" ? "jpg" : ext);
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
            if (!out) return fail("the album could not be written");
        }
        const std::string id = addAsset(KLPhotoAssetMediaType::Image, path, image->pixelWidth(), image->pixelHeight());
        if (completion) completion(id, std::nullopt);
    });
}

void KLPhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion) {
    kitQueue().async([this, path, completion = std::move(completion)] {
        auto fail = [&](const char* text) { if (completion) completion("", std::string(text)); };
        if (isAlbumAccessRefused()) return fail("the user refused access to the photo album");
        std::vector<uint8_t> bytes;
        if (!readWholeFile(path, bytes)) return fail("the video file cannot be read");
        auto asset = media::UrlAsset::make(path);
        auto video = asset->tracksWithMediaType(media::MediaType::Video);
        if (video.empty()) return fail("the file holds no video");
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
    if (asset) item->imageSize_ = {static_cast<double>(asset->pixelWidth()), static_cast<double>(asset->pixelHeight())};
    return item;
}

// ---- KLAssetExportSession

KLAssetExportSession::KLAssetExportSession(KLPhotoAssetPtr asset, std::string presetName)
    : asset_(std::move(asset)), presetName_(std::move(presetName)) {}

KLAssetExportSession::KLAssetExportSession(std::shared_ptr<const media::UrlAsset> asset, std::string presetName)
    : urlAsset_(std::move(asset)), presetName_(std::move(presetName)) {}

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
    std::string output, type;
    bool network;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = KLAssetExportSessionStatus::Waiting;
        output = outputPath_;
        type = outputFileType_;
        network = optimizeForNetworkUse_;
    }
    auto self = shared_from_this();
    kitQueue().async([self, output, type, network, handler = std::move(handler)] {
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->status_ = KLAssetExportSessionStatus::Exporting;
        }
        media::Error error;
        std::error_code ec;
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
            self->status_ = !error ? KLAssetExportSessionStatus::Completed
                            : error.code == media::kExportCancelledCode ? KLAssetExportSessionStatus::Cancelled
                                                                        : KLAssetExportSessionStatus::Failed;
        }
        if (handler) handler();
    });
}

// ---- KLPhotoPickerHelper

void KLPhotoPickerHelper::getImageDataWithModelStartRequestIcloudProgressHandlerCompletionFailed(
    const std::shared_ptr<KLPhotoItem>& model, bool /*startRequestIcloud*/, ProgressHandler /*progressHandler*/,
    ImageDataCompletion completion, FailedHandler failed) {
    KLPhotoAssetPtr asset = model ? model->asset() : nullptr;
    kitQueue().async([asset, completion = std::move(completion), failed = std::move(failed)] {
        std::vector<uint8_t> data;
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
        if (completion) completion(std::make_shared<KLAssetExportSession>(asset, presetName));
    });
}

std::string KLPhotoPickerHelper::contentTypeForImageData(const std::vector<uint8_t>& data) {
    if (data.empty()) return "";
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
                if (brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "mif1" ||
                    brand == "msf1")
                    return "HEIC";
            }
            return "";
        default: return "";
    }
}

std::string KLPhotoPickerHelper::createHashName(const std::string& name) {
    static std::atomic<uint64_t> sequence{0};
    const std::string seed = name + "|" + std::to_string(fnd::Clock::now()) + "|" + std::to_string(++sequence);
    std::string out = kl_hash(seed).substr(0, 16);
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of('/');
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
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return "";
    const std::string path = pickerDirectory() + "/" + name;
    if (!fnd::AppHome::writeFileAtomically(path, std::string(data.begin(), data.end()))) return "";
    return path;
}
