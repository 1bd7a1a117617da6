#include "ui/DocumentPreviewController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/TextEncoding.h"
#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "graphics/PdfDocument.h"
#include "ui/DocumentMediaView.h"
#include "ui/DocumentPdfView.h"
#include "ui/DocumentTextView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

namespace {


std::optional<std::string> readWhole(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One read of the whole size: tens of megabytes of text arrive at once.
    const auto size = std::filesystem::file_size(path, ec);
    std::string bytes;
    if (!ec && size > 0) {
        bytes.resize(size_t(size));
        in.read(bytes.data(), std::streamsize(size));
        bytes.resize(size_t(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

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
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::ifstream(path, std::ios::binary)) return std::nullopt;
    return size_t(size);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// The text of a file in UTF-8: UTF-16 with a byte-order mark, else strict UTF-8.
std::shared_ptr<const std::string> decodeText(const std::string& path) {
    auto bytes = readWhole(path);
    if (!bytes) return nullptr;
    if (auto utf16 = fnd::decodeUtf16WithBom(*bytes)) return std::make_shared<const std::string>(gfx::utf16ToUtf8(*utf16));
    if (!isValidUtf8(*bytes)) return nullptr;
    return std::make_shared<const std::string>(std::move(*bytes));
}

bool isPictureKind(const std::string& ext) {
    for (const char* k : {"png", "jpg", "jpeg", "gif"})
        if (ext == k) return true;
    return false;
}

std::string sizeText(size_t bytes) {
    char buf[48];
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
    itemPath_.clear();
}

const std::string& DocumentPreviewController::displayedText() const {
    return textView_ ? textView_->text() : displayedText_;
}

void DocumentPreviewController::reloadData() {
    clearContent();
    auto source = dataSource();
    if (!source) return;
    const int64_t count = source->numberOfPreviewItemsInPreviewController(*this);
    if (count < 1 || index_ < 0 || index_ >= count) return;
    itemPath_ = pathOfFileURL(source->previewControllerPreviewItemAtIndex(*this, index_));
    auto page = view();
    const std::string name = itemPath_.substr(itemPath_.find_last_of('/') == std::string::npos ? 0 : itemPath_.find_last_of('/') + 1);
    const std::string ext = lowerExtension(itemPath_);
    const auto size = readableSize(itemPath_);

    if (!size) {
        display_ = Display::Unreadable;
        displayedText_ = "无法显示此文件";
        infoLabel_ = Label::withText(displayedText_, gfx::Font::systemFont(15), gfx::Color::rgb(128, 128, 128));
        infoLabel_->setTextAlignment(gfx::TextAlignment::Center);
        infoLabel_->setNumberOfLines(0);
        page->addSubview(infoLabel_);
        viewDidLayoutSubviews();
        return;
    }
    if (isTextKind(ext)) {
        if (auto text = decodeText(itemPath_)) {
            display_ = Display::Text;
            textView_ = std::make_shared<DocumentTextView>(std::move(text), gfx::Font::systemFont(15), gfx::Color::black());
            page->addSubview(textView_);
            viewDidLayoutSubviews();
            return;
        }
    }
    if (isPictureKind(ext)) {
        const auto bytes = readWhole(itemPath_);
        if (auto image = bytes ? gfx::Image::decode(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()) : nullptr) {
            display_ = Display::Picture;
            imageView_ = std::make_shared<ImageView>(image);
            imageView_->setContentMode(ContentMode::ScaleAspectFit);
            page->addSubview(imageView_);
            viewDidLayoutSubviews();
            return;
        }
    }
    if (ext == "pdf") {
        if (auto document = gfx::PdfDocument::open(itemPath_); document && document->pageCount() > 0) {
            display_ = Display::Pdf;
            pdfView_ = std::make_shared<DocumentPdfView>(std::move(document));
            page->addSubview(pdfView_);
            viewDidLayoutSubviews();
            return;
        }
    }
    if (isVideoKind(ext) || isAudioKind(ext)) {
        auto media = DocumentMediaView::make(itemPath_, isVideoKind(ext));
        if (media->isPlayable()) {
            display_ = Display::Media;
            mediaView_ = media;
            page->addSubview(mediaView_);
            viewDidLayoutSubviews();
            return;
        }
    }
    display_ = Display::FileInfo;
    displayedText_ = name + "\n" + sizeText(*size);
    if (iconProvider_)
        if (auto icon = iconProvider_(name)) {
            iconView_ = std::make_shared<ImageView>(icon);
            page->addSubview(iconView_);
        }
    infoLabel_ = Label::withText(displayedText_, gfx::Font::systemFont(15), gfx::Color::rgb(51, 51, 51));
    infoLabel_->setTextAlignment(gfx::TextAlignment::Center);
    infoLabel_->setNumberOfLines(0);
    page->addSubview(infoLabel_);
    viewDidLayoutSubviews();
}

void DocumentPreviewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    if (!isViewLoaded()) return;
    const gfx::Rect b = view()->bounds();
    if (textView_) textView_->setFrame(b);
    if (pdfView_) pdfView_->setFrame(b);
    if (mediaView_) mediaView_->setFrame(b);
    if (imageView_) imageView_->setFrame(b);
    double y = b.height() * 0.35;
    if (iconView_) {
        iconView_->setFrame({(b.width() - 60) / 2, y - 60, 60, 60});
        y += 12;
    }
    if (infoLabel_) {
        const double width = std::max(0.0, b.width() - 30);
        const gfx::Size fit = infoLabel_->sizeThatFits({width, 1e6});
        infoLabel_->setFrame({15, iconView_ ? y : (b.height() - fit.height) / 2, width, fit.height});
    }
}

}  // namespace ui
