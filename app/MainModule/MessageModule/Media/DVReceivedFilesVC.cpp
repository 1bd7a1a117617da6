/*
 * The page for a file received in a message. It builds a file-info view and an operations toolbar,
 * and picks one of three layouts from the name's extension: an online-preview button, a scrolling
 * guide for archives, or a notice. Downloads go to a temporary path with progress posted to the
 * main run loop; reqTask_ is set only while a request runs. downloadFinished moves a whole file to
 * its per-user path, records it on the item and in the database, posts the reload notification
 * and, for a preview, pushes DVScanFileVC. Leaving the page, pausing or starting a new download
 * stops the running request first.
 */
#include "DVReceivedFilesVC.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "DVScanFileVC.h"
#include "DVTableViewCellUtility.h"
#include "KLFileInfoView.h"
#include "KLFileToolBarView.h"
#include "KLLocalizedString.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLNetwork.h"
#include "KLNetworkAgent.h"
#include "KLNotSupportGuideView.h"
#include "KLPageRegistry.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLFileTypeHelper.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/View+KLProgressHUD.h"

namespace {

const gfx::Color kGrey = gfx::Color::rgb(128, 128, 128);

// The cast keeps std::tolower defined for bytes above 127, which a plain char may hold as negative
// values.
std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A folder or anything else at the path is no file to preview or hand over.
bool isFileAt(const std::string& path) {
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string percentText(double fraction) {
    char buf[32];
    // Rounded to a whole percent: 0.456 gives "46%", 0.999 gives "100%".
    std::snprintf(buf, sizeof buf, "%.0f%%", fraction * 100);
    return buf;
}

}  // namespace

DVReceivedFilesVC::~DVReceivedFilesVC() {
    // The delegate is cleared before the menu goes, so its closing reports to no delegate; a
    // running request is stopped too.
    if (mInteractionController_) {
        mInteractionController_->setDelegate(nullptr);
        mInteractionController_->dismissMenuAnimated(false);
    }
    if (reqTask_) reqTask_->stop();
}

void DVReceivedFilesVC::registerPage() { KLPageRegistry::registerPlain<DVReceivedFilesVC>("DVReceivedFilesVC"); }

// ---- Kinds

std::string DVReceivedFilesVC::extensionOfName(const std::string& name) {
    const auto dot = name.find_last_of('.');
    // Without a dot the whole name is returned: "README" gives "README", "a.tar.gz" gives "gz",
    // "file." gives an empty string.
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

bool DVReceivedFilesVC::isPreviewableExtension(const std::string& extension) {
    if (extension.empty()) return false;
    // Each '/'-separated entry of kPreviewableExtensions is compared whole with the lowercased
    // extension behind a dot: "PDF" becomes ".pdf" and matches only an entry written exactly
    // ".pdf".
    const std::string wanted = "." + lower(extension);
    const std::string list = kPreviewableExtensions;
    size_t start = 0;
    while (start <= list.size()) {
        // The last entry has no '/' after it, so find's npos is cut to the list's size; start then
        // passes the size and the loop ends.
        const size_t end = std::min(list.find('/', start), list.size());
        if (list.compare(start, end - start, wanted) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool DVReceivedFilesVC::isArchiveExtension(const std::string& extension) {
    // Compared as given, without the lowercasing the preview check applies.
    return extension == "rar" || extension == "zip";
}

DVReceivedFilesVC::Layout DVReceivedFilesVC::layoutForName(const std::string& name) {
    const std::string ext = extensionOfName(name);
    // The preview check runs first, so an extension that passed both checks would get the preview
    // layout.
    if (isPreviewableExtension(ext)) return Layout::Previewable;
    if (isArchiveExtension(ext)) return Layout::Archive;
    return Layout::Notice;
}

double DVReceivedFilesVC::contentTopOfPage(ui::ViewController& page) {
    auto view = page.view();
    double top = view->safeAreaInsets().top;
    auto nav = page.navigationController();
    // The navigation bar counts only when shown and in this view's window; its bottom, converted
    // into the view, wins when lower than the safe-area top, e.g. safe top 47 and bar bottom 91
    // give 91.
    if (nav && !nav->isNavigationBarHidden())
        if (auto bar = nav->navigationBar(); bar && bar->window() && bar->window() == view->window())
            top = std::max(top, bar->convertRectTo(bar->bounds(), view.get()).maxY());
    return top;
}

std::string DVReceivedFilesVC::displayFileName() const {
    if (!item_) return "";
    // An empty or absent filename falls back to the URL's last path part with any query or
    // fragment cut: "/x/a.pdf?t=1" gives "a.pdf", and a URL ending in '/' gives an empty name.
    if (auto name = item_->filename(); name && !name->empty()) return *name;
    const std::string url = item_->fileurl().value_or("");
    const std::string bare = url.substr(0, url.find_first_of("?#"));
    const auto slash = bare.find_last_of('/');
    return slash == std::string::npos ? bare : bare.substr(slash + 1);
}

// ---- Lazily made views

std::shared_ptr<ui::Button> DVReceivedFilesVC::reviewBtn() {
    // Made once and added hidden; layout frames it only after it exists, since it reads reviewBtn_
    // directly.
    if (!reviewBtn_) {
        reviewBtn_ = ui::Button::create(ui::ButtonType::System);
        reviewBtn_->setBackgroundColor(KLFilePageAccentColor());
        reviewBtn_->setTitle(KLLocalizedString("在线预览"));
        reviewBtn_->setTitleColor(gfx::Color::white());
        reviewBtn_->setCornerRadius(4);
        reviewBtn_->setExclusiveTouch(true);
        std::weak_ptr<DVReceivedFilesVC> weak = sharedAs<DVReceivedFilesVC>();
        // Weak capture: the button is held by the page's view, and a strong page in its action
        // would form a cycle.
        reviewBtn_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->reviewClicked(); }, ui::TouchUpInside);
        reviewBtn_->setHidden(true);
        view()->addSubview(reviewBtn_);
    }
    return reviewBtn_;
}

std::shared_ptr<ui::Label> DVReceivedFilesVC::indicatorLabel() {
    if (!indicatorLabel_) {
        indicatorLabel_ = ui::Label::withText(KLLocalizedString("文件暂不支持在线预览，请下载后再用其他应用打开。"),
                                              gfx::Font::systemFont(12), kGrey);
        indicatorLabel_->setTextAlignment(gfx::TextAlignment::Center);
        indicatorLabel_->setNumberOfLines(0);
        indicatorLabel_->setHidden(true);
        view()->addSubview(indicatorLabel_);
    }
    return indicatorLabel_;
}

std::shared_ptr<ui::Label> DVReceivedFilesVC::remindLabel() {
    if (!remindLabel_) {
        const std::string text = KLLocalizedString("你也可取消预览，并下载原文件查看");
        const std::string part = KLLocalizedString("取消预览");
        gfx::TextAttributes plain;
        plain.font = gfx::Font::systemFont(16);
        plain.foregroundColor = kGrey;
        gfx::AttributedString s(text, plain);
        // find gives a UTF-8 byte offset while the attributed string's ranges count UTF-16 units,
        // so both ends are converted; if the translated text lacks the part, it stays all grey.
        if (auto at = text.find(part); !part.empty() && at != std::string::npos) {
            gfx::TextAttributes accent;
            accent.foregroundColor = KLFilePageAccentColor();
            s.addAttributes(accent, {s.utf16Index(at), s.utf16Index(at + part.size()) - s.utf16Index(at)});
        }
        remindLabel_ = std::make_shared<ui::Label>();
        remindLabel_->setAttributedText(s);
        remindLabel_->setTextAlignment(gfx::TextAlignment::Center);
        remindLabel_->setNumberOfLines(0);
        // Enabled so the tap recogniser receives touches; a tap pauses the download.
        remindLabel_->setUserInteractionEnabled(true);
        std::weak_ptr<DVReceivedFilesVC> weak = sharedAs<DVReceivedFilesVC>();
        remindLabel_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto s = weak.lock()) s->pauseDownload();
        }));
        remindLabel_->setHidden(true);
        view()->addSubview(remindLabel_);
    }
    return remindLabel_;
}

