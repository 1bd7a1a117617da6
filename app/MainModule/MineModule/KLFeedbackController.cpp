/*
 * Runs the feedback page: a three-row table (reason chips, text input, picture grid) above a
 * submit button whose frame follows the keyboard. Cell callbacks write the chosen reason, the text
 * and the picture list back into the controller, and each reason or text change re-checks whether
 * the button is enabled. Pictures come from the camera or the photo picker through appendPicture,
 * which keeps the add tile last while fewer than ten pictures are held. Submitting runs
 * reqForUploadFiles once per file, one upload per round, then reqForChargeback, with submitting_
 * set for the whole run.
 */
#include "KLFeedbackController.h"

#include <algorithm>

#include "KLChargebackImageCell.h"
#include "KLChargebackInputCell.h"
#include "KLChargebackReasonTypeCell.h"
#include "KLLocalizedString.h"
#include "KLPageContentTop.h"
#include "KLPageFileUpload.h"
#include "KLPagePhotoPicker.h"
#include "KLPageRegistry.h"
#include "KLRequestDeadline.h"
#include "KLScreenMetrics.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"
#include "kits/KLPhotoKit.h"
#include "kits/KLPhotoPreviewChooseController.h"
#include "kits/UIImage+KLBaseKit.h"
#include "ui/Alert.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"

namespace {

// The interface name passed to KLRequestDeadline for the final send; the three ids below tie each
// row to the cell class registered under that id in commonInit.
constexpr const char* kAddFeedbackInterface = "user.user.addFeedback";
constexpr const char* kReasonCellId = "KLChargebackReasonTypeCell";
constexpr const char* kInputCellId = "KLChargebackInputCell";
constexpr const char* kImageCellId = "KLChargebackImageCell";
// How long the error or success message stays up; after a success the page pops only once this
// message ends.
constexpr double kMessageSeconds = 1.2;

// The reason and picture row heights are computed from the main screen's width, not from the
// table's own width.
double screenWidth() { return ui::Screen::main().bounds().width(); }

}  // namespace

void KLFeedbackController::registerPage() {
    KLPageRegistry::registerPlain<KLFeedbackController>("KLFeedbackController");
}

// Callbacks capture this weak pointer and lock it, so a callback that arrives after the page is
// gone does nothing.
std::weak_ptr<KLFeedbackController> KLFeedbackController::weakSelf() { return sharedAs<KLFeedbackController>(); }

void KLFeedbackController::viewDidLoad() {
    setTitle(KLLocalizedString("意见反馈"));
    view()->setBackgroundColor(gfx::Color::white());
    // Each key is the value later sent as "type"; the order here is the order kept in reasonList_
    // and handed to the reason cell.
    const std::pair<const char*, const char*> reasons[] = {
        {"1", "程序BUG"}, {"2", "功能建议"}, {"3", "内容建议"}, {"4", "广告问题"}, {"0", "其它"}};
    for (const auto& [key, title] : reasons)
        reasonList_.push_back(KLChargebackReasonItem::factoryItemWithKeyTitle(key, KLLocalizedString(title)));
    commonInit();
    // The tracker is installed here and again by viewDidAppear after a disappear removed it;
    // addKeyboardCtl_ keeps the first appear from adding a second one.
    addKeyboardCtl();
}

void KLFeedbackController::commonInit() {
    applyBtn_ = std::make_shared<KLGradientButton>();
    applyBtn_->setTitle(KLLocalizedString("提交"));
    applyBtn_->setMCornerRadius(22);
    // Stays disabled until configApplyBtnStatus finds both a selected reason and non-empty text.
    applyBtn_->setEnabled(false);
    auto weak = weakSelf();
    applyBtn_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->didClickApplyBtn();
    }, ui::TouchUpInside);
    view()->addSubview(applyBtn_);

    tableView_ = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setAllowsSelection(false);
    tableView_->setTableFooterView(std::make_shared<ui::View>());
    tableView_->setEstimatedRowHeight(100);
    tableView_->registerCellClass<KLChargebackReasonTypeCell>(kReasonCellId);
    tableView_->registerCellClass<KLChargebackInputCell>(kInputCellId);
    tableView_->registerCellClass<KLChargebackImageCell>(kImageCellId);
    view()->addSubview(tableView_);

    // The add tile is an image item flagged isDefalut. It starts as the only entry, so the picture
    // row first shows just the tile, and because it is the same object throughout, std::erase can
    // find it by pointer.
    defalutItem_ = std::make_shared<KLChargebackImageItem>();
    defalutItem_->isDefalut = true;
    imageList_.push_back(defalutItem_);
    // Set only after the list holds the add tile, so the first load already draws it.
    tableView_->setDataSource(sharedAs<KLFeedbackController>());
    tableView_->setDelegate(sharedAs<KLFeedbackController>());
}

