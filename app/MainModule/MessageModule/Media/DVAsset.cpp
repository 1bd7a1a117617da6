/*
 * Models one media-browser item and loads its displayable content from one of several sources: a
 * picture it was made with, a device file, the photo library, the image cache or the network. The
 * factory functions set the type, URL, file facts and library item. The load entry points pick a
 * source; every loader ends on the main thread by filling underlying_ (through takeImage for
 * pictures) and calling assetLoadingComplete, which posts the end notification once per load. A
 * generation counter, bumped by cancelAnyLoading, and per-request IDs let answers from cancelled
 * or superseded work be dropped. WebQuery tracks the cache lookups that decide whether a picture
 * is downloaded whole or as its 960x960 copy.
 */
#include "DVAsset.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

#include "DVMessageOfVideoCell.h"
#include "DVMessageUtility.h"
#include "KLBaseRequest.h"
#include "KLMessageItem.h"
#include "KLNetwork.h"
#include "KLNetworkAgent.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "graphics/ImageLimits.h"
#include "kits/KLFileManagerHelper.h"
#include "media/AssetImageGenerator.h"
#include "media/LocalMediaInput.h"
#include "media/RemoteMediaSource.h"
#include "net/Url.h"
#include "ui/ImageCache.h"
#include "ui/ImageDownloader.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"

namespace {

std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Compares the upper-cased text, so "a.gif", "a.GIF" and also "xgif" with no dot all count as GIF.
bool endsWithGif(const std::string& url) {
    const std::string u = upper(url);
    return u.size() >= 3 && u.compare(u.size() - 3, 3, "GIF") == 0;
}

// Decodes only complete "%XY" escapes with two hex digits; a lone '%' or a trailing "%4" is copied
// as it is.
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A file name of the URL that stays inside the folder it is joined to: the last path piece,
// decoded; a piece that could name something else gets the URL's hash and an extension
// the app knows.
std::string safeNameForURL(const std::string& url, bool video) {
    // Example: ".../a%20b.png" decodes to "a b.png", which is kept as the name; "..%2Fx.PNG"
    // decodes to "../x.PNG", which holds '/', so the name becomes md5Hex(url) + ".png".
    const std::string name = percentDecoded(net::lastPathSegment(url));
    bool plain = !name.empty() && name != "." && name != ".." && name.size() <= 200;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') plain = false;
    if (plain) return name;
    // Only an extension from this list survives into the hashed name; any other falls back to
    // "mp4" for a video or "jpg" otherwise.
    static const char* const known[] = {"jpg", "jpeg", "png", "gif", "webp", "heic", "bmp", "mp4", "mov", "m4v"};
    std::string ext = video ? "mp4" : "jpg";
    if (auto dot = name.rfind('.'); dot != std::string::npos) {
        std::string candidate = name.substr(dot + 1);
        for (auto& c : candidate) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (const char* k : known)
            if (candidate == k) ext = candidate;
    }
    return net::md5Hex(url) + "." + ext;
}

std::string fileURL(const std::string& path) { return "file://" + path; }

bool isFileURL(const std::string& url) { return url.rfind("file://", 0) == 0; }

gfx::Size pixelSize(const gfx::ImagePtr& image) {
    return image ? gfx::Size{double(image->pixelWidth()), double(image->pixelHeight())} : gfx::Size{};
}

// The first call returns 1, so a stored ID of 0 can stand for "no request pending".
int32_t nextRequestID() {
    static int32_t next = 0;
    return ++next;
}

}  // namespace

// The web loader's questions to the cache and its decision.
struct DVAsset::WebQuery {
    // Copied from generation_ when the query starts; callbacks for a query whose generation no
    // longer matches do nothing.
    uint64_t generation = 0;
    std::string url;
    // asked starts at 1 for the lookup of the original URL and rises to 2 when the thumbnail is
    // looked up too; a download waits until answered catches up with asked.
    int asked = 1, answered = 0;
    bool found = false, decided = false, downloadStarted = false;
    // The URL that is downloaded when no cache lookup finds anything; candidateIsOrigin tells
    // takeImage whether it is the original.
    std::string candidate;
    bool candidateIsOrigin = true;
    // Lets webQueryDecide run after kCacheAnswerTimeout seconds when the cache has not yet
    // answered.
    std::shared_ptr<fnd::Timer> timeout;
};

// ---------------------------------------------------------------- construction

DVAsset::DVAsset() { setup(); }

