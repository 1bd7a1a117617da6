// The input bar layer's media side: the pages behind the more-menu's items, what their
// results become as outgoing records, the recording hand-off and the recent-photo
// suggestion.
#include <filesystem>
#include <random>
#include <system_error>

#include "DVCaptureMediaItem.h"
#include "DVMT_InputBarController.h"
#include "DVMessageUtility.h"
#include "DVShortVideoController.h"
#include "KLLocalizedString.h"
#include "KLLocationSearchController.h"
#include "KLMessageItem.h"
#include "KLNavigationController.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/Queue.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLFilePickerController.h"
#include "kits/KLImageHelper.h"
#include "kits/KLPhotoKit.h"
#include "kits/KLPhotoPickerManager.h"
#include "kits/KLPhotoPickerPicListVC.h"
#include "kits/KLPhotoPickerPreviewVC.h"
#include "kits/UIImage+KLBaseKit.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/View+KLProgressHUD.h"

namespace {

// Truncates toward zero, so an image 1079.6 points wide is recorded as 1079; every width and
// height passed to the message factories goes through it.
int32_t truncated(double v) { return static_cast<int32_t>(v); }

// Gives the location content its coordinates as text rather than as JSON numbers.
std::string decimalText(double v) {
    // The default decimal text of a number: as short as it reads back the same.
    return fnd::Json(v).dump();
}

}  // namespace

// The returned reference lets callers replace the number source. By default, each call draws from
// a Mersenne Twister engine that is seeded once from random_device on first use.
std::function<uint32_t()>& DVMT_InputBarController::captureRandomHook() {
    static std::function<uint32_t()> hook = [] {
        static std::mt19937 engine{std::random_device{}()};
        return static_cast<uint32_t>(engine());
    };
    return hook;
}

// The random value only picks one digit, 0 to 8. For example, 20 gives 20 % 9 = 2, so the base is
// "IMG_0002.JPG". sendMessage passes this base to createHashName to make the stored file's name.
std::string DVMT_InputBarController::captureBaseName(uint32_t random) {
    return "IMG_000" + std::to_string(random % 9) + ".JPG";
}

// ---- The four pages.

void DVMT_InputBarController::didClickMoreTypePhoto() {
    // Configures the mixed photo and video picker: at most 22 items, of which at most 9 are
    // videos, with videos limited to a duration of 2 to 7200. Photos can be edited and videos
    // cannot. Its results come back through
    // photoPickerFinishSelectPhotosWithoutOperationIsOriginal and photoPickerFinishEditPhoto.
    KLPhotoPickerConfig config;
    config.setType(2);
    config.setMaxNum(22);
    config.setVideoMaxNum(9);
    config.setVideoMinDuration(2);
    config.setVideoMaxDuration(7200);
    config.setPhotoCanEdit(true);
    config.setVideoCanEdit(false);
    config.setIsSendWithoutOperation(true);
    config.setClarityScale(1.5);
    config.setBadgeNumColor(gfx::Color::white());
    config.setBadgeNumDisableColor(UIColor::textDarkGrayColor());
    // The picker holds this controller only through a weak_ptr, so an open picker does not keep
    // the controller alive.
    auto self = std::static_pointer_cast<DVMT_InputBarController>(shared_from_this());
    auto list = std::make_shared<KLPhotoPickerPicListVC>(config, std::weak_ptr<KLPhotoPickerPicListVCDelegate>(self));
    present(std::make_shared<KLNavigationController>(list), true);
}