void KLFeedbackController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    // Before any keyboard report, the button sits 44 above the bottom on devices with a bottom
    // safe area and 10 above it otherwise. For a view 800 high with that area, buttonY = 800 - 44
    // - 44 = 712; with a 300-high keyboard, buttonBottom_ is 310 and buttonY = 446.
    const double bottom = buttonBottom_.value_or(KLHasBottomSafeArea() ? 44 : 10);
    const double buttonY = b.height() - bottom - 44;
    applyBtn_->setFrame({buttonSide_, buttonY, std::max(0.0, b.width() - 2 * buttonSide_), 44});
    const double top = KLPageContentTop(*this);
    // The table fills the space from the content top down to the button, clamped to zero height if
    // the button rises above that top.
    tableView_->setFrame({0, top, b.width(), std::max(0.0, buttonY - top)});
}

// ---- keyboard

void KLFeedbackController::addKeyboardCtl() {
    auto weak = weakSelf();
    tracker_ = std::make_unique<ui::KeyboardTracker>(view(), [weak](gfx::Rect frame, bool, bool closing) {
        if (auto self = weak.lock()) self->keyboardChanged(frame, closing);
    });
    addKeyboardCtl_ = true;
}

void KLFeedbackController::keyboardChanged(gfx::Rect frame, bool closing) {
    buttonSide_ = 35;
    // Closing the keyboard restores the resting offsets; otherwise the button floats 10 above the
    // keyboard. Layout runs at once so the button moves together with the keyboard.
    buttonBottom_ = closing ? (KLHasBottomSafeArea() ? 44.0 : 10.0) : frame.height() + 10;
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void KLFeedbackController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (!addKeyboardCtl_) addKeyboardCtl();
}

void KLFeedbackController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

void KLFeedbackController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // The tracker is dropped while the page is hidden, for example under the preview or the
    // picker, and viewDidAppear rebuilds it.
    if (addKeyboardCtl_) {
        tracker_.reset();
        addKeyboardCtl_ = false;
    }
}

// Dragging the table dismisses the keyboard.
void KLFeedbackController::scrollViewWillBeginDragging(ui::ScrollView&) { view()->endEditing(true); }

// ---- table

int64_t KLFeedbackController::numberOfRows(ui::TableView&, int64_t) { return 3; }