// Pending callbacks hold the asset only weakly, so after this point they find nothing to lock and
// return.
DVAsset::~DVAsset() {
    // Nothing of this asset may run after it; only its own transfers are stopped here.
    if (imageDownloadOperation_) ui::ImageDownloader::shared().cancel(imageDownloadOperation_);
    if (videoDownloadTask_) videoDownloadTask_->stop();
    // A page still reading the download must not wait for bytes that will not come.
    if (videoDownloadSource_) videoDownloadSource_->finish(false, "cancelled");
}

void DVAsset::setup() {
    // Zero means no photo-library request is pending for either the image or the video ID.
    assetRequestID_ = 0;
    assetVideoRequestID_ = 0;
}

std::shared_ptr<DVAsset> DVAsset::assetWithMessage(const KLMessageItem& message) {
    auto a = std::make_shared<DVAsset>();
    a->fileName_ = message.filename();
    a->localFilePath_ = message.filepath();
    if (message.fileurl() && !message.fileurl()->empty() && net::hasSchemeAndHost(*message.fileurl()))
        a->assetURL_ = *message.fileurl();
    else if (message.fileurl() && isFileURL(*message.fileurl()))
        a->assetURL_ = *message.fileurl();
    a->fileSize_ = std::to_string(message.filesize());
    a->msgid_ = message.msgid();
    switch (message.msgType()) {
    case KLMessageTypeImage:
    case KLMessageTypeFile:
        // Image and file messages become GIF only by the URL's ending; without a URL they are
        // plain images.
        a->type_ = a->assetURL_ && endsWithGif(*a->assetURL_) ? DVAssetTypeGif : DVAssetTypeImage;
        break;
    case KLMessageTypeShortVideo:
        a->type_ = DVAssetTypeVideo;
        break;
    default:
        a->type_ = DVAssetTypeNone;
    }
    // The cell thumbnail is the placeholder shown before content loads.
    a->placeholder_ = message.thumbnailForCell();
    if (message.content() && !message.content()->empty()) {
        if (auto size = DVMessageUtility::imageJsonDataParserSize(*message.content())) {
            // The content JSON's size pair fills originResolution_; each value passes through
            // float, and a missing number becomes 0, which stays as "unknown".
            auto w = fnd::readDouble(fnd::Json((*size)[0])), h = fnd::readDouble(fnd::Json((*size)[1]));
            a->originResolution_ = {double(float(w.value_or(0))), double(float(h.value_or(0)))};
        }
    }
    return a;
}

std::shared_ptr<DVAsset> DVAsset::assetWithImage(gfx::ImagePtr image) {
    auto a = std::make_shared<DVAsset>();
    a->type_ = DVAssetTypeImage;
    a->originImage_ = std::move(image);
    return a;
}

std::shared_ptr<DVAsset> DVAsset::assetWithURL(const std::string& url) {
    auto a = std::make_shared<DVAsset>();
    a->type_ = endsWithGif(url) ? DVAssetTypeGif : DVAssetTypeImage;
    a->assetURL_ = url;
    return a;
}

std::shared_ptr<DVAsset> DVAsset::assetWithvideoURL(const std::string& url) {
    auto a = std::make_shared<DVAsset>();
    a->type_ = DVAssetTypeVideo;
    a->assetURL_ = url;
    return a;
}

std::shared_ptr<DVAsset> DVAsset::assetWithPHAssetTargetSize(KLPhotoAssetPtr asset, gfx::Size targetSize) {
    auto a = std::make_shared<DVAsset>();
    if (asset && asset->mediaType() == KLPhotoAssetMediaType::Video) {
        a->type_ = DVAssetTypeVideo;
    } else if (asset && asset->mediaType() == KLPhotoAssetMediaType::Image) {
        // The library keeps the item's bytes: their signature tells a GIF.
        std::vector<uint8_t> head(8);
        // An unreadable or short file gives fewer than 8 bytes; gcount then shrinks head to what
        // was read, possibly to nothing.
        std::ifstream in(asset->sourcePath(), std::ios::binary);
        in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        head.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
        // Library items that are neither video nor image keep type None.
        a->type_ = KLPhotoPickerHelper::contentTypeForImageData(head) == "gif" ? DVAssetTypeGif : DVAssetTypeImage;
    }
    a->asset_ = std::move(asset);
    a->assetTargetSize_ = targetSize;
    return a;
}

// ---------------------------------------------------------------- fields with logic

int64_t DVAsset::fileSizeBytes() const {
    if (!fileSize_) return 0;
    int64_t v = 0;
    const char* b = fileSize_->data();
    // from_chars accepts a leading number and stops at the first other character, so "12kb" reads
    // as 12 while "" or "kb" give 0.
    auto r = std::from_chars(b, b + fileSize_->size(), v);
    return r.ec == std::errc() ? v : 0;
}