void DVMT_InputBarController::didClickMoreTypeFile() {
    // The file picker allows up to 10 files per choice, with button colours taken from the theme.
    KLFilePickerConfig config;
    config.setMaxCount(10);
    config.setBtnNormalColor(UIColor::buttonNormalBackgroundColor());
    config.setBtnHighColor(UIColor::buttonHighlightedBackgroundColor());
    config.setBtnDisableColor(UIColor::buttonDisableBackgroundColor());
    config.setDisplayTintColor(UIColor::buttonNormalBackgroundColor());
    // The controller serves as the picker's delegate and as its data source, both held weakly. The
    // listing comes from dataListWithFilePickerCtl, and the chosen files come back to
    // filePickerDidChooseList.
    auto self = std::static_pointer_cast<DVMT_InputBarController>(shared_from_this());
    auto picker = std::make_shared<KLFilePickerController>(config);
    picker->setDelegate(std::weak_ptr<KLFilePickerControllerDelegate>(self));
    picker->setDataSource(std::weak_ptr<KLFilePickerControllerDataSource>(self));
    present(std::make_shared<KLNavigationController>(picker), true);
}

void DVMT_InputBarController::didClickMoreTypeShortVideo() {
    auto camera = std::make_shared<DVShortVideoController>();
    std::weak_ptr<DVMT_InputBarController> weak = std::static_pointer_cast<DVMT_InputBarController>(shared_from_this());
    // The camera's handlers capture only a weak_ptr. A capture is routed to sendMessage, and once
    // the camera has disappeared the chat delegate scrolls to the bottom.
    camera->sendHandler = [weak](const std::shared_ptr<DVCaptureMediaItem>& item) {
        if (auto self = weak.lock()) self->sendMessage(item);
    };
    camera->didDisappear = [weak] {
        if (auto self = weak.lock())
            if (auto d = self->mt_InputBarControllerDelegate()) d->scrollToBottomAnimated(true);
    };
    present(camera, true);
}

// Unlike the other three pages, the location search is pushed rather than presented. Without a
// navigation controller, nothing is shown. A chosen point goes to sendLocation.
void DVMT_InputBarController::didClickMoreTypeLocation() {
    auto page = std::make_shared<KLLocationSearchController>();
    std::weak_ptr<DVMT_InputBarController> weak = std::static_pointer_cast<DVMT_InputBarController>(shared_from_this());
    page->chooseMapPointBlock = [weak](const std::string& name, const std::string& address, double latitude,
                                       double longitude) {
        if (auto self = weak.lock()) self->sendLocation(name, address, latitude, longitude);
    };
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// ---- Picker results.

bool DVMT_InputBarController::photoPickerFinishSelectPhotosWithoutOperationIsOriginal(
    const std::vector<std::shared_ptr<KLPhotoItem>>& photos, bool isOriginal) {
    // Every picked item is sent as an image-class record, and the type of each one is settled per
    // item below.
    didSendPhotoListMessageTypeIsOriginal(photos, KLMessageTypeImage, isOriginal);
    return true;
}

bool DVMT_InputBarController::photoPickerFinishEditPhoto(const std::shared_ptr<KLPhotoItem>& photo) {
    didSendEditPhotoMessageType(photo, KLMessageTypeImage);
    return true;
}

void DVMT_InputBarController::didSendPhotoListMessageTypeIsOriginal(const std::vector<std::shared_ptr<KLPhotoItem>>& photos,
                                                                    uint64_t messageType, bool isOriginal) {
    // Null items are skipped. A video becomes a short video unless the caller asked for file
    // records. A still image larger than kMaxImageBytes becomes a file record instead of an image.
    // The factory creates a record for each item whether or not a delegate is set.
    for (const auto& item : photos) {
        if (!item) continue;
        KLMessageType type;
        if (item->type() == KLPhotoItem::kTypeVideo) {
            type = messageType == KLMessageTypeFile ? KLMessageTypeFile : KLMessageTypeShortVideo;
        } else {
            type = static_cast<int64_t>(item->filesize()) > kMaxImageBytes ? KLMessageTypeFile : KLMessageTypeImage;
        }
        auto message = KLMessageItem::
            factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
                type, chatUser, std::nullopt, item->filename(), item->filepath(), static_cast<int64_t>(item->filesize()),
                truncated(item->imageSize().width), truncated(item->imageSize().height), item->localIdentifier(),
                isOriginal, std::nullopt);
        if (auto d = mt_InputBarControllerDelegate()) d->sendMessageChatType(message, chatType());
    }
}

