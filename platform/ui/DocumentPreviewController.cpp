#include "ui/DocumentPreviewController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "foundation/TextEncoding.h"
#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

namespace ui {

namespace {

constexpr double kTextInset = 12;

std::optional<std::string> readWhole(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    if (textScroll_) textScroll_->removeFromSuperview();
    if (imageView_) imageView_->removeFromSuperview();
    if (iconView_) iconView_->removeFromSuperview();
    if (infoLabel_) infoLabel_->removeFromSuperview();
    textScroll_.reset();
    textLabel_.reset();
    imageView_.reset();
    iconView_.reset();
    infoLabel_.reset();
    display_ = Display::Nothing;
    displayedText_.clear();
    itemPath_.clear();
}

void DocumentPreviewController::reloadData() {
    clearContent();
    auto source = dataSource();
    if (!source) return;
    const int64_t count = source->numberOfPreviewItemsInPreviewController(*this);
    if (count < 1 || index_ < 0 || index_ >= count) return;
    itemPath_ = pathOfFileURL(source->previewControllerPreviewItemAtIndex(*this, index_));
    auto page = view();
    const auto bytes = itemPath_.empty() ? std::nullopt : readWhole(itemPath_);
    const std::string name = itemPath_.substr(itemPath_.find_last_of('/') == std::string::npos ? 0 : itemPath_.find_last_of('/') + 1);
    const std::string ext = lowerExtension(itemPath_);

    if (!bytes) {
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
        std::optional<std::u16string> text = fnd::decodeUtf16WithBom(*bytes);
        if (!text) text = fnd::decodeUtf8Strict(*bytes);
        if (text) {
            display_ = Display::Text;
            displayedText_ = gfx::utf16ToUtf8(*text);
            textScroll_ = std::make_shared<ScrollView>();
            // The text engine ends a paragraph at NUL; the rest of the file is still shown.
            std::string shown = displayedText_;
            for (auto& c : shown)
                if (c == '\0') c = ' ';
            textLabel_ = Label::withText(shown, gfx::Font::systemFont(15), gfx::Color::black());
            textLabel_->setNumberOfLines(0);
            textScroll_->addSubview(textLabel_);
            page->addSubview(textScroll_);
            viewDidLayoutSubviews();
            return;
        }
    }
    if (isPictureKind(ext)) {
        if (auto image = gfx::Image::decode(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size())) {
            display_ = Display::Picture;
            imageView_ = std::make_shared<ImageView>(image);
            imageView_->setContentMode(ContentMode::ScaleAspectFit);
            page->addSubview(imageView_);
            viewDidLayoutSubviews();
            return;
        }
    }
    display_ = Display::FileInfo;
    displayedText_ = name + "\n" + sizeText(bytes->size());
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
    if (textScroll_ && textLabel_) {
        textScroll_->setFrame(b);
        const double width = std::max(0.0, b.width() - 2 * kTextInset);
        const gfx::Size fit = textLabel_->sizeThatFits({width, 1e7});
        textLabel_->setFrame({kTextInset, kTextInset, width, fit.height});
        textScroll_->setContentSize({b.width(), fit.height + 2 * kTextInset});
    }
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