std::optional<std::string> DVAsset::localFilePath() const {
    // A non-empty stored path always wins, whether or not the file exists.
    if (localFilePath_ && !localFilePath_->empty()) return localFilePath_;
    if (!assetURL_) return std::nullopt;
    const bool video = type_ == DVAssetTypeVideo;
    const std::string folder = video ? KLFileManagerHelper::videoDirectoryPathOfCurrentUser()
                                     : KLFileManagerHelper::imageDirectoryPathOfCurrentUser();
    // The derived path is only a name; whether the file exists is checked by localFileExists.
    return folder + "/" + safeNameForURL(*assetURL_, video);
}

bool DVAsset::localFileExists() const {
    auto path = localFilePath();
    return path && !path->empty() && KLFileManagerHelper::existsItemAtPath(*path);
}

void DVAsset::setFromView(const std::shared_ptr<ui::View>& view) {
    fromView_ = view;
    if (auto imageView = std::dynamic_pointer_cast<ui::ImageView>(view)) placeholder_ = imageView->image();
}

int64_t DVAsset::resolutionType() const {
    const double w = originResolution_.width, h = originResolution_.height;
    // Zero, negative or NaN sizes fail the "> 0" tests and count as Normal.
    if (!(w > 0) || !(h > 0)) return DVAssetResolutionTypeNormal;
    const gfx::Rect screen = ui::Screen::main().bounds();
    // Example: 1000x3000 on a screen 844 points tall has ratio 3 and exceeds the height, so it is
    // Long; 2000x1000 has ratio 2 and 2,000,000 pixels, so it is Huge.
    if (h / w > 2.5 && h > screen.height()) return DVAssetResolutionTypeLong;
    if (w / h > 2.5 && w > screen.width()) return DVAssetResolutionTypeLong;
    if (w * h > 1000000) return DVAssetResolutionTypeHuge;
    return DVAssetResolutionTypeNormal;
}

std::string DVAsset::thumbnailURLForURL(const std::string& url) {
    const auto dot = url.rfind('.');
    // Example: "h/p/b.jpg" becomes "h/p/b.jpg_960x960.jpg".
    return url + "_960x960." + (dot == std::string::npos ? url : url.substr(dot + 1));
}

gfx::ImagePtr DVAsset::placeholderImage() {
    if (placeholder_) return placeholder_;
    // Pictures and GIFs without a stored placeholder always get the bundled placeholder image,
    // which is not stored.
    if (type_ != DVAssetTypeVideo) return gfx::Image::named("图片占位符");
    if (fileName_ && !fileName_->empty()) {
        std::string name = *fileName_;
        // Only the first ".mp4" in the name is replaced; the cover is looked up under the
        // resulting ".PNG" name.
        if (auto at = name.find(".mp4"); at != std::string::npos) name.replace(at, 4, ".PNG");
        if (auto image = DVMessageUtility::readLocalImageCacheWithFilename(name)) {
            placeholder_ = image;
            return placeholder_;
        }
    }
    if (localFileExists()) {
        media::AssetImageGenerator generator(media::UrlAsset::make(*localFilePath()));
        generator.setAppliesPreferredTrackTransform(true);
        // Zero tolerance on both sides asks for the frame at exactly 60/600 s, that is 0.1 s into
        // the video.
        generator.setRequestedTimeToleranceBefore(media::MediaTime{0, 600});
        generator.setRequestedTimeToleranceAfter(media::MediaTime{0, 600});
        placeholder_ = generator.copyImageAtTime(media::MediaTime{60, 600});
        return placeholder_;
    }
    // For a remote video the cover URL is built from the cell size worked out from
    // originResolution_, and only the image cache is consulted; a miss leaves placeholder_ null,
    // so the next call tries again.
    if (assetURL_ && assetURL_->find("http") != std::string::npos) {
        const auto content = DVMessageUtility::imageJsonDataSizeWithWightImageHeight(
            int32_t(originResolution_.width), int32_t(originResolution_.height));
        const auto size = DVMessageUtility::calculateCellVideoSizeWithContent(content);
        auto w = fnd::readDouble(fnd::Json(size[0])), h = fnd::readDouble(fnd::Json(size[1]));
        if (w && h) {
            const std::string cover = DVMessageOfVideoCell::coverURL(*assetURL_, int(*w), int(*h));
            placeholder_ = ui::ImageCache::shared().imageFromCache(ui::ImageCache::cacheKeyForURL(cover));
        }
    }
    return placeholder_;
}

