#include "kits/KLPhotoKit.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = KLAssetExportSessionStatus::Waiting;
        output = outputPath_;
        type = outputFileType_;
    }
    auto self = shared_from_this();
    kitQueue().async([self, output, type, handler = std::move(handler)] {
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->status_ = KLAssetExportSessionStatus::Exporting;
        }
        bool ok = false;
        std::error_code ec;
        if (self->asset_ && !output.empty() && type == KLFileTypeMPEG4 && !std::filesystem::exists(output, ec) &&
            std::filesystem::is_regular_file(self->asset_->sourcePath(), ec)) {
            ok = std::filesystem::copy_file(self->asset_->sourcePath(), output, ec) && !ec;
            if (!ok) std::filesystem::remove(output, ec);
        }
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->status_ = ok ? KLAssetExportSessionStatus::Completed : KLAssetExportSessionStatus::Failed;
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
