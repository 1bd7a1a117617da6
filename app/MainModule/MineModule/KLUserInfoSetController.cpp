/*
 * Drives the profile page: a grouped list whose rows are described by kind codes in dataList_, a
 * sign-out button pinned below it, and the edit flows each row opens. Selecting a row parses its
 * kind and either pushes another page or shows an action sheet built by presentSheet. An avatar
 * change runs camera or picker, then uploadAvatarFile, then reqForUpdateAvatarUrlImageData, which
 * writes the address into the account, the database and the image cache before reloadAfterChange
 * redraws. Every asynchronous callback holds only a weak pointer to the page, and sign-out
 * completes through two notifications observed from viewDidLoad.
 */
#include "KLUserInfoSetController.h"

#include <fstream>
#include <iterator>

#include "DVMessageUtility.h"
#include "DVShortVideoController.h"
#include "KLAboutController.h"
#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLEditTextController.h"
#include "KLIMClientManager.h"
#include "KLLocalizedString.h"
#include "KLPageContentTop.h"
#include "KLPageFileUpload.h"
#include "KLPagePhotoPicker.h"
#include "KLPrivacyPolicyController.h"
#include "KLRequestDeadline.h"
#include "KLScreenMetrics.h"
#include "KLUserInfoSetHeadCell.h"
#include "KLUserInfoSetNameCell.h"
#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "foundation/Logger.h"
#include "kits/KLPhotoKit.h"
#include "kits/UIImage+KLBaseKit.h"
#include "ui/Alert.h"
#include "ui/ImageCache.h"
#include "ui/NavigationController.h"
#include "ui/View+KLProgressHUD.h"

namespace {

// Service interface shared by the avatar and gender requests; each request sends only the one
// field it changes.
constexpr const char* kSetUserInfoInterface = "translate.Interpreter.User.setUserInfo";
// How long success and error messages stay on screen, in seconds.
constexpr double kMessageSeconds = 1.2;
constexpr const char* kHeadCellId = "KLUserInfoSetHeadCell";
constexpr const char* kNameCellId = "KLUserInfoSetNameCell";

// Reads the whole file as raw bytes; returns an empty vector when the file cannot be opened.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Callbacks capture this instead of a strong pointer, so a pending reply or button handler neither
// keeps the page alive nor touches it once it is gone.
std::weak_ptr<KLUserInfoSetController> KLUserInfoSetController::weakSelf() {
    return sharedAs<KLUserInfoSetController>();
}

void KLUserInfoSetController::viewDidLoad() {
    setTitle(KLLocalizedString("个人信息"));
    view()->setBackgroundColor(gfx::Color::white());
    // Each string is a row kind parsed by cellForRow and didSelectRow: section 0 holds the avatar,
    // name and gender rows (0 to 2), section 1 the service language, hours and interface language
    // (3 to 5), and section 2 about and privacy (6 and 7). The rows appear in the order of this
    // table.
    dataList_ = {{"0", "1", "2"}, {"3", "4", "5"}, {"6", "7"}};

    listTableView_ = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    listTableView_->setBackgroundColor(gfx::Color::white());
    listTableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::SingleLine);
    listTableView_->setSeparatorColor(UIColor::tableViewSeparatorColor());
    listTableView_->setSeparatorInset({0, 20, 0, 0});
    listTableView_->setEstimatedRowHeight(60);
    listTableView_->setTableFooterView(std::make_shared<ui::View>());
    listTableView_->registerCellClass<KLUserInfoSetHeadCell>(kHeadCellId);
    listTableView_->registerCellClass<KLUserInfoSetNameCell>(kNameCellId);
    view()->addSubview(listTableView_);