std::shared_ptr<ui::TableViewCell> KLFeedbackController::cellForRow(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) {
    auto weak = weakSelf();
    // Row 0 is the reason cell, row 1 the text input, and every other row the picture grid.
    if (indexPath.row == 0) {
        auto cell = std::static_pointer_cast<KLChargebackReasonTypeCell>(
            tableView.dequeueReusableCell(kReasonCellId, indexPath));
        // A reused cell keeps its title, so the title is set only when it is still empty.
        if (cell->titleLabel()->text().empty()) cell->configTitle(KLLocalizedString("反馈类型"));
        // Runs before the tapped reason becomes current: when a different reason is tapped, it
        // clears isSelected on the old one so that one no longer counts as chosen.
        cell->didPreClickReasonCellBlock = [weak](const std::shared_ptr<KLChargebackReasonItem>& item) {
            auto self = weak.lock();
            if (self && self->selectReason_ && self->selectReason_ != item) self->selectReason_->isSelected = false;
        };
        cell->didClickReasonCellBlock = [weak](const std::shared_ptr<KLChargebackReasonItem>& item) {
            auto self = weak.lock();
            if (!self) return;
            self->selectReason_ = item;
            // The button checks isSelected, not just that a reason was stored, so a stored reason
            // that ends up unselected keeps the button off.
            self->configApplyBtnStatus();
        };
        cell->configReasonCell(reasonList_);
        return cell;
    }
    if (indexPath.row == 1) {
        auto cell = std::static_pointer_cast<KLChargebackInputCell>(tableView.dequeueReusableCell(kInputCellId, indexPath));
        cell->didInputCellTextChangedBlock = [weak](const std::string& text) {
            auto self = weak.lock();
            if (!self) return;
            // Each text change reported by the cell replaces content_; an empty text disables the
            // button again.
            self->content_ = text;
            self->configApplyBtnStatus();
        };
        return cell;
    }
    auto cell = std::static_pointer_cast<KLChargebackImageCell>(tableView.dequeueReusableCell(kImageCellId, indexPath));
    cell->didClickImageItemCellBlock = [weak](const std::shared_ptr<KLChargebackImageItem>& item) {
        auto self = weak.lock();
        if (!self || !item) return;
        // The add tile opens the camera or album sheet; a picture opens the preview, where that
        // picture can be deleted.
        if (item->isDefalut)
            self->presentSheetView();
        else
            self->presentPreviewChooseCtl(item);
    };
    cell->configImageCell(imageList_);
    return cell;
}

std::optional<double> KLFeedbackController::heightForRow(ui::TableView&, const ui::IndexPath& indexPath) {
    switch (indexPath.row) {
        // Heights grow with the number of chips or tiles; the picture count used here includes the
        // add tile whenever it is shown.
        case 0: return KLChargebackReasonTypeCell::rowHeightForCount(reasonList_.size(), screenWidth());
        case 1: return KLChargebackInputCell::kRowHeight;
        default: return KLChargebackImageCell::rowHeightForCount(imageList_.size(), screenWidth());
    }
}

void KLFeedbackController::configApplyBtnStatus() {
    const bool ready = content_ && !content_->empty() && selectReason_ && selectReason_->isSelected;
    applyBtn_->setEnabled(ready);
}

// ---- pictures

size_t KLFeedbackController::pictureCount() const {
    return static_cast<size_t>(std::count_if(imageList_.begin(), imageList_.end(),
                                             [](const auto& i) { return !i->isDefalut; }));
}

void KLFeedbackController::placeAddItemLast() {
    // Removing the tile and re-appending it keeps it at the end. With 9 pictures the list becomes
    // 10 items with the tile last; with 10 pictures the tile is left out, so nothing more can be
    // added from the grid.
    std::erase(imageList_, defalutItem_);
    if (imageList_.size() < kMaxPictures) imageList_.push_back(defalutItem_);
}

void KLFeedbackController::appendPicture(const std::string& filename, const std::string& filepath, gfx::Size size) {
    // Camera and picker results beyond the tenth picture are dropped here.
    if (pictureCount() >= kMaxPictures) return;
    auto item = std::make_shared<KLChargebackImageItem>();
    item->filename = filename;
    item->filepath = filepath;
    item->imageSize = size;
    // The tile is taken out before the push so the new picture lands ahead of it; placeAddItemLast
    // then puts the tile back if there is room.
    std::erase(imageList_, defalutItem_);
    imageList_.push_back(item);
    placeAddItemLast();
}

void KLFeedbackController::presentSheetView() {
    auto sheet = ui::AlertController::create("", "", ui::AlertStyle::ActionSheet);
    sheet->setAutomaticallySetsModalPresentationStyle(false);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    auto weak = weakSelf();
    sheet->addAction(ui::AlertAction::create(KLLocalizedString("拍摄"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
        if (auto self = weak.lock()) self->showCameraCtl();
    }));
    sheet->addAction(ui::AlertAction::create(KLLocalizedString("从手机相册选择"), ui::AlertActionStyle::Default,
                                             [weak](ui::AlertAction&) {
                                                 if (auto self = weak.lock()) self->showPhotoPickerCtl();
                                             }));
    // Cancel has no handler; it only closes the sheet.
    auto cancel = ui::AlertAction::create(KLLocalizedString("取消"), ui::AlertActionStyle::Cancel);
    cancel->setTitleColor(UIColor::textDarkGrayColor());
    sheet->addAction(cancel);
    present(sheet, true);
}