// The type argument is ignored: an edited photo is always sent as a plain image, using the edited
// name, path, size and dimensions, with no library identifier and not as an original.
void DVMT_InputBarController::didSendEditPhotoMessageType(const std::shared_ptr<KLPhotoItem>& photo, uint64_t) {
    if (!photo) return;
    auto message = KLMessageItem::
        factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
            KLMessageTypeImage, chatUser, std::nullopt, photo->editName(), photo->editPath(),
            static_cast<int64_t>(photo->editSize()), truncated(photo->editWidth()), truncated(photo->editHeight()),
            std::nullopt, false, std::nullopt);
    if (auto d = mt_InputBarControllerDelegate()) d->sendMessageChatType(message, chatType());
}

// Builds the picker's listing from the current user's file directory, with one entry per
// subfolder: the first entry that the folder's directory iteration yields, in the unspecified
// order std::filesystem gives. For example, root/a holding x.pdf lists x.pdf with the path
// root/a/x.pdf.
std::vector<std::shared_ptr<KLFilePickerDataItem>> DVMT_InputBarController::dataListWithFilePickerCtl(
    KLFilePickerController&) {
    namespace fs = std::filesystem;
    std::vector<std::shared_ptr<KLFilePickerDataItem>> out;
    const std::string root = KLFileManagerHelper::fileDirectoryPathOfCurrentUser();
    std::error_code ec;
    // An empty root path, or a root that is missing or not a directory, gives an empty list.
    if (root.empty() || !fs::is_directory(root, ec)) return out;
    // The error_code overloads turn a read failure into the end of the listing instead of an
    // exception.
    for (fs::directory_iterator dir(root, ec), end; !ec && dir != end; dir.increment(ec)) {
        const std::string folder = root + "/" + dir->path().filename().string();
        std::error_code inner;
        if (!fs::is_directory(folder, inner)) continue;
        fs::directory_iterator files(folder, inner);
        // An unreadable folder, or one equal to the end iterator (an empty folder), contributes no
        // entry.
        if (inner || files == fs::directory_iterator()) continue;
        const std::string name = files->path().filename().string();
        auto item = std::make_shared<KLFilePickerDataItem>();
        item->setFileName(name);
        item->setFilePath(folder + "/" + name);
        const auto size = fs::file_size(folder + "/" + name, inner);
        // A size that cannot be read, for example because the first entry is itself a folder, is
        // listed as 0.
        item->setFilesize(inner ? 0 : static_cast<int64_t>(size));
        out.push_back(std::move(item));
    }
    return out;
}

void DVMT_InputBarController::filePickerDidChooseList(KLFilePickerController&,
                                                      const std::vector<std::shared_ptr<KLFilePickerDataItem>>& list) {
    // Each chosen file becomes a file record that is handed to the delegate in list order. Null
    // entries are skipped.
    for (const auto& file : list) {
        if (!file) continue;
        auto message = KLMessageItem::factoryFileMessageContactItem(file, chatUser);
        if (auto d = mt_InputBarControllerDelegate()) d->sendMessageChatType(message, chatType());
    }
}