std::shared_ptr<KLNotSupportGuideView> DVReceivedFilesVC::guideView() {
    if (!guideView_) {
        guideView_ = KLNotSupportGuideView::create();
        guideView_->setHidden(true);
        view()->addSubview(guideView_);
    }
    return guideView_;
}

// ---- Building

void DVReceivedFilesVC::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::white());
    setTitle(KLLocalizedString("文件预览"));
    // A stored "(null)" text counts as no path.
    mFilePath_ = item_ ? item_->filepath().value_or("") : "";
    if (mFilePath_ == "(null)") mFilePath_.clear();
    if (mFilePath_.empty() && item_) {
        // Otherwise the expected per-user path for this URL and name is used, but only when a
        // regular file already sits there.
        const std::string final = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(
            item_->fileurl().value_or(""), item_->filename().value_or(""));
        if (isFileAt(final)) {
            finalString_ = final;
            mFilePath_ = final;
        }
    }
    createMainUI();
}

bool DVReceivedFilesVC::hasLocalFile() const {
    return isFileAt(mFilePath_);
}

void DVReceivedFilesVC::createMainUI() {
    auto page = view();
    const int64_t size = item_ ? item_->filesize() : 0;
    // A size below 1 byte, zero or negative, is shown as unknown.
    const std::string sizeText =
        size < 1 ? KLLocalizedString("未知大小") : DVTableViewCellUtility::translateDisplayFileSize(size);
    const std::string name = displayFileName();

    auto info = KLFileInfoView::create();
    info->configIconNameSize(KLFileTypeHelper::matchImageWithName(name), name, sizeText);
    fileInfoView_ = info;

    auto bar = KLFileToolBarView::create();
    // A file already on disk starts the toolbar at status 3, the status handleOperate sets before
    // opening in another app.
    if (hasLocalFile()) bar->setBarStatus(3);
    std::weak_ptr<DVReceivedFilesVC> weak = sharedAs<DVReceivedFilesVC>();
    bar->setOperationHandle([weak](int64_t code) { if (auto s = weak.lock()) s->handleOperate(code); });
    page->addSubview(bar);
    toolView_ = bar;

    layout_ = layoutForName(name);
    // The layout is chosen once here; later methods read layout_ rather than the name.
    switch (layout_) {
    case Layout::Previewable:
        page->addSubview(info);
        reviewBtn()->setHidden(false);
        break;
    // The archive layout puts the info view and its own guide in a scroll view; guideView() is a
    // separate, lazily made view.
    case Layout::Archive: {
        auto scroll = std::make_shared<ui::ScrollView>();
        page->addSubview(scroll);
        scroll->addSubview(info);
        auto guide = KLNotSupportGuideView::create();
        guide->setJumpAppsoreHandle([](int64_t tag) {
            // Tag 0 opens the first store link, any other tag the second.
            ui::Application::shared().openURL(tag == 0 ? kFileManagerAppStoreURL : kArchiveToolAppStoreURL);
        });
        scroll->addSubview(guide);
        archiveScroll_ = scroll;
        archiveGuide_ = guide;
        break;
    }
    case Layout::Notice:
        page->addSubview(info);
        indicatorLabel()->setHidden(false);
        break;
    }
    // The toolbar was added before the content views, so it is brought forward to stay above them.
    page->bringSubviewToFront(bar.get());
    viewDidLayoutSubviews();
}

