#pragma once
// The received-file page: the chat pushes it for a tapped file message. It shows the
// file's type icon, name and size and, by the file's extension (its last "."-piece):
//   - previewable (an exact, case-insensitive match among kPreviewableExtensions): the
//     "在线预览" button, which downloads the file with a percentage and opens DVScanFileVC;
//   - "rar" / "zip" (exact case): the archive guide with two App Store pages;
//   - anything else: the not-previewable notice.
// The bottom bar downloads (pause, resume with the partial data kept), then opens the
// file in another app. Files download into a temporary folder of their URL and move to
// the current user's place for that URL only when complete; only then do the message
// and its stored row get the path and kDVFinishDownloadToReloadDataNotification is
// posted. Errors: -1011 drops the partial data, -999 (a stop) is silent, any other shows
// "请检查你的网络" for 1.5 s. The page stops its download when it disappears.
// What arrived is never fetched again: a stop keeps the partial data for a resume with
// Range, and a stop that comes after the last byte (the transfer had ended, its result
// not yet seen here) lands the whole file as a finished download would (state 3, never
// the preview); a whole file found at the temporary path when a download starts lands
// as that download would have.
// Main thread only.
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "ui/DocumentInteractionController.h"
#include "ui/ViewController.h"

class KLBaseRequest;
class KLFileInfoView;
class KLFileToolBarView;
class KLMessageItem;
class KLNotSupportGuideView;
namespace net {
struct Error;
}
namespace ui {
class Button;
class Label;
class ScrollView;
}  // namespace ui

// Posted (no object) when a received file has reached its place; the chat reloads.
inline constexpr const char* kDVFinishDownloadToReloadDataNotification = "kDVFinishDownloadToReloadDataNotification";

class DVReceivedFilesVC : public ui::ViewController, public ui::DocumentInteractionControllerDelegate {
public:
    static constexpr const char* kPreviewableExtensions =
        ".doc/.docx/.xml/.xls/.xlsx/.ppt/.pptx/.pdf/.log/.txt/.jpg/.png/.jpeg/.bmp/.ico/.gif/.mp3/.mp4/.csv/.pages/"
        ".key/.mov/.swf/.wav";
    static constexpr double kToastDuration = 1.5;
    static constexpr const char* kFileManagerAppStoreURL = "https://apps.apple.com/cn/app/id548984223";
    static constexpr const char* kArchiveToolAppStoreURL = "https://apps.apple.com/cn/app/id649649718";

    enum class Layout { Previewable, Archive, Notice };

    DVReceivedFilesVC() = default;
    ~DVReceivedFilesVC() override;

    const std::shared_ptr<KLMessageItem>& item() const { return item_; }
    void setItem(std::shared_ptr<KLMessageItem> item) { item_ = std::move(item); }
    const std::string& mFilePath() const { return mFilePath_; }
    const std::string& finalString() const { return finalString_; }
    const std::string& mTempPath() const { return mTempPath_; }
    const std::shared_ptr<KLBaseRequest>& reqTask() const { return reqTask_; }
    const std::shared_ptr<ui::DocumentInteractionController>& mInteractionController() const {
        return mInteractionController_;
    }
    std::shared_ptr<KLFileInfoView> fileInfoView() const { return fileInfoView_.lock(); }
    std::shared_ptr<KLFileToolBarView> toolView() const { return toolView_.lock(); }
    std::shared_ptr<ui::Button> reviewBtn();
    std::shared_ptr<ui::Label> indicatorLabel();
    std::shared_ptr<ui::Label> remindLabel();
    std::shared_ptr<KLNotSupportGuideView> guideView();
    // The archive layout's own guide and scroll view (null in the other layouts).
    std::shared_ptr<KLNotSupportGuideView> archiveGuideView() const { return archiveGuide_.lock(); }
    std::shared_ptr<ui::ScrollView> archiveScrollView() const { return archiveScroll_.lock(); }
    Layout layout() const { return layout_; }

    // The file's shown name: the message's name, else the URL's last piece.
    std::string displayFileName() const;
    static std::string extensionOfName(const std::string& name);
    static bool isPreviewableExtension(const std::string& extension);
    static bool isArchiveExtension(const std::string& extension);
    static Layout layoutForName(const std::string& name);
    // Where a page's content starts: below its navigation bar when one is shown over the
    // page's view, else below the safe area's top.
    static double contentTopOfPage(ui::ViewController& page);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    void createMainUI();
    bool hasLocalFile() const;
    void handleOperate(int64_t code);
    void downloadFileFromServer(bool preview);
    void pauseDownload();
    void reviewClicked();
    void previewFile();
    void openFileFromOtherApp();
    std::shared_ptr<ui::ViewController> documentInteractionControllerViewControllerForPreview(
        ui::DocumentInteractionController&) override;

    static void registerPage();

private:
    void downloadProgress(bool preview, int64_t completed, int64_t total);
    void downloadFinished(bool preview, bool success, const std::optional<net::Error>& error);
    bool moveDownloadedFile();
    bool hasWholeDownload() const;
    // Stops the running download, if any; see the header's note on a stop after the last byte.
    void stopDownload();

    std::shared_ptr<KLMessageItem> item_;
    std::string mFilePath_, finalString_, mTempPath_;
    std::shared_ptr<KLBaseRequest> reqTask_;
    std::shared_ptr<ui::DocumentInteractionController> mInteractionController_;
    std::weak_ptr<KLFileInfoView> fileInfoView_;
    std::weak_ptr<KLFileToolBarView> toolView_;
    std::shared_ptr<ui::Button> reviewBtn_;
    std::shared_ptr<ui::Label> indicatorLabel_, remindLabel_;
    std::shared_ptr<KLNotSupportGuideView> guideView_;
    std::weak_ptr<KLNotSupportGuideView> archiveGuide_;
    std::weak_ptr<ui::ScrollView> archiveScroll_;
    Layout layout_ = Layout::Notice;
};