void DVMT_InputBarController::sendMessage(const std::shared_ptr<DVCaptureMediaItem>& item) {
    if (!item) return;
    std::shared_ptr<KLMessageItem> message;
    // Any capture that is not a photo is sent as a short video. Its name is the text after the
    // last '/', or the whole path when there is no slash, so "/a/b/clip.mp4" gives "clip.mp4". A
    // missing path becomes an empty name and an empty path.
    if (item->type != DVCaptureMediaItemTypePhoto) {
        const std::string path = item->filePath.value_or("");
        const size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        message = KLMessageItem::
            factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
                KLMessageTypeShortVideo, chatUser, std::nullopt, name, path, static_cast<int64_t>(item->fileSize),
                truncated(item->resolution.width), truncated(item->resolution.height), std::nullopt, false,
                std::nullopt);
    } else {
        // A photo capture without an image sends nothing.
        if (!item->captureImage) return;
        // The recorded dimensions are those of the image as captured, taken before
        // kl_fixOrientation. When that step returns null, the captured image itself is encoded.
        const gfx::Size captured = item->captureImage->size();
        auto upright = kl_fixOrientation(item->captureImage);
        if (!upright) upright = item->captureImage;
        // The full picture is JPEG data at quality 0.8, and its byte count becomes the record's
        // file size. The small copy is compressed to a limit of 150.
        const std::vector<uint8_t> jpeg = upright->jpegData(0.8);
        const std::vector<uint8_t> small = KLImageHelper::kl_compressImageLengthLimit(upright, 150);
        const std::string base = captureBaseName(captureRandomHook()());
        const std::string name = DVMessageUtility::createHashName(base);
        auto path = jpeg.empty() ? std::nullopt : DVMessageUtility::saveImageDataName(jpeg, name);
        if (!path) {
            // Sending a record whose file is missing would fail later with nothing to resend.
            ui::kl_showErrorDuration(view(), KLLocalizedString("图片保存失败"), 1.2);
            return;
        }
        // A small copy that is empty, or one that fails to save, does not stop the send; only the
        // full picture's file is required.
        if (!small.empty()) DVMessageUtility::saveSmallImageDataName(small, name);
        message = KLMessageItem::
            factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
                KLMessageTypeImage, chatUser, std::nullopt, name, *path, static_cast<int64_t>(jpeg.size()),
                truncated(captured.width), truncated(captured.height), std::nullopt, false, std::nullopt);
    }
    if (auto d = mt_InputBarControllerDelegate()) d->sendMessageChatType(message, chatType());
}

void DVMT_InputBarController::sendLocation(const std::string& name, const std::string& address, double latitude,
                                           double longitude) {
    // The place name is stored under "content" and the address under "filename", with the
    // coordinates as decimal text. The factory also receives the raw doubles.
    const fnd::Json content = {{"content", name},
                               {"filename", address},
                               {"longitude", decimalText(longitude)},
                               {"latitude", decimalText(latitude)}};
    auto message = KLMessageItem::factoryAndInsertMapMessageWithContactItemNameAddressLongitudeLatitudeContentParamer(
        chatUser, name, address, longitude, latitude, content);
    if (auto d = mt_InputBarControllerDelegate()) d->sendMessageChatType(message, chatType());
}

// ---- Recordings.

bool DVMT_InputBarController::didEndRecordingVoice(const std::shared_ptr<KLMessageItem>& message) {
    // The recorder has already built the voice record, so finishing only passes it on to be sent.
    if (auto d = mt_InputBarControllerDelegate()) d->sendMessageChatType(message, chatType());
    return true;
}

bool DVMT_InputBarController::didCancelRecordingVoice(const std::shared_ptr<KLMessageItem>& message) {
    // The cancelled recording's row is removed through the delegate first.
    if (auto d = mt_InputBarControllerDelegate()) d->deleteOneMessage(message);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The scroll runs 0.1 s later, against the row count the table has at that moment: with 12
    // rows it goes to row 11 without animation. It does nothing when the controller is gone or the
    // table has no sections or rows.
    fnd::after(0.1, [this, weak] {
        if (!weak.lock()) return;
        auto table = messageTableView();
        if (!table || table->numberOfSections() == 0) return;
        const int64_t rows = table->numberOfRowsInSection(0);
        if (rows > 0) table->scrollToRow({0, rows - 1}, ui::TableViewScrollPosition::Bottom, false);
    });
    return true;
}

