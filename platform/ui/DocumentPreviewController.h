#pragma once
// The system document previewer's stand-in: a controller (usually embedded as a child)
// that asks its data source for the number of items and each item's file URL, and shows
// the current item:
//   - plain text (UTF-16 with a byte-order mark, else UTF-8), read and decoded off the main
//     thread and shown as it arrives (DocumentTextLoader), laid out lazily: only what is
//     seen, piece by piece (DocumentTextView);
//   - a picture (PNG, JPEG, GIF; the first frame), decoded off the main thread under the
//     bound for pictures from others (the file came from a message), fitted to the page;
//   - a PDF, page under page, each drawn only when seen (DocumentPdfView);
//   - an audio or video file, played with the project's player and its controls
//     (DocumentMediaView), starting paused;
//   - any other file (or one of the above that cannot be read as such): its kind's icon
//     (from the icon provider), its name and its size;
//   - a file that cannot be read: a line saying it cannot be shown.
// The item is looked at when the view loads and on reloadData; text and pictures show
// "Loading" until their worker hands them over. Main thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/Image.h"
#include "ui/ViewController.h"

namespace ui {

class DocumentMediaView;
class DocumentPdfView;
class DocumentTextLoader;
class DocumentTextView;
class ImageView;
class Label;
class DocumentPreviewController;

// "file://" and the path, percent-encoded but for unreserved characters and "/".
std::string fileURLWithPath(const std::string& path);
// The path of a file URL (decoded); any other text is taken as a path as it is.
std::string pathOfFileURL(const std::string& url);

class DocumentPreviewControllerDataSource {
public:
    virtual ~DocumentPreviewControllerDataSource() = default;
    virtual int64_t numberOfPreviewItemsInPreviewController(DocumentPreviewController& controller) = 0;
    // A file URL ("file:///...") or a plain path.
    virtual std::string previewControllerPreviewItemAtIndex(DocumentPreviewController& controller, int64_t index) = 0;
};

class DocumentPreviewControllerDelegate {
public:
    virtual ~DocumentPreviewControllerDelegate() = default;
    virtual void previewControllerDidDismiss(DocumentPreviewController&) {}
};

class DocumentPreviewController : public ViewController {
public:
    enum class Display { Nothing, Loading, Text, Picture, FileInfo, Unreadable, Pdf, Media };
    using IconProvider = std::function<gfx::ImagePtr(const std::string& fileName)>;

    DocumentPreviewController();
    ~DocumentPreviewController() override;

    std::shared_ptr<DocumentPreviewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<DocumentPreviewControllerDataSource>& d) { dataSource_ = d; }
    std::shared_ptr<DocumentPreviewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DocumentPreviewControllerDelegate>& d) { delegate_ = d; }
    // The icon of a file the previewer cannot show itself; none draws no icon.
    void setIconProvider(IconProvider provider) { iconProvider_ = std::move(provider); }

    int64_t currentPreviewItemIndex() const { return index_; }
    void setCurrentPreviewItemIndex(int64_t index);
    void reloadData();

    // What the page shows now, and its text (the decoded text so far, the file line, or the
    // notice; "" for a picture, a PDF or a media file).
    Display display() const { return display_; }
    std::string displayedText() const;
    // True while the item is still being read: nothing shown yet, or more text to come.
    bool isLoading() const;
    // The view that shows the item, when it is of that kind (else null).
    const std::shared_ptr<DocumentTextView>& textView() const { return textView_; }
    const std::shared_ptr<DocumentPdfView>& pdfView() const { return pdfView_; }
    const std::shared_ptr<DocumentMediaView>& mediaView() const { return mediaView_; }
    // The path of the item shown ("" when none).
    const std::string& itemPath() const { return itemPath_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void clearContent();
    void showText();
    void showPicture();
    void showFileInfo();
    void show(std::shared_ptr<View> content);
    std::weak_ptr<DocumentPreviewControllerDataSource> dataSource_;
    std::weak_ptr<DocumentPreviewControllerDelegate> delegate_;
    IconProvider iconProvider_;
    int64_t index_ = 0;
    Display display_ = Display::Nothing;
    std::string displayedText_;
    std::string itemPath_;
    std::string itemName_;
    size_t itemSize_ = 0;
    std::shared_ptr<DocumentTextLoader> textLoader_;
    std::shared_ptr<std::atomic<bool>> pictureCancelled_;
    std::shared_ptr<DocumentTextView> textView_;
    std::shared_ptr<DocumentPdfView> pdfView_;
    std::shared_ptr<DocumentMediaView> mediaView_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<ImageView> iconView_;
    std::shared_ptr<Label> infoLabel_;
};

}  // namespace ui