void DVReceivedFilesVC::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // view() would load the view, so no layout runs before it is loaded.
    if (!isViewLoaded()) return;
    auto page = view();
    const gfx::Rect b = page->bounds();
    const gfx::EdgeInsets safe = page->safeAreaInsets();
    const double w = b.width();
    const double safeBottom = b.height() - safe.bottom;
    // The bar's bottom meets the view's: with height 812 and safe bottom 34, y = 778 -
    // kContentHeight and height kContentHeight + 34, so its content sits above the safe area.
    if (auto bar = toolView())
        bar->setFrame({safe.left, safeBottom - KLFileToolBarView::kContentHeight, w - safe.left - safe.right,
                       KLFileToolBarView::kContentHeight + safe.bottom});
    auto info = fileInfoView();
    if (!info) return;
    if (auto scroll = archiveScrollView()) {
        const double top = contentTopOfPage(*this);
        // The scroll view runs from the content top to 55 pt above the safe bottom, never with a
        // negative height.
        scroll->setFrame({0, top, w, std::max(0.0, safeBottom - 55 - top)});
        info->setFrame({0, 20, w, info->heightForWidth(w)});
        // Content height follows the last view: the info view at y 20, then the guide 15 pt under
        // it.
        double contentHeight = info->frame().maxY();
        if (auto guide = archiveGuideView()) {
            guide->setFrame({0, info->frame().maxY() + 15, w, guide->heightForWidth(w)});
            contentHeight = guide->frame().maxY();
        }
        scroll->setContentSize({w, contentHeight});
        return;
    }
    const double iw = std::max(0.0, w - 30);
    const double ih = info->heightForWidth(iw);
    // The info view is 15 pt in from each side with its bottom at mid-height: width 375 and height
    // 812 with ih 120 give {15, 286, 345, 120}.
    info->setFrame({(w - iw) / 2, b.height() / 2 - ih, iw, ih});
    const gfx::Rect f = info->frame();
    if (reviewBtn_) reviewBtn_->setFrame({15, f.maxY() + 10, w - 30, 40});
    if (indicatorLabel_) {
        // 1e6 leaves the height effectively unbounded; the labels sit 20 and 50 pt, the button 10
        // pt, under the info view.
        const double h = indicatorLabel_->sizeThatFits({w - 30, 1e6}).height;
        indicatorLabel_->setFrame({15, f.maxY() + 20, w - 30, h});
    }
    if (remindLabel_) {
        const double h = remindLabel_->sizeThatFits({w - 30, 1e6}).height;
        remindLabel_->setFrame({15, f.maxY() + 50, w - 30, h});
    }
    if (guideView_) guideView_->setFrame({0, 0, w, guideView_->heightForWidth(w)});
}