// ---------------------------------------------------------------- loading

void DVAsset::loadUnderlyingAssetAndNotify() {
    // The flag is set before any work because assetLoadingComplete posts nothing unless a load is
    // marked in progress.
    if (loadingInProgress_) return;
    loadingInProgress_ = true;
    if (underlying_) {
        assetLoadingComplete();
        return;
    }
    performLoadUnderlyingAssetAndNotify();
}

void DVAsset::performLoadUnderlyingAssetAndNotify() {
    const bool video = type_ == DVAssetTypeVideo;
    // A video counts as loaded once underlying_ is set; a picture counts as loaded once
    // originImage_ exists, which also covers assets made from an image.
    if (video ? bool(underlying_) : bool(originImage_)) {
        if (!video) {
            underlying_ = DVUnderlyingAsset{originImage_, std::nullopt, nullptr};
            if (originResolution_ == gfx::Size{}) originResolution_ = pixelSize(originImage_);
        }
        assetLoadingComplete();
        return;
    }
    // Sources are tried in order: a local file, then the library item, then the URL by scheme.
    if (localFileExists()) {
        if (video) _performLoadUnderlyingVideoAndNotifyWithLocalFileURL(*localFilePath());
        else _performLoadUnderlyingImageAndNotifyWithLocalFileURL(*localFilePath());
        return;
    }
    if (asset_) {
        if (video) _performLoadUnderlyingVideoAndNotifyWithAsset(asset_);
        else _performLoadUnderlyingImageAndNotifyWithAssetTargetSize(asset_, assetTargetSize_);
        return;
    }
    // Nothing to load from: the load still ends and posts its notification.
    if (!assetURL_ || assetURL_->empty()) {
        assetLoadingComplete();
        return;
    }
    const std::string& url = *assetURL_;
    std::string scheme = net::parseUrl(url).scheme;
    // The scheme is lower-cased so "FILE:" or "Assets-Library:" match too.
    for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "assets-library") {
        _performLoadUnderlyingAssetAndNotifyWithAssetsLibraryURL(url);
    } else if (scheme == "file") {
        // The address came with a message: only the app's own files are read.
        std::string path;
        // A file address that does not resolve to the app's home folder ends the load with
        // nothing.
        if (ui::pictureSourceForAddress(url, &path) != ui::PictureSource::HomeFile) assetLoadingComplete();
        else if (video) _performLoadUnderlyingVideoAndNotifyWithLocalFileURL(path);
        else _performLoadUnderlyingImageAndNotifyWithLocalFileURL(path);
    } else if (video && media::classifyMediaAddress(url) == media::MediaAddressKind::Refused) {
        // Only http(s) and files reach a video; any other scheme ends the load with nothing.
        assetLoadingComplete();
    } else if (video) {
        // Videos are saved to localFilePath before they play; pictures first consult the cache.
        _performDownloadUnderlyingViedoAndNotifyWithWebURL(url);
    } else {
        _performLoadUnderlyingImageAndNotifyWithWebURL(url);
    }
}

void DVAsset::takeImage(gfx::ImagePtr image, std::vector<uint8_t> data, bool origin) {
    // Replaces any earlier content; the video fields of underlying_ are cleared.
    underlying_ = DVUnderlyingAsset{image, std::nullopt, nullptr};
    imageData_ = std::move(data);
    if (origin) originImage_ = image;
    // Resolution is recorded only when unknown, so a thumbnail never overwrites a size known from
    // the message.
    if (originResolution_ == gfx::Size{}) {
        originResolution_ = pixelSize(image);
        // Marks a size measured on the 960x960 copy so that unloadReloadableImage can forget it.
        resolutionFromThumbnail_ = !origin;
    }
}

void DVAsset::_performLoadUnderlyingImageAndNotifyWithWebURL(const std::string& url) {
    auto query = std::make_shared<WebQuery>();
    query->generation = generation_;
    query->url = url;
    std::weak_ptr<DVAsset> weak = weak_from_this();
    // First lookup: the original URL's key in the image cache.
    ui::ImageCache::shared().queryImageAndData(
        ui::ImageCache::cacheKeyForURL(url), [weak, query](gfx::ImagePtr image, std::vector<uint8_t> data) {
            auto self = weak.lock();
            if (!self || self->generation_ != query->generation) return;
            ++query->answered;
            // The first image found wins; found stops any later answer or download from replacing
            // it.
            if (image && !query->found) {
                query->found = true;
                self->takeImage(image, std::move(data), true);
                self->assetLoadingComplete();
            }
            // Before the timeout the answer triggers the decision; after it, it may release the
            // waiting download.
            if (!query->decided) self->webQueryDecide(query);
            else self->webQueryMaybeDownload(query);
        });
    // A slow cache does not hold the decision up; its answer still counts when it comes.
    // The query owns this timer, so the timer holds the query weakly: the pending cache answer
    // keeps it alive while it matters, and an asset released before either fires frees both.
    std::weak_ptr<WebQuery> weakQuery = query;
    query->timeout = fnd::Timer::schedule(kCacheAnswerTimeout, false, [weak, weakQuery] {
        auto self = weak.lock();
        auto query = weakQuery.lock();
        // Only decides if the cache has not already answered; a later cache answer still counts
        // through webQueryMaybeDownload.
        if (self && query && self->generation_ == query->generation && !query->decided) self->webQueryDecide(query);
    });
}

