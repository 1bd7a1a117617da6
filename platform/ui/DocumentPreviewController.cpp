/*
 * Picks how to show the data source's current item and builds the one view for it. reloadData
 * clears the last item, turns the item's URL into a path and checks that the file is readable. It
 * then tries text, picture, PDF and media by extension, and falls back to the file's icon, name
 * and size. Text and pictures are read on a background queue and hand their result back on the
 * main run loop; clearContent cancels both, so a late result for an earlier item is dropped.
 * viewDidLayoutSubviews fits each content view to the page.
 */
#include "ui/DocumentPreviewController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "graphics/Font.h"
#include "graphics/ImageLimits.h"
#include "graphics/PdfDocument.h"
#include "ui/DocumentMediaView.h"
#include "ui/DocumentPdfView.h"
#include "ui/DocumentTextLoader.h"
#include "ui/DocumentTextView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

namespace {


// Only a dot after the last slash counts: "a/b.TXT" gives "txt", while "dir.v/file" and "file"
// give "".
std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool isTextKind(const std::string& ext) {
    for (const char* k : {"txt", "log", "csv", "xml", "json", "md", "text"})
        if (ext == k) return true;
    return false;
}

bool isVideoKind(const std::string& ext) {
    for (const char* k : {"mp4", "mov", "m4v", "3gp", "mkv", "webm", "avi"})
        if (ext == k) return true;
    return false;
}

bool isAudioKind(const std::string& ext) {
    for (const char* k : {"aac", "m4a", "mp3", "wav", "amr", "ogg", "opus", "flac", "caf"})
        if (ext == k) return true;
    return false;
}

// The size of a regular file that can be opened for reading.
std::optional<size_t> readableSize(const std::string& path) {
    std::error_code ec;
    // The error_code forms keep a missing or unreachable file from throwing; each failure ends as
    // nullopt.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    // Opening the stream catches a file that exists but cannot be read, which the size alone would
    // not show.
    if (ec || !std::ifstream(path, std::ios::binary)) return std::nullopt;
    return size_t(size);
}

// The limit on a received picture's file, checked before anything is read: the same as the
// picture downloader's for a body from the network.
constexpr uintmax_t kPictureFileBytes = 16u * 1024 * 1024;

// The one decode of a previewed picture. The file came with a message from someone else,
// so it gets the bound of pictures from the network: its size before it is read, its
// dimensions and frames before anything is inflated. Any thread.
gfx::ImagePtr decodeReceivedPicture(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before any byte is read, so a file over 16 MiB is never loaded; a read
    // that falls short of that size also fails.
    if (ec || size > kPictureFileBytes) return nullptr;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return nullptr;
    return gfx::decodeImage(bytes, 1, gfx::DecodeLimits::network());
}

bool isPictureKind(const std::string& ext) {
    for (const char* k : {"png", "jpg", "jpeg", "gif"})
        if (ext == k) return true;
    return false;
}

std::string sizeText(size_t bytes) {
    char buf[48];
    // Binary units with one decimal: 1536 bytes gives "1.5 KB", and 3145728 gives "3.0 MB".
    if (bytes < 1024) std::snprintf(buf, sizeof buf, "%zu B", bytes);
    else if (bytes < 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f KB", double(bytes) / 1024);
    else std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / (1024 * 1024));
    return buf;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string fileURLWithPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string pathOfFileURL(const std::string& url) {
    if (url.rfind("file://", 0) != 0) return url;
    std::string out;
    const std::string rest = url.substr(7);
    for (size_t i = 0; i < rest.size(); ++i) {
        // Only a full, valid escape is decoded; a "%" without two hex digits after it is kept as
        // written.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            out.push_back(char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
            i += 2;
        } else {
            out.push_back(rest[i]);
        }
    }
    return out;
}

DocumentPreviewController::DocumentPreviewController() = default;

// Both workers capture `this` in their handlers; cancelling keeps them from calling into a
// destroyed controller.
DocumentPreviewController::~DocumentPreviewController() {
    if (textLoader_) textLoader_->cancel();
    if (pictureCancelled_) *pictureCancelled_ = true;
}

void DocumentPreviewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::white());
    reloadData();
}

void DocumentPreviewController::setCurrentPreviewItemIndex(int64_t index) {
    index_ = index;
    if (isViewLoaded()) reloadData();
}

void DocumentPreviewController::clearContent() {
    if (textLoader_) textLoader_->cancel();
    textLoader_.reset();
    if (pictureCancelled_) *pictureCancelled_ = true;
    pictureCancelled_.reset();
    // Each view is detached before its pointer goes, so the page never keeps the previous item's
    // view.
    for (auto* v : std::initializer_list<View*>{textView_.get(), pdfView_.get(), mediaView_.get(), imageView_.get(),
                                                 iconView_.get(), infoLabel_.get()})
        if (v) v->removeFromSuperview();
    textView_.reset();
    pdfView_.reset();
    mediaView_.reset();
    imageView_.reset();
    iconView_.reset();
    infoLabel_.reset();
    display_ = Display::Nothing;
    displayedText_.clear();
}

std::string DocumentPreviewController::displayedText() const {
    return textView_ ? textView_->text() : displayedText_;
}

bool DocumentPreviewController::isLoading() const {
    // Text stays loading after its first run appears, until the end handler drops the loader.
    return display_ == Display::Loading || (display_ == Display::Text && textLoader_ != nullptr);
}

void DocumentPreviewController::show(std::shared_ptr<View> content) {
    view()->addSubview(std::move(content));
    // Layout runs at once, so the new view gets its frame without waiting for the next pass.
    viewDidLayoutSubviews();
}