void DVReceivedFilesVC::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Leaving the page stops any running request; a file already whole still lands through
    // stopDownload.
    stopDownload();
}

// ---- Operations

void DVReceivedFilesVC::handleOperate(int64_t code) {
    auto bar = toolView();
    // Each toolbar code sets the bar's status before acting: 0 downloads, 1 pauses, 2 opens in
    // another app; other codes are ignored.
    switch (code) {
    case 0:
        if (bar) bar->setBarStatus(1);
        downloadFileFromServer(false);
        break;
    case 1:
        if (bar) bar->setBarStatus(2);
        pauseDownload();
        break;
    case 2:
        if (bar) bar->setBarStatus(3);
        openFileFromOtherApp();
        break;
    default: break;
    }
}

void DVReceivedFilesVC::downloadFileFromServer(bool preview) {
    if (!item_) return;
    auto bar = toolView();
    // A preview download swaps the button for the loading and remind labels and locks the toolbar;
    // a plain one only disables the preview button if it exists.
    if (preview) {
        reviewBtn()->setHidden(true);
        indicatorLabel()->setText(KLLocalizedString("在线预览加载中"));
        indicatorLabel()->setHidden(false);
        remindLabel()->setHidden(false);
        if (bar) bar->setOperateEnable(false);
        viewDidLayoutSubviews();
    } else if (reviewBtn_) {
        reviewBtn_->setEnabled(false);
    }
    const std::string url = item_->fileurl().value_or("");
    const std::string name = item_->filename().value_or("");
    // The final path is fixed before the request; the temporary folder for the URL is created if
    // needed, and an empty folder leaves mTempPath_ empty.
    finalString_ = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(url, name);
    const std::string folder = KLFileManagerHelper::pathForTemporaryDirectoryWithPathCreate(url, true);
    mTempPath_ = folder.empty() ? "" : folder + "/" + KLFileManagerHelper::safeFileNameWithFileurlFilename(url, name);
    // A request still running would write to the same temporary file: stopped, it reports nothing.
    if (reqTask_) reqTask_->stop();
    reqTask_.reset();
    // With no temporary path the download fails at once with Unknown, which downloadFinished
    // reports with the network error toast.
    if (mTempPath_.empty()) {
        net::Error error;
        error.code = net::ErrorCode::Unknown;
        downloadFinished(preview, false, error);
        return;
    }
    // A file at the temporary path is a download that ended unseen (its stop came after
    // the last byte, or it could not be moved to its place): it lands, it is not fetched
    // again.
    if (hasWholeDownload()) {
        downloadFinished(preview, true, std::nullopt);
        return;
    }
    std::weak_ptr<DVReceivedFilesVC> weak = sharedAs<DVReceivedFilesVC>();
    reqTask_ = KLNetwork::reqForDownloadWithUrlSavePathProgressCompletionHandler(
        url, mTempPath_,
        [weak, preview](const net::Progress& p) {
            // The counts are copied out because p is a reference that does not outlive this
            // callback.
            const int64_t completed = p.completedUnitCount, total = p.totalUnitCount;
            fnd::RunLoop::main().post([weak, preview, completed, total] {
                if (auto s = weak.lock()) s->downloadProgress(preview, completed, total);
            });
        },
        [weak, preview](bool success, const std::optional<std::vector<uint8_t>>&, const std::optional<net::Error>& error) {
            if (auto s = weak.lock()) s->downloadFinished(preview, success, error);
        });
}