void DVAsset::webQueryDecide(const std::shared_ptr<WebQuery>& query) {
    query->decided = true;
    if (query->timeout) query->timeout->invalidate();
    query->timeout.reset();
    // The original is chosen when its size is known and not Huge, for a GIF, or when the cache
    // already had it; an unknown size (0, 0) leads to the thumbnail. Example: 4000x3000 is Huge,
    // so "<url>_960x960.<ext>" is looked up and downloaded instead.
    if ((resolutionType() != DVAssetResolutionTypeHuge && originResolution_ != gfx::Size{}) || type_ == DVAssetTypeGif ||
        query->found) {
        query->candidate = query->url;
        query->candidateIsOrigin = true;
    } else {
        query->candidate = thumbnailURLForURL(query->url);
        query->candidateIsOrigin = false;
        // The thumbnail's own cache lookup must answer too before any download starts.
        ++query->asked;
        std::weak_ptr<DVAsset> weak = weak_from_this();
        ui::ImageCache::shared().queryImageAndData(
            ui::ImageCache::cacheKeyForURL(query->candidate), [weak, query](gfx::ImagePtr image, std::vector<uint8_t> data) {
                auto self = weak.lock();
                if (!self || self->generation_ != query->generation) return;
                ++query->answered;
                if (image && !query->found) {
                    query->found = true;
                    self->takeImage(image, std::move(data), false);
                    self->assetLoadingComplete();
                }
                self->webQueryMaybeDownload(query);
            });
    }
    webQueryMaybeDownload(query);
}

void DVAsset::webQueryMaybeDownload(const std::shared_ptr<WebQuery>& query) {
    // A download starts at most once per query, only after the decision, after every lookup
    // answered, and only when none found an image.
    if (query->answered < query->asked || query->found || query->downloadStarted || !query->decided) return;
    query->downloadStarted = true;
    performDownloadUnderlyingImageAndNotifyWithWebURLDownloadOriginImage(query->candidate, query->candidateIsOrigin);
}

void DVAsset::performDownloadUnderlyingImageAndNotifyWithWebURLDownloadOriginImage(const std::string& url, bool origin) {
    // Set here as well because performDownloadUnderlyingOriginImageAndNotifyIfNeed enters without
    // loadUnderlyingAssetAndNotify, and the end must still be posted.
    loadingInProgress_ = true;
    std::weak_ptr<DVAsset> weak = weak_from_this();
    // A raw pointer used only to name the asset in progress records; it is never dereferenced
    // here.
    const DVAsset* identity = this;
    const uint64_t generation = generation_;
    // Certificates are verified by the HTTP layer: a picture from a host that cannot prove
    // who it is stays unloaded.
    imageDownloadOperation_ = ui::ImageDownloader::shared().download(
        url,
        [weak, url, origin, generation](gfx::ImagePtr image, std::vector<uint8_t> data, std::optional<net::Error> error) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->imageDownloadOperation_ = 0;
            if (error || !image) {
                self->assetLoadingComplete();
                return;
            }
            // Stored under the downloaded URL's key, so a later load after unloadReloadableImage
            // finds it in the cache.
            ui::ImageCache::shared().storeImageAndData(image, data, ui::ImageCache::cacheKeyForURL(url));
            self->takeImage(image, std::move(data), origin);
            self->assetLoadingComplete();
        },
        [weak, identity](int64_t received, int64_t expected) {
            // An unknown or zero expected size posts no progress; otherwise, e.g. 250 of 1000
            // bytes posts 0.25.
            if (expected >= 1) postProgressOf(identity, weak, double(float(received) / float(expected)));
        });
}