// ---- The recent-photo suggestion.

void DVMT_InputBarController::readPhotoFromSystemPhotoGroupWithHidden(bool hide) {
    // The flag is stored first, so that an image arriving later for an earlier request still
    // respects the latest hide.
    assetShouldDisplay = !hide;
    auto suggestion = sendImageForecastBackground();
    if (suggestion) suggestion->setHidden(false);
    // Hiding leaves the view unhidden and fades it out through alpha 0, then relays out the chat.
    if (hide) {
        if (suggestion) suggestion->setAlpha(0);
        layoutChatViews();
        return;
    }
    // Only the newest image in the library is offered.
    auto newest = KLPhotoLibrary::shared().fetchAssetsWithMediaTypeNewestFirst(KLPhotoAssetMediaType::Image);
    if (newest.empty()) return;
    const auto& asset = newest.front();
    // An asset aged exactly kForecastMaxAge or more is not offered.
    if (!(fnd::Clock::now() - asset->creationDate() < kForecastMaxAge)) return;
    // The asset is kept before its image arrives, because didClickImageForecastBtn works from
    // topAsset.
    topAsset = asset;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    KLPhotoLibrary::requestImageForAssetTargetSizeAspectFit(asset, {kForecastSide, kForecastSide},
                                                            [this, weak](gfx::ImagePtr image) {
        // The image is shown only if the controller still exists, an image came back, and no hide
        // arrived in the meantime.
        if (!weak.lock() || !image || !assetShouldDisplay) return;
        if (auto b = sendImageForecastBackground()) b->setAlpha(1);
        if (auto v = sendImageForecastImageView()) v->setImage(image);
        layoutChatViews();
    });
}

bool DVMT_InputBarController::didClickImageForecastBtn() {
    // With no suggested asset, the tap is answered without opening anything.
    if (!topAsset) return true;
    auto item = KLPhotoItem::photoModelWithPHAsset(topAsset);
    KLPhotoPickerConfig config;
    config.setType(0);
    config.setClarityScale(1.5);
    config.setBadgeNumColor(gfx::Color::white());
    config.setBadgeNumDisableColor(UIColor::textDarkGrayColor());
    // A fresh manager, holding only the suggested photo as its selection, backs a one-item preview
    // at index 0.
    auto manager = std::make_shared<KLPhotoPickerManager>(config);
    manager->clearSelectedData();
    manager->selectedListAddPhotoModel(item);
    auto preview = std::make_shared<KLPhotoPickerPreviewVC>();
    preview->setModelArray({item});
    preview->setManager(manager);
    preview->setCurrentIndex(0);
    preview->setIsTopPhotoPreview(true);
    std::weak_ptr<DVMT_InputBarController> weak = std::static_pointer_cast<DVMT_InputBarController>(shared_from_this());
    // The preview's results go through the same handlers as the picker's: a plain send is never
    // marked original, and an edited photo goes to the edit path.
    preview->setSendBlock([weak](const std::vector<std::shared_ptr<KLPhotoItem>>& items) {
        if (auto self = weak.lock()) self->photoPickerFinishSelectPhotosWithoutOperationIsOriginal(items, false);
    });
    preview->setSendEditBlock([weak](const std::shared_ptr<KLPhotoItem>& edited) {
        if (auto self = weak.lock()) self->photoPickerFinishEditPhoto(edited);
    });
    if (auto nav = navigationController()) nav->pushViewController(preview, true);
    // The suggestion is hidden once the preview has been pushed.
    hideSendImageForecastBackground();
    return true;
}

void DVMT_InputBarController::hiddenForecastBackgroud() {
    auto b = sendImageForecastBackground();
    if (!b) return;
    // The fade lasts 0.3 s, but the chat is laid out at once rather than when the fade ends.
    ui::animate(0.3, [b] { b->setAlpha(0); });
    layoutChatViews();
}