void DVReceivedFilesVC::downloadProgress(bool preview, int64_t completed, int64_t total) {
    // A stopped or finished request's late reports change nothing.
    if (!reqTask_) return;
    // An unknown total (0 or less) gives fraction 0 and no percentage or total; 512000 of 2048000
    // bytes gives 0.25, shown as 25% in preview mode.
    const bool known = total > 0;
    const double fraction = known ? double(completed) / double(total) : 0;
    if (preview) {
        const std::string base = KLLocalizedString("在线预览加载中");
        indicatorLabel()->setText(known ? base + "...(" + percentText(fraction) + ")" : base + "...");
        viewDidLayoutSubviews();
        return;
    }
    const std::string done = DVTableViewCellUtility::translateDisplayFileSize(completed);
    const std::string text = KLLocalizedString("下载中") + "...(" +
                             (known ? done + " / " + DVTableViewCellUtility::translateDisplayFileSize(total) : done) + ")";
    if (auto bar = toolView()) bar->configProgressFormatedSize(fraction, text);
}

bool DVReceivedFilesVC::moveDownloadedFile() {
    // Both paths are needed; without either nothing moves and false is returned.
    if (mTempPath_.empty() || finalString_.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(finalString_).parent_path(), ec);
    // rename replaces an existing destination in one step; across file systems the copy
    // goes next to the destination first so the destination is never half-written.
    std::filesystem::rename(mTempPath_, finalString_, ec);
    if (!ec) return true;
    // A name of its own beside the destination: the file's name may already be as long as a
    // name can be. The folder belongs to this one address.
    const std::string staged = (std::filesystem::path(finalString_).parent_path() / ".moving.part").string();
    std::error_code ec2;
    // Any failure of the copy or its rename removes the staged file and returns false, leaving the
    // temporary file so the next download lands it through hasWholeDownload.
    std::filesystem::copy_file(mTempPath_, staged, std::filesystem::copy_options::overwrite_existing, ec2);
    if (!ec2) std::filesystem::rename(staged, finalString_, ec2);
    if (ec2) {
        std::filesystem::remove(staged, ec);
        return false;
    }
    std::filesystem::remove(mTempPath_, ec);
    return true;
}