void DVAsset::performDownloadUnderlyingOriginImageAndNotifyIfNeed() {
    // Skips GIFs, videos, assets that already hold the original, any asset mid-load and assets
    // without a URL.
    if (type_ != DVAssetTypeImage || originImage_ || loadingInProgress_ || !assetURL_ || assetURL_->empty()) return;
    performDownloadUnderlyingImageAndNotifyWithWebURLDownloadOriginImage(*assetURL_, true);
}

void DVAsset::postProgress(double fraction) { postProgressOf(this, weak_from_this(), fraction); }

void DVAsset::postProgressOf(const DVAsset* identity, std::weak_ptr<DVAsset> weak, double fraction) {
    // Never locks the asset: a worker thread must not end up holding its last reference.
    auto info = std::make_shared<DVAssetLoadingProgress>();
    info->progress = fraction;
    // Observers compare asset with their own pointer and lock weakAsset only if they need the
    // object.
    info->asset = identity;
    info->weakAsset = std::move(weak);
    fnd::NotificationCenter::defaultCenter().post(DVAssetLoadingPregressNotification, info);
}

void DVAsset::_performDownloadUnderlyingViedoAndNotifyWithWebURL(const std::string& url) {
    const auto path = localFilePath();
    // Without a target path there is nowhere to save the video, so the load ends empty.
    if (!path || path->empty()) {
        assetLoadingComplete();
        return;
    }
    std::weak_ptr<DVAsset> weak = weak_from_this();
    const uint64_t generation = generation_;
    const std::string target = *path;
    // The page plays the file while it arrives, from the same transfer.
    auto source = media::RemoteMediaSource::follow(url, KLNetworkAgent::partialBytesPath(target), target);
    videoDownloadSource_ = source;
    videoDownloadTask_ = KLNetwork::reqForDownloadWithUrlSavePathProgressCompletionHandler(
        url, target,
        [weak, source, identity = static_cast<const DVAsset*>(this)](const net::Progress& p) {
            // Every progress report reaches the source, even when the total is unknown; only known
            // totals are posted as a fraction.
            source->report(p.completedUnitCount, p.totalUnitCount);
            if (p.totalUnitCount > 0)
                postProgressOf(identity, weak, double(float(p.completedUnitCount) / float(p.totalUnitCount)));
        },
        [weak, source, target, generation](bool success, const std::optional<std::vector<uint8_t>>&,
                                           const std::optional<net::Error>& error) {
            // The source is finished before the asset is looked up, so a page reading it stops
            // waiting even when the asset is gone or the load was cancelled.
            source->finish(success, success ? std::string() : error ? error->message : "the download failed");
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->videoDownloadTask_.reset();
            self->videoDownloadSource_.reset();
            // A failed download leaves underlying_ empty; only success sets the file URL of the
            // saved target.
            self->underlying_ = DVUnderlyingAsset{};
            if (success) self->underlying_.videoURL = fileURL(target);
            self->assetLoadingComplete();
        });
}

void DVAsset::_performLoadUnderlyingVideoAndNotifyWithLocalFileURL(const std::string& path) {
    std::weak_ptr<DVAsset> weak = weak_from_this();
    const uint64_t generation = generation_;
    fnd::globalQueue(fnd::QueuePriority::Default).async([weak, path, generation] {
        // The URL asset is built on a background queue and carried into underlying_ so the player
        // can reuse it.
        std::shared_ptr<const media::UrlAsset> asset = media::UrlAsset::make(path);
        // Whatever "playable" says, the file is handed on: the player tells its own failure.
        asset->loadPlayable([weak, path, generation, asset](bool) {
            fnd::RunLoop::main().post([weak, path, generation, asset] {
                auto self = weak.lock();
                if (!self || self->generation_ != generation) return;
                self->underlying_ = DVUnderlyingAsset{nullptr, fileURL(path), asset};
                self->assetLoadingComplete();
            });
        });
    });
}

void DVAsset::_performLoadUnderlyingImageAndNotifyWithLocalFileURL(const std::string& path) {
    std::weak_ptr<DVAsset> weak = weak_from_this();
    const uint64_t generation = generation_;
    fnd::globalQueue(fnd::QueuePriority::Default).async([weak, path, generation] {
        // Whatever file it is, its bytes came from a peer: the network's bound holds.
        auto bytes = std::make_shared<std::vector<uint8_t>>(
            gfx::readImageFile(path, gfx::DecodeLimits::network()).value_or(std::vector<uint8_t>{}));
        // An empty or unreadable file, or bytes over the decode limits, give no image; the load
        // then ends with content unchanged.
        gfx::ImagePtr image = bytes->empty() ? nullptr : gfx::decodeImage(*bytes, 1, gfx::DecodeLimits::network());
        // The bytes travel in a shared_ptr so the posted closure can be copied, then are moved out
        // once on the main thread.
        fnd::RunLoop::main().post([weak, generation, image, bytes] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            if (image) self->takeImage(image, std::move(*bytes), true);
            self->assetLoadingComplete();
        });
    });
}