void KLFeedbackController::showCameraCtl() {
    view()->endEditing(true);
    // Camera results reach imagePickerControllerDidFinishPickingMediaWithInfo through the delegate
    // set below.
    auto camera = std::make_shared<ui::ImagePickerController>();
    camera->setSourceType(ui::ImagePickerSourceType::Camera);
    camera->setAllowsEditing(false);
    camera->setDelegate(sharedAs<KLFeedbackController>());
    present(camera, true);
}

void KLFeedbackController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                              const ui::ImagePickerMediaInfo& info) {
    // Only still images that come with an original image are kept; anything else just closes the
    // picker.
    if (info.mediaType == ui::kImagePickerMediaTypeImage && info.originalImage) {
        // The orientation is fixed before the image is encoded as JPEG at quality 0.8; the stored
        // size is still read from the original image.
        auto photo = kl_fixOrientation(info.originalImage);
        const auto jpeg = photo->jpegData(0.8);
        char name[64];
        // The file name is built from the current clock value and then passed through
        // createHashName before the file is saved.
        std::snprintf(name, sizeof name, "IMG_HEADIMAGE_000%d.JPG", static_cast<int32_t>(fnd::Clock::now()));
        const std::string stored = KLPhotoPickerHelper::createHashName(name);
        const std::string path = KLPhotoPickerHelper::saveImageDataName(jpeg, stored);
        // An empty path means the save failed, so nothing is added; the picker is closed in both
        // cases.
        if (!path.empty()) {
            appendPicture(stored, path, info.originalImage->size());
            tableView_->reloadData();
        }
    }
    picker.dismiss(true);
}

void KLFeedbackController::showPhotoPickerCtl() {
    // Asks for as many photos as there are free slots. The sheet can only be opened from the add
    // tile, so at this point the list holds the pictures plus the tile: with 3 pictures it has 4
    // items, and 11 - 4 = 7 may be chosen.
    KLPresentPhotoPicker(*this, sharedAs<KLFeedbackController>(), static_cast<int64_t>(kMaxPictures + 1) - static_cast<int64_t>(imageList_.size()));
}

bool KLFeedbackController::photoPickerFinishSelectPhotos(const std::vector<std::shared_ptr<KLPhotoItem>>& photos) {
    // Null entries are skipped, and appendPicture drops any photo beyond the tenth.
    for (const auto& p : photos)
        if (p) appendPicture(p->filename(), p->filepath(), p->imageSize());
    tableView_->reloadData();
    return true;
}

void KLFeedbackController::presentPreviewChooseCtl(const std::shared_ptr<KLChargebackImageItem>& item) {
    std::vector<std::shared_ptr<KLPhotoItem>> models;
    size_t current = 0;
    // The preview receives pictures only. current becomes the tapped item's position among them,
    // or stays 0 if the item is not found.
    for (const auto& i : imageList_) {
        if (i->isDefalut) continue;
        if (i == item) current = models.size();
        auto m = std::make_shared<KLPhotoItem>();
        m->setFilepath(i->filepath);
        m->setFilename(i->filename);
        m->setImageSize(i->imageSize);
        // Each preview image is loaded from the file stored on disk.
        m->setPreviewPhoto(gfx::Image::fromFile(i->filepath));
        models.push_back(m);
    }
    auto preview = std::make_shared<KLPhotoPreviewChooseController>();
    preview->setModelArray(std::move(models));
    preview->setCurrentModelIndex(current);
    auto weak = weakSelf();
    preview->setDidPreviewChooseCtlDeleteBlock([weak](size_t position) {
        auto self = weak.lock();
        // Positions count pictures only: the add item is never one of them.
        if (!self || position >= self->pictureCount()) return;
        // With the tile removed, picture positions equal list indexes: deleting position 1 from
        // [p0, p1, tile] goes to [p0, p1], then [p0], then [p0, tile].
        std::erase(self->imageList_, self->defalutItem_);
        self->imageList_.erase(self->imageList_.begin() + static_cast<std::ptrdiff_t>(position));
        self->placeAddItemLast();
        self->tableView_->reloadData();
    });
    // The preview is pushed only when the page sits in a navigation controller; otherwise the tap
    // does nothing.
    if (auto nav = navigationController()) nav->pushViewController(preview, true);
}