void DocumentPreviewController::reloadData() {
    clearContent();
    itemPath_.clear();
    itemName_.clear();
    itemSize_ = 0;
    auto source = dataSource();
    if (!source) return;
    const int64_t count = source->numberOfPreviewItemsInPreviewController(*this);
    // An index outside the item range leaves the page empty, with display Nothing.
    if (count < 1 || index_ < 0 || index_ >= count) return;
    itemPath_ = pathOfFileURL(source->previewControllerPreviewItemAtIndex(*this, index_));
    const auto slash = itemPath_.find_last_of('/');
    itemName_ = itemPath_.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string ext = lowerExtension(itemPath_);
    const auto size = readableSize(itemPath_);

    if (!size) {
        display_ = Display::Unreadable;
        displayedText_ = "无法显示此文件";
        infoLabel_ = Label::withText(displayedText_, gfx::Font::systemFont(15), gfx::Color::rgb(128, 128, 128));
        infoLabel_->setTextAlignment(gfx::TextAlignment::Center);
        infoLabel_->setNumberOfLines(0);
        show(infoLabel_);
        return;
    }
    itemSize_ = *size;
    if (isTextKind(ext)) return showText();
    if (isPictureKind(ext)) return showPicture();
    if (ext == "pdf") {
        // A PDF that does not open or has no pages falls through to the file line.
        if (auto document = gfx::PdfDocument::open(itemPath_); document && document->pageCount() > 0) {
            display_ = Display::Pdf;
            pdfView_ = std::make_shared<DocumentPdfView>(std::move(document));
            show(pdfView_);
            return;
        }
    }
    if (isVideoKind(ext) || isAudioKind(ext)) {
        auto media = DocumentMediaView::make(itemPath_, isVideoKind(ext));
        // A media file the player refuses is dropped here and shown as a file instead.
        if (media->isPlayable()) {
            display_ = Display::Media;
            mediaView_ = media;
            show(mediaView_);
            return;
        }
    }
    showFileInfo();
}

// The text view comes with the first run; until then the page is loading. A file found not
// to be text (even after its first screens were shown) is shown as a file.
void DocumentPreviewController::showText() {
    display_ = Display::Loading;
    // Both handlers run on the main thread and capture `this`; clearContent and the destructor
    // cancel the loader, which clears them.
    textLoader_ = DocumentTextLoader::start(
        itemPath_,
        [this](DocumentTextView::Chunk run) {
            if (!textView_) {
                display_ = Display::Text;
                textView_ = std::make_shared<DocumentTextView>(gfx::Font::systemFont(15), gfx::Color::black());
                show(textView_);
            }
            textView_->append(std::move(run));
        },
        [this](bool isText) {
            // Dropping the loader first makes isLoading false before the view is finished or
            // replaced.
            textLoader_.reset();
            if (isText && textView_) {
                textView_->finish();
                return;
            }
            // Text shown so far is taken away when the file proves not to be text, for example
            // invalid UTF-8 after the first screens.
            if (textView_) textView_->removeFromSuperview();
            textView_.reset();
            showFileInfo();
        });
}

void DocumentPreviewController::showPicture() {
    display_ = Display::Loading;
    // Each picture gets a fresh flag. clearContent sets it, and both the worker and the
    // main-thread task check it, so a decode for an earlier item is never shown.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    pictureCancelled_ = cancelled;
    fnd::globalQueue(fnd::QueuePriority::Default).async([this, cancelled, path = itemPath_] {
        if (*cancelled) return;
        gfx::ImagePtr image = decodeReceivedPicture(path);
        // `this` is only touched on the main thread, where cancelling happens too.
        fnd::RunLoop::main().post([this, cancelled, image] {
            if (*cancelled) return;
            pictureCancelled_.reset();
            // A file that is too large, unreadable or not decodable within the limits is shown by
            // name and size.
            if (!image) return showFileInfo();
            display_ = Display::Picture;
            imageView_ = std::make_shared<ImageView>(image);
            imageView_->setContentMode(ContentMode::ScaleAspectFit);
            show(imageView_);
        });
    });
}

void DocumentPreviewController::showFileInfo() {
    display_ = Display::FileInfo;
    displayedText_ = itemName_ + "\n" + sizeText(itemSize_);
    // The icon appears only when a provider is set and returns an image for this name.
    if (iconProvider_)
        if (auto icon = iconProvider_(itemName_)) {
            iconView_ = std::make_shared<ImageView>(icon);
            view()->addSubview(iconView_);
        }
    infoLabel_ = Label::withText(displayedText_, gfx::Font::systemFont(15), gfx::Color::rgb(51, 51, 51));
    infoLabel_->setTextAlignment(gfx::TextAlignment::Center);
    infoLabel_->setNumberOfLines(0);
    show(infoLabel_);
}

void DocumentPreviewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    if (!isViewLoaded()) return;
    const gfx::Rect b = view()->bounds();
    if (textView_) textView_->setFrame(b);
    if (pdfView_) pdfView_->setFrame(b);
    if (mediaView_) mediaView_->setFrame(b);
    if (imageView_) imageView_->setFrame(b);
    // With an icon, its 60-point square ends at 35% of the height and the label starts 12 points
    // below: on a 375x600 page the icon sits at 157.5,150 and the label at y 222. Without an icon
    // the label is centred vertically.
    double y = b.height() * 0.35;
    if (iconView_) {
        iconView_->setFrame({(b.width() - 60) / 2, y - 60, 60, 60});
        y += 12;
    }
    if (infoLabel_) {
        const double width = std::max(0.0, b.width() - 30);
        // The label keeps 15 points on each side and takes the height its text needs.
        const gfx::Size fit = infoLabel_->sizeThatFits({width, 1e6});
        infoLabel_->setFrame({15, iconView_ ? y : (b.height() - fit.height) / 2, width, fit.height});
    }
}

}  // namespace ui