void DVAsset::_performLoadUnderlyingAssetAndNotifyWithAssetsLibraryURL(const std::string& url) {
    // The library's items answer to "assets-library://asset/asset.ext?id=<local identifier>".
    std::weak_ptr<DVAsset> weak = weak_from_this();
    const uint64_t generation = generation_;
    fnd::globalQueue(fnd::QueuePriority::Default).async([weak, url, generation] {
        const net::UrlParts parts = net::parseUrl(url);
        std::string id;
        // The query must begin with "id="; the rest is percent-decoded, so "id=ABC%2F1" looks up
        // "ABC/1". Any other query gives no item and an empty result.
        if (parts.hasQuery && parts.query.rfind("id=", 0) == 0) id = percentDecoded(parts.query.substr(3));
        auto item = id.empty() ? nullptr : KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(id);
        gfx::ImagePtr image;
        bool video = item && item->mediaType() == KLPhotoAssetMediaType::Video;
        if (item && !video) image = gfx::Image::fromFile(item->sourcePath());
        fnd::RunLoop::main().post([weak, generation, url, video, image] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->underlying_ = DVUnderlyingAsset{};
            if (video) {
                // A library video keeps the assets-library URL itself as its video URL.
                self->underlying_.videoURL = url;
            } else if (image) {
                self->underlying_.image = image;
                // A library picture is the original, so originImage_ is set along with the
                // content.
                self->originImage_ = image;
                if (self->originResolution_ == gfx::Size{}) self->originResolution_ = pixelSize(image);
            }
            self->assetLoadingComplete();
        });
    });
}

void DVAsset::_performLoadUnderlyingVideoAndNotifyWithAsset(const KLPhotoAssetPtr& asset) {
    const int32_t id = nextRequestID();
    // Storing the ID lets cancelVideoRequest or a newer request make this answer stale.
    assetVideoRequestID_ = id;
    std::weak_ptr<DVAsset> weak = weak_from_this();
    const uint64_t generation = generation_;
    // The library keeps the video as a file of its own: its URL is the answer.
    const DVAsset* identity = this;
    fnd::globalQueue(fnd::QueuePriority::Default).async([weak, identity, asset, id, generation] {
        const bool readable = KLFileManagerHelper::existsItemAtPath(asset->sourcePath());
        // Posted from the background queue once the file check is done; observers handle the
        // thread change.
        postProgressOf(identity, weak, 1.0);
        fnd::RunLoop::main().post([weak, asset, id, generation, readable] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation || self->assetVideoRequestID_ != id) return;
            self->assetVideoRequestID_ = 0;
            self->underlying_ = DVUnderlyingAsset{};
            // A missing source file leaves underlying_ empty, but the load still ends.
            if (readable) self->underlying_.videoURL = fileURL(asset->sourcePath());
            self->assetLoadingComplete();
        });
    });
}

void DVAsset::_performLoadUnderlyingImageAndNotifyWithAssetTargetSize(const KLPhotoAssetPtr& asset, gfx::Size) {
    const int32_t id = nextRequestID();
    assetRequestID_ = id;
    std::weak_ptr<DVAsset> weak = weak_from_this();
    const uint64_t generation = generation_;
    // Every outcome funnels through deliver, which moves to the main thread and drops answers
    // whose generation or request ID no longer matches.
    auto deliver = [weak, id, generation](gfx::ImagePtr image, std::shared_ptr<std::vector<uint8_t>> bytes) {
        fnd::RunLoop::main().post([weak, id, generation, image, bytes] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation || self->assetRequestID_ != id) return;
            self->assetRequestID_ = 0;
            if (image) self->takeImage(image, std::move(*bytes), true);
            self->assetLoadingComplete();
        });
    };
    KLPhotoPickerHelper::getImageDataWithModelStartRequestIcloudProgressHandlerCompletionFailed(
        KLPhotoItem::photoModelWithPHAsset(asset), true,
        [weak, identity = static_cast<const DVAsset*>(this)](double progress, bool*) {
            postProgressOf(identity, weak, progress);
        },
        [deliver](const std::vector<uint8_t>& data, const fnd::Json&) {
            auto bytes = std::make_shared<std::vector<uint8_t>>(data);
            deliver(gfx::Image::decode(*bytes), bytes);
        },
        [deliver](const fnd::Json&) { deliver(nullptr, std::make_shared<std::vector<uint8_t>>()); });
}

