#pragma once
// The file preview page: one local file of a received file message inside the document
// previewer, under the navigation bar. JPEG and PNG files (exact endings ".jpg", ".JPG",
// ".jpeg", ".JPEG", ".png", ".PNG") get a button that saves the picture into the album.
// A ".txt"/".TXT" file is shown through a preview copy in the temporary folder, re-encoded
// as UTF-16 with a byte-order mark (from UTF-8, else GB 18030) so the whole text shows;
// the received file itself is never rewritten. The copy is made on a worker, run by run,
// with a loading sign on the page, and the previewer is given the item once it is there;
// nothing reads a whole file on the main thread. Each page's copy is its own, in a folder
// of its own under the temporary folder's kPreviewCopiesFolder, and is removed when the page
// ends (or, when the page ended first, when its copy is done); copies left by an earlier run
// of the app are removed at start-up (removeStalePreviewCopies). A file that cannot be opened
// shows the file-missing view instead of the previewer.
// Main thread only (but previewCopy, which runs anywhere).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "ui/DocumentPreviewController.h"
#include "ui/ViewController.h"

class KLMessageItem;
namespace ui {
class ActivityIndicatorView;
class Button;
}

class DVScanFileVC : public ui::ViewController,
                     public ui::DocumentPreviewControllerDataSource,
                     public ui::DocumentPreviewControllerDelegate {
public:
    static constexpr double kToastDuration = 1.0;
    // Under the app's temporary folder: one folder per page's copy, named "<run>-<serial>"
    // (the run: 16 hex digits drawn at random once per run of the app), holding the copy
    // (under the file's own name).
    static constexpr const char* kPreviewCopiesFolder = "text-preview-copies";

    DVScanFileVC() = default;
    static std::shared_ptr<DVScanFileVC> initWithMessageModel(std::shared_ptr<KLMessageItem> message);
    ~DVScanFileVC() override;

    const std::shared_ptr<KLMessageItem>& messageItem() const { return messageItem_; }
    void setMessageItem(std::shared_ptr<KLMessageItem> m) { messageItem_ = std::move(m); }
    const std::string& filepath() const { return filepath_; }
    void setFilepath(const std::string& path) { filepath_ = path; }
    const std::shared_ptr<ui::DocumentPreviewController>& previewVC() const { return previewVC_; }
    const std::shared_ptr<ui::Button>& saveBtn() const { return saveBtn_; }
    const std::shared_ptr<ui::View>& noMessageBakegroudView() const { return noMessageBakegroudView_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // One item, once the text's preview copy is ready (none while it is being made).
    int64_t numberOfPreviewItemsInPreviewController(ui::DocumentPreviewController&) override;
    std::string previewControllerPreviewItemAtIndex(ui::DocumentPreviewController&, int64_t index) override;
    void previewControllerDidDismiss(ui::DocumentPreviewController&) override;

    // The path the previewer shows for a text file: the re-encoded preview copy, or the
    // file itself when its text is neither UTF-8 nor GB 18030 (or the copy cannot be made).
    // Made on the calling thread.
    std::string backS();
    // The re-encoding itself: `path` decoded (UTF-8, else GB 18030) and written to `copy` as
    // UTF-16 with a byte-order mark, whole or not at all, reading a run at a time. Returns
    // `copy`, or `path` when the text is neither. Any thread; copies made at once to the
    // same `copy` do not disturb each other. `keepGoing` is asked before each run: false
    // stops the copy (and `path` is returned). `mostCarried`, when given, is raised to the
    // most bytes that waited from one run for the next.
    static std::string previewCopy(const std::string& path, const std::string& copy,
                                   const std::function<bool()>& keepGoing = nullptr, size_t* mostCarried = nullptr);
    // True while the text's preview copy is being made; the loading sign shows meanwhile.
    bool isPreparingText() const { return preparingText_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
    // The folder of this page's copy ("" before one was made).
    const std::string& previewCopyFolder() const { return copyFolder_; }
    // Removes the copies that earlier runs of the app left behind in the temporary folder
    // `tmpFolder` (the folders of kPreviewCopiesFolder named as above, of another run);
    // nothing else is touched. Any thread.
    static void removeStalePreviewCopies(const std::string& tmpFolder);
    void saveToLocal();
    void createLoadingView();

    static bool hasSaveableSuffix(const std::string& path);
    static void registerPage();

private:
    bool isText() const;
    std::string previewCopyPath();
    void prepareText();

    std::shared_ptr<KLMessageItem> messageItem_;
    std::string filepath_;
    std::string itemPath_;  // what the previewer shows
    std::string copyFolder_;
    bool preparingText_ = false;
    std::shared_ptr<ui::ActivityIndicatorView> loadingIndicator_;
    std::shared_ptr<ui::DocumentPreviewController> previewVC_;
    std::shared_ptr<ui::Button> saveBtn_;
    std::shared_ptr<ui::View> noMessageBakegroudView_;
};