void DVReceivedFilesVC::downloadFinished(bool preview, bool success, const std::optional<net::Error>& error) {
    // Cleared first, so progress reports still queued for the main run loop change nothing.
    reqTask_.reset();
    auto bar = toolView();
    if (reviewBtn_) reviewBtn_->setEnabled(true);
    if (bar) bar->setOperateEnable(true);
    if (preview) {
        indicatorLabel()->setHidden(true);
        remindLabel()->setHidden(true);
    }
    // A success whose move fails falls through like a failure until the check below.
    if (success && moveDownloadedFile()) {
        if (item_) item_->setFilepath(finalString_);
        mFilePath_ = finalString_;
        // The item's new path is written to the database under its guid.
        KLMessageDBHelper::updateAudioMessageFilepathDurationGuid(finalString_, 0, item_ ? item_->guid() : std::nullopt);
        if (bar) bar->setBarStatus(3);
        fnd::NotificationCenter::defaultCenter().post(kDVFinishDownloadToReloadDataNotification);
        if (preview) {
            // Back from the preview, the file can be previewed again.
            reviewBtn()->setHidden(false);
            previewFile();
        }
        return;
    }
    // A failed plain download sets status 2, the one handleOperate sets when pausing.
    if (!preview && bar) bar->setBarStatus(2);
    if (success) return;  // the move failed: the row keeps what it had
    const int code = error ? error->code : net::ErrorCode::Unknown;
    // A bad server response drops the temporary file and both partial files, so the next attempt
    // starts from zero; it shows no toast.
    if (code == net::ErrorCode::BadServerResponse) {
        std::error_code ec;
        if (!mTempPath_.empty()) {
            std::filesystem::remove(mTempPath_, ec);
            std::filesystem::remove(KLNetworkAgent::partialRecordPath(mTempPath_), ec);
            std::filesystem::remove(KLNetworkAgent::partialBytesPath(mTempPath_), ec);
        }
        return;
    }
    // A cancelled request ends silently; every other error shows the network toast.
    if (code == net::ErrorCode::Cancelled) return;
    ui::kl_showErrorDuration(view(), KLLocalizedString("请检查你的网络"), kToastDuration);
}

void DVReceivedFilesVC::pauseDownload() {
    // Only the preview layout shows the preview button again; the toolbar is unlocked in every
    // layout.
    if (layout_ == Layout::Previewable) {
        indicatorLabel()->setHidden(true);
        remindLabel()->setHidden(true);
        reviewBtn()->setHidden(false);
        reviewBtn()->setEnabled(true);
    }
    if (auto bar = toolView()) bar->setOperateEnable(true);
    stopDownload();
}

bool DVReceivedFilesVC::hasWholeDownload() const {
    // The transfer moves only a whole 2xx answer to the temporary path; partial bytes
    // live elsewhere until then.
    return isFileAt(mTempPath_);
}

void DVReceivedFilesVC::stopDownload() {
    if (!reqTask_) return;
    // Moved out before stop, so reqTask_ is already empty for late progress reports and for
    // downloadFinished below.
    auto task = std::move(reqTask_);
    // Synchronous: when it returns, the transfer has either been stopped before its end or
    // had already ended, its file at the temporary path.
    task->stop();
    if (!hasWholeDownload()) return;
    // The stop came after the last byte: the success on its way to this thread was dropped
    // with the stop, but the file is whole. It lands (without opening a preview the user
    // has just cancelled), and the resume record of its earlier part goes with it.
    std::error_code ec;
    std::filesystem::remove(KLNetworkAgent::partialRecordPath(mTempPath_), ec);
    downloadFinished(false, true, std::nullopt);
}

void DVReceivedFilesVC::reviewClicked() {
    // With no local file the download runs in preview mode, which opens the preview once the file
    // lands.
    if (hasLocalFile()) previewFile();
    else downloadFileFromServer(true);
}

void DVReceivedFilesVC::previewFile() {
    auto page = DVScanFileVC::initWithMessageModel(item_);
    page->setFilepath(mFilePath_);
    // The scan page is shown only when this page sits in a navigation controller.
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void DVReceivedFilesVC::openFileFromOtherApp() {
    const std::string url = ui::fileURLWithPath(mFilePath_);
    // Made once with this page as delegate, then pointed at the new URL on later calls.
    if (!mInteractionController_) {
        mInteractionController_ = ui::DocumentInteractionController::interactionControllerWithURL(url);
        mInteractionController_->setDelegate(sharedAs<DVReceivedFilesVC>());
    } else {
        mInteractionController_->setURL(url);
    }
    auto page = view();
    // When the open-in menu cannot be shown, an error toast says so.
    if (!mInteractionController_->presentOpenInMenuFromRectInViewAnimated(page->bounds(), page, true))
        ui::kl_showErrorDuration(page, KLLocalizedString("此应用无法打开该文件"), kToastDuration);
}

std::shared_ptr<ui::ViewController> DVReceivedFilesVC::documentInteractionControllerViewControllerForPreview(
    ui::DocumentInteractionController&) {
    return sharedAs<DVReceivedFilesVC>();
}