    exitButton_ = ui::Button::create(ui::ButtonType::System);
    exitButton_->setTitle(KLLocalizedString("退出登录"));
    exitButton_->setTitleColor(UIColor::colorWithHexString("#DA4A4A"));
    exitButton_->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::colorWithHexString("#DA4A4A", 0.1)));
    exitButton_->titleLabel()->setFont(gfx::Font::systemFont(17));
    exitButton_->setCornerRadius(24);
    exitButton_->setClipsToBounds(true);
    exitButton_->setBorderColor(gfx::Color::clear());
    // Created once and shared by the button and both notification handlers.
    auto weak = weakSelf();
    exitButton_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->clickExistBtn();
    }, ui::TouchUpInside);
    view()->addSubview(exitButton_);

    // The logout outcome arrives asynchronously through these two notifications; the tokens are
    // held in members.
    auto& center = fnd::NotificationCenter::defaultCenter();
    exitSuccessToken_ = center.addObserver(KLUserDidUDPExistSuccessNotification, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->didExistAccountFinish();
    });
    exitFailToken_ = center.addObserver(KLUserDidUDPExistFailNotification, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->didExistAccountFail();
    });
    // Set after the cell classes are registered, so any load dequeues identifiers the table
    // already knows.
    listTableView_->setDataSource(sharedAs<KLUserInfoSetController>());
    listTableView_->setDelegate(sharedAs<KLUserInfoSetController>());
}

void KLUserInfoSetController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    // The button sits 46 above the bottom on devices with a bottom safe area, 12 otherwise; the
    // table fills the space from the content top down to 12 above the button. Example: bounds 375
    // × 812 with a safe area and a content top of 88 give the button {20, 718, 335, 48} and a
    // table 618 high.
    const double buttonY = b.height() - (KLHasBottomSafeArea() ? 46 : 12) - 48;
    // std::max keeps widths and heights from going negative on a very small view.
    exitButton_->setFrame({20, buttonY, std::max(0.0, b.width() - 40), 48});
    const double top = KLPageContentTop(*this);
    listTableView_->setFrame({0, top, b.width(), std::max(0.0, buttonY - 12 - top)});
}

// Only redraws the rows from the current account; it sends nothing to the service.
void KLUserInfoSetController::updateBindInfo() { listTableView_->reloadData(); }

void KLUserInfoSetController::languageChanged() {
    // The rows follow a switch made on the page; its title, the avatar row and the sign-out
    // button keep the language they were created in (a page opened afterwards shows the new one).
    listTableView_->reloadData();
}

// ---- table

int64_t KLUserInfoSetController::numberOfSections(ui::TableView&) { return static_cast<int64_t>(dataList_.size()); }