void DVAsset::assetLoadingComplete() {
    // One end per load: a second source answering for the same load says nothing new.
    if (!loadingInProgress_) return;
    // Clearing before the post means a second completion for the same load returns above and posts
    // nothing.
    loadingInProgress_ = false;
    std::weak_ptr<DVAsset> weak = weak_from_this();
    // The notification comes on a later main-loop turn; an asset released before then posts
    // nothing.
    fnd::RunLoop::main().post([weak] {
        if (auto self = weak.lock()) self->postCompleteNotification();
    });
}

void DVAsset::postCompleteNotification() {
    fnd::NotificationCenter::defaultCenter().post(DVAssetLoadingDidEndNotification, shared_from_this());
}

void DVAsset::cancelAnyLoading() {
    // Every pending callback compares its captured generation with this one and does nothing once
    // they differ.
    ++generation_;
    if (imageDownloadOperation_) {
        ui::ImageDownloader::shared().cancel(imageDownloadOperation_);
        imageDownloadOperation_ = 0;
        loadingInProgress_ = false;
    }
    if (videoDownloadTask_) {
        auto task = std::move(videoDownloadTask_);
        task->stop();
        loadingInProgress_ = false;
    }
    // exchange clears the member before finish runs, so a reader woken by finish sees no download.
    if (videoDownloadSource_) std::exchange(videoDownloadSource_, nullptr)->finish(false, "cancelled");
    cancelImageRequest();
    cancelVideoRequest();
    // Whatever else was loading (the cache questions, a file being read) is dropped too, so
    // a new load may start.
    loadingInProgress_ = false;
}

void DVAsset::cancelImageRequest() {
    // Clearing the ID makes the pending deliver callback's ID check fail, so its image is dropped.
    if (assetRequestID_ != 0) assetRequestID_ = 0;
}

void DVAsset::cancelVideoRequest() {
    if (assetVideoRequestID_ != 0) assetVideoRequestID_ = 0;
}

void DVAsset::unloadUnderlyingAsset() {
    // No generation bump: a load still running is not cancelled and can still fill underlying_
    // when it ends.
    loadingInProgress_ = false;
    underlying_ = DVUnderlyingAsset{};
}

bool DVAsset::unloadReloadableImage() {
    // A load still running ends first: what it brings is let go afterwards, if still far.
    if (type_ == DVAssetTypeVideo || underlying_.videoURL || underlying_.urlAsset || loadingInProgress_) return false;
    // Pictures loaded from an address were stored in the image cache as they came.
    const bool reloadable = asset_ || (assetURL_ && !assetURL_->empty()) || localFileExists();
    if (!reloadable) return false;
    // Nothing is loaded, so nothing is let go and false is returned.
    if (!underlying_.image && !originImage_ && !compressedImage_ && imageData_.empty()) return false;
    underlying_ = DVUnderlyingAsset{};
    originImage_.reset();
    compressedImage_.reset();
    // Swapping with an empty vector frees the buffer's capacity as well as its contents.
    std::vector<uint8_t>().swap(imageData_);
    if (resolutionFromThumbnail_) originResolution_ = gfx::Size{};
    resolutionFromThumbnail_ = false;
    return true;
}

void DVAsset::getVideoURL(std::function<void(std::optional<std::string>)> block) {
    if (!block) return;
    if (type_ == DVAssetTypeVideo) {
        // A video asset answers at once: the local file when present, else assetURL_, which may be
        // empty.
        if (localFileExists()) block(fileURL(*localFilePath()));
        else block(assetURL_);
        return;
    }
    if (asset_ && asset_->mediaType() == KLPhotoAssetMediaType::Video) {
        // Makes an earlier pending answer of this function stale through its ID.
        cancelVideoRequest();
        const int32_t id = nextRequestID();
        assetVideoRequestID_ = id;
        std::weak_ptr<DVAsset> weak = weak_from_this();
        auto item = asset_;
        // The answer comes on a later main-loop turn and is dropped if the ID changed in between;
        // assets that are neither videos nor library videos never call the block.
        fnd::RunLoop::main().post([weak, id, item, block] {
            auto self = weak.lock();
            if (!self || self->assetVideoRequestID_ != id) return;
            self->assetVideoRequestID_ = 0;
            block(KLFileManagerHelper::existsItemAtPath(item->sourcePath()) ? std::optional(fileURL(item->sourcePath()))
                                                                            : std::nullopt);
        });
    }
}