// ---- sending

void KLFeedbackController::didClickApplyBtn() {
    // One chain at a time: a second tap would upload and send everything twice.
    if (submitting_) return;
    // Only endSubmit clears this flag, after a failed upload or a failed send. After a successful
    // send it stays set until the page pops.
    submitting_ = true;
    reqForUploadFiles();
}

void KLFeedbackController::endSubmit() { submitting_ = false; }

void KLFeedbackController::reqForUploadFiles() {
    // Fewer than two entries means the list holds no pictures, only the tile, so the send goes out
    // without "pic".
    if (imageList_.size() < 2) {
        ui::kl_showKJSMessage(view(), KLLocalizedString("提交中"));
        reqForChargeback(std::nullopt);
        return;
    }
    ui::kl_showKJSMessage(view(), KLLocalizedString("图片上传中"));
    std::shared_ptr<KLChargebackImageItem> next;
    for (const auto& i : imageList_) {
        // Picks the first item that has a file but no address yet; items uploaded by an earlier,
        // interrupted run already have a fileUrl and are skipped.
        if (!i->filepath.empty() && i->fileUrl.empty()) {
            next = i;
            break;
        }
    }
    if (next) {
        KLUploadFileForPage<KLFeedbackController>(
            sharedAs<KLFeedbackController>(), next->filepath, KLLocalizedString("上传失败，请稍后重试"),
            [next](KLFeedbackController& self, const std::string& url) {
                next->fileUrl = url;
                self.reqForUploadFiles();
            },
            [](KLFeedbackController& self) { self.endSubmit(); },
            [](KLFeedbackController& self) {
                // This callback only shows the upload message again, and only while a submit is
                // still running.
                if (self.submitting_) ui::kl_showKJSMessage(self.view(), KLLocalizedString("图片上传中"));
            });
        return;
    }
    // Once every picture has an address, the addresses are collected in list order.
    std::vector<std::string> urls;
    for (const auto& i : imageList_)
        if (!i->fileUrl.empty()) urls.push_back(i->fileUrl);
    ui::kl_showKJSMessage(view(), KLLocalizedString("提交中"));
    reqForChargeback(urls);
}

void KLFeedbackController::reqForChargeback(const std::optional<std::vector<std::string>>& urls) {
    // "type" is the chosen reason's key, or empty if no reason is chosen; "note" is the text, or
    // empty if there is none.
    fnd::Json params{{"type", selectReason_ ? selectReason_->reasonKey : std::string()}, {"note", content_.value_or("")}};
    if (urls && !urls->empty()) {
        std::string pic;
        // Addresses are joined with commas and no spaces: {"a", "b"} gives "a,b".
        for (const auto& u : *urls) pic += (pic.empty() ? "" : ",") + u;
        params["pic"] = pic;
    }
    auto weak = weakSelf();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        kAddFeedbackInterface, params,
        [weak](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            auto self = weak.lock();
            if (!self) return;
            // A non-zero state means failure: the server's message is shown and submitting is
            // reopened, while the fileUrl values are kept for the retry.
            if (state != 0) {
                ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
                self->endSubmit();
                return;
            }
            // On success submitting_ stays set, and the page pops after the message; the page is
            // locked again there because it may be gone by then.
            ui::kl_showSuccessDurationCompletion(self->view(), KLLocalizedString("意见反馈成功"), kMessageSeconds, [weak] {
                auto s = weak.lock();
                if (!s) return;
                if (auto nav = s->navigationController()) nav->popViewController(true);
            });
        },
        nullptr, true);
}