// Out-of-range sections report no rows instead of indexing past dataList_.
int64_t KLUserInfoSetController::numberOfRows(ui::TableView&, int64_t section) {
    if (section < 0 || section >= static_cast<int64_t>(dataList_.size())) return 0;
    return static_cast<int64_t>(dataList_[static_cast<size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell> KLUserInfoSetController::cellForRow(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) {
    const auto s = static_cast<size_t>(indexPath.section);
    const auto r = static_cast<size_t>(indexPath.row);
    // A position outside dataList_ gets a blank default cell, so a stale index path cannot read
    // past the table.
    if (s >= dataList_.size() || r >= dataList_[s].size())
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    // Kind 0 is the only one with its own cell class; every other kind goes to the name cell,
    // whose configCell ignores kinds outside 1 to 7.
    const uint64_t kind = std::stoull(dataList_[s][r]);
    if (kind == 0) {
        auto cell = std::static_pointer_cast<KLUserInfoSetHeadCell>(tableView.dequeueReusableCell(kHeadCellId, indexPath));
        cell->configAvatarCell();
        return cell;
    }
    auto cell = std::static_pointer_cast<KLUserInfoSetNameCell>(tableView.dequeueReusableCell(kNameCellId, indexPath));
    cell->configCell(kind);
    return cell;
}

// Chooses by position, not by kind; this matches only because dataList_ puts kind 0 at section 0,
// row 0, so moving the avatar row means changing this test too.
std::optional<double> KLUserInfoSetController::heightForRow(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section == 0 && indexPath.row == 0 ? KLUserInfoSetHeadCell::kRowHeight
                                                        : KLUserInfoSetNameCell::kRowHeight;
}

std::optional<double> KLUserInfoSetController::heightForHeader(ui::TableView&, int64_t) { return 0.01; }

// Sections 0 and 1 end in a 9-high band drawn in the common background colour by viewForFooter,
// separating the three groups; the last section gets only 0.01.
std::optional<double> KLUserInfoSetController::heightForFooter(ui::TableView&, int64_t section) {
    return section < 2 ? 9 : 0.01;
}

std::shared_ptr<ui::View> KLUserInfoSetController::viewForFooter(ui::TableView&, int64_t) {
    auto footer = std::make_shared<ui::View>();
    footer->setBackgroundColor(UIColor::commonBackgroundColor());
    return footer;
}

// Builds an action sheet with one button per entry and a trailing cancel button; chosen receives
// the index of the entry tapped, and cancel calls nothing.
void KLUserInfoSetController::presentSheet(const std::vector<std::pair<std::string, ui::AlertActionStyle>>& actions,
                                           const std::function<void(size_t)>& chosen) {
    auto sheet = ui::AlertController::create("", "", ui::AlertStyle::ActionSheet);
    sheet->setCornerRadius(12);
    sheet->setAutomaticallySetsModalPresentationStyle(false);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    // Each action captures its own index i, so the callback tells the entries apart without
    // comparing titles.
    for (size_t i = 0; i < actions.size(); ++i)
        sheet->addAction(ui::AlertAction::create(actions[i].first, actions[i].second,
                                                 [chosen, i](ui::AlertAction&) { chosen(i); }));
    sheet->addAction(ui::AlertAction::create(KLLocalizedString("取消"), ui::AlertActionStyle::Cancel));
    present(sheet, true);
}

void KLUserInfoSetController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Deselected first so the row does not stay highlighted whichever branch runs, including the
    // early return.
    tableView.deselectRow(indexPath, true);
    const auto s = static_cast<size_t>(indexPath.section);
    const auto r = static_cast<size_t>(indexPath.row);
    if (s >= dataList_.size() || r >= dataList_[s].size()) return;
    // Kinds 3 and 4 (service language and hours) fall to default and do nothing when tapped.
    const uint64_t kind = std::stoull(dataList_[s][r]);
    auto weak = weakSelf();
    auto nav = navigationController();
    switch (kind) {
        case 0:
            presentSheet({{KLLocalizedString("拍照"), ui::AlertActionStyle::Default},
                          {KLLocalizedString("从相册选择"), ui::AlertActionStyle::Default}},
                         [weak](size_t i) {
                             auto self = weak.lock();
                             if (!self) return;
                             // Index 0 is the first entry, the camera; any other index opens the
                             // photo library.
                             if (i == 0) self->displayCameroView();
                             else self->showPhotoPickerCtl();
                         });
            break;
        case 1: {
            auto editor = std::make_shared<KLEditTextController>();
            editor->editType = 0;
            auto account = KLAccountManager::currentAccount();
            editor->lastText = account ? account->nickname().value_or("") : "";
            // On completion the list reloads and the opener is told; unlike reloadAfterChange, no
            // success message is shown here.
            editor->editComplicationHandle = [weak](const std::string&, uint64_t) {
                auto self = weak.lock();
                if (!self) return;
                self->listTableView_->reloadData();
                if (self->updateUserInfoBlock) self->updateUserInfoBlock();
            };
            if (nav) nav->pushViewController(editor, true);
            break;
        }
        case 2: {
            auto account = KLAccountManager::currentAccount();
            // Gender 1 is male and 2 female, matching the sheet entries below and the values sent
            // by reqForUpdateGender; any other value marks neither entry.
            const uint64_t g = account ? static_cast<uint64_t>(account->gender()) : 0;
            // The entry matching the current gender is shown in the destructive style as a marker.
            presentSheet({{KLLocalizedString("男"), g == 1 ? ui::AlertActionStyle::Destructive : ui::AlertActionStyle::Default},
                          {KLLocalizedString("女"), g == 2 ? ui::AlertActionStyle::Destructive : ui::AlertActionStyle::Default}},
                         [weak](size_t i) {
                             if (auto self = weak.lock()) self->reqForUpdateGender(i == 0 ? 1 : 2);
                         });
            break;
        }
        case 5:
            // The three titles read the same in every language.
            presentSheet({{"中文", ui::AlertActionStyle::Default},
                          {"English", ui::AlertActionStyle::Default},
                          {"ไทย", ui::AlertActionStyle::Default}},
                         [weak](size_t i) {
                             // The sheet index becomes the language type: 0, 1 and 2 in the order
                             // the titles are listed. languageChanged runs through the callback so
                             // the rows redraw in the new language.
                             KLLocalizedHelper::shared().setCurrentLanguageTypeCallback(static_cast<int>(i), [weak] {
                                 if (auto self = weak.lock()) self->languageChanged();
                             });
                         });
            break;
        case 6:
            // Each push is skipped when the page has no navigation controller.
            if (nav) nav->pushViewController(std::make_shared<KLAboutController>(), true);
            break;
        case 7:
            if (nav) nav->pushViewController(std::make_shared<KLPrivacyPolicyController>(), true);
            break;
        default:
            break;
    }
}

// ---- avatar

void KLUserInfoSetController::displayCameroView() {
    auto camera = std::make_shared<DVShortVideoController>();
    // Photo-only mode: the capture page returns a still image, not a video.
    camera->setOnlyTakePhoto(true);
    auto weak = weakSelf();
    // Items without a captured image are ignored.
    camera->sendHandler = [weak](const std::shared_ptr<DVCaptureMediaItem>& item) {
        auto self = weak.lock();
        if (self && item && item->captureImage) self->uploadCameraPhoto(item->captureImage);
    };
    present(camera, true);
}

void KLUserInfoSetController::uploadCameraPhoto(const gfx::ImagePtr& photo) {
    // Orientation is fixed before resizing so the picture is stored upright; aspect fill crops it
    // to a 600 × 600 square.
    auto resized = kl_imageByResizeToSizeContentMode(kl_fixOrientation(photo), {kAvatarSide, kAvatarSide},
                                                     ui::ContentMode::ScaleAspectFill);
    ui::kl_showActivityMessage(view(), KLLocalizedString("文件上传中"));
    const std::string path = resized ? KLPhotoPickerHelper::saveImageDataName(
                                           resized->pngData(), DVMessageUtility::createHashName(std::string("test")))
                                     : std::string();
    // An empty path, from a failed resize or an empty returned name, ends here with an error
    // message and no upload.
    if (path.empty()) {
        ui::kl_showErrorDuration(view(), KLLocalizedString("文件上传失败，请稍后重试"), kMessageSeconds);
        return;
    }
    uploadAvatarFile(path);
}

void KLUserInfoSetController::showPhotoPickerCtl() {
    // This page is passed as the delegate, so the choice comes back through
    // photoPickerFinishSelectPhotos.
    KLPresentPhotoPicker(*this, sharedAs<KLUserInfoSetController>(), 1);
}

bool KLUserInfoSetController::photoPickerFinishSelectPhotos(const std::vector<std::shared_ptr<KLPhotoItem>>& photos) {
    // Only the first photo is used; an empty selection or a null first item returns without
    // uploading.
    if (photos.empty() || !photos.front()) return true;
    ui::kl_showActivityMessage(view(), KLLocalizedString("文件上传中"));
    uploadAvatarFile(photos.front()->filepath());
    return true;
}

void KLUserInfoSetController::uploadAvatarFile(const std::string& path) {
    // The upload helper reports failure with the given message; on success the completion reads
    // the file back by the captured path, so the bytes cached under the new address are the ones
    // uploaded.
    KLUploadFileForPage<KLUserInfoSetController>(
        sharedAs<KLUserInfoSetController>(), path, KLLocalizedString("文件上传失败，请稍后重试"),
        [path](KLUserInfoSetController& self, const std::string& url) {
            self.reqForUpdateAvatarUrlImageData(url, readFile(path));
        });
}

// Order: redraw from the updated account, show the success message, let the opener refresh, then
// redraw again.
void KLUserInfoSetController::reloadAfterChange() {
    listTableView_->reloadData();
    ui::kl_showSuccessDuration(view(), KLLocalizedString("已更新"), kMessageSeconds);
    if (updateUserInfoBlock) updateUserInfoBlock();
    listTableView_->reloadData();
}

void KLUserInfoSetController::reqForUpdateAvatarUrlImageData(const std::string& url,
                                                             const std::vector<uint8_t>& imageData) {
    ui::kl_showActivityMessage(view(), KLLocalizedString("更新中"));
    // The uid is taken when the request starts, so the reply updates that account even if another
    // one is current by the time it arrives.
    const int32_t senderUid = KLAccountManager::currentUid();
    auto weak = weakSelf();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        kSetUserInfoInterface, fnd::Json{{"profile_photo", url}},
        [weak, url, imageData, senderUid](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            auto self = weak.lock();
            // Any non-zero state is a failure: the service's message is shown and neither the
            // account nor the cache changes.
            if (state != 0) {
                if (self) ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
                return;
            }
            // Wherever the address is loaded next, the new picture shows at once.
            if (auto image = gfx::Image::decode(imageData))
                ui::ImageCache::shared().storeImageAndData(image, imageData, url);
            // Only into the account that asked, and as a new copy: readers on other threads
            // keep the whole account they took.
            if (auto account = KLAccountManager::sharedAccountManager().updateAccountOfUid(
                    senderUid, [&url](KLAccount& a) { a.setAvatarUrl(url); }))
                KLAccountDBHelper::updateAccountInfo(account);
            // The page, if still open, redraws last, after the account already holds the new
            // address.
            if (self) self->reloadAfterChange();
        },
        nullptr, true);
}

void KLUserInfoSetController::reqForUpdateGender(uint64_t gender) {
    ui::kl_showActivityMessage(view(), KLLocalizedString("更新中"));
    // As with the avatar, the account is chosen by the uid at request time.
    const int32_t senderUid = KLAccountManager::currentUid();
    auto weak = weakSelf();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        kSetUserInfoInterface, fnd::Json{{"sex", std::to_string(gender)}},
        [weak, gender, senderUid](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            auto self = weak.lock();
            if (state != 0) {
                if (self) ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
                return;
            }
            if (auto account = KLAccountManager::sharedAccountManager().updateAccountOfUid(
                    senderUid, [gender](KLAccount& a) { a.setGender(static_cast<KLAccountGender>(gender)); }))
                KLAccountDBHelper::updateAccountInfo(account);
            if (self) self->reloadAfterChange();
        },
        nullptr, true);
}

// ---- sign-out

std::shared_ptr<ui::View> KLUserInfoSetController::hudView() {
    // The navigation controller's view when there is one, so the HUD also covers the navigation
    // bar; otherwise the page's own view.
    auto nav = navigationController();
    return nav ? nav->view() : view();
}

void KLUserInfoSetController::clickExistBtn() {
    // Swipe-back stays off while logout runs so the page cannot be left with the HUD pending; both
    // outcome handlers turn it on again.
    setInteractivePopDisabled(true);
    ui::kl_showKJSMessage(hudView(), KLLocalizedString("正在退出"));
    // The result comes back only through the notifications observed in viewDidLoad.
    KLIMClientManager::shared().logout();
}

void KLUserInfoSetController::didExistAccountFinish() {
    setInteractivePopDisabled(false);
    KLLogWarn("账号登陆退出_退出成功");
    ui::kl_hideHUD(hudView());
}

void KLUserInfoSetController::didExistAccountFail() {
    setInteractivePopDisabled(false);
    KLLogWarn("账号登陆退出_退出失败");
    // Failure shows an error over the same view, and the page stays usable for another try.
    ui::kl_showErrorDuration(hudView(), KLLocalizedString("退出失败，请稍后重试"), kMessageSeconds);
}
