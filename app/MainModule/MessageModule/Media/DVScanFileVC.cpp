#include "DVScanFileVC.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "DVReceivedFilesVC.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "foundation/AppHome.h"
#include "foundation/TextEncoding.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "graphics/Font.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLFileTypeHelper.h"
#include "kits/KLPhotoKit.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ProgressView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"

namespace {

std::optional<std::string> readWhole(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A regular file that opens for reading; nothing of it is read.
bool isReadableFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec) && std::ifstream(path, std::ios::binary).good();
}

// Runs of this size are decoded at a time, each cut after its last line end (a line end is
// one byte in UTF-8 and in GB 18030 that no other character contains), else after its last
// whole character, so what waits for the next run stays under one character.
constexpr size_t kRunBytes = 1024 * 1024;

std::optional<std::u16string> decodeUtf8Run(std::string_view run, bool first) {
    // The decoder drops a byte-order mark at the start; only the text's own start has one.
    if (!first && run.substr(0, 3) == "\xEF\xBB\xBF") {
        auto rest = fnd::decodeUtf8Strict(std::string("a").append(run));
        if (rest) rest->erase(0, 1);
        return rest;
    }
    return fnd::decodeUtf8Strict(run);
}

std::optional<std::u16string> decodeGbRun(std::string_view run, bool) { return fnd::decodeGb18030Strict(run); }

// Where UTF-8 text may be cut: before the character that may still be incomplete.
size_t utf8CharacterEnd(std::string_view text) {
    size_t end = text.size();
    for (int k = 0; k < 4 && end > 0; ++k) {
        --end;
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) return end;
    }
    return text.size();  // not UTF-8 at all; the decoder refuses it
}

// Where GB 18030 text that starts on a character may be cut: after its last whole
// character. Its second bytes look like first bytes, so it is read from the start.
size_t gbCharacterEnd(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (b >= 0x81 && b <= 0xFE) {
            if (i + 1 >= text.size()) break;
            const auto next = static_cast<unsigned char>(text[i + 1]);
            length = next >= 0x30 && next <= 0x39 ? 4 : 2;
        }
        if (i + length > text.size()) break;
        i += length;
    }
    return i;
}

struct Encoding {
    std::optional<std::u16string> (*decode)(std::string_view run, bool first);
    size_t (*characterEnd)(std::string_view text);
};
constexpr Encoding kUtf8{decodeUtf8Run, utf8CharacterEnd};
constexpr Encoding kGb18030{decodeGbRun, gbCharacterEnd};

enum class Reencoded { Done, Failed, Stopped };

// `in` decoded run by run into `out` as UTF-16 (host byte order) behind a byte-order mark.
Reencoded reencode(std::ifstream& in, std::ofstream& out, const Encoding& encoding,
                   const std::function<bool()>& keepGoing, size_t* mostCarried) {
    const char16_t bom = 0xFEFF;
    out.write(reinterpret_cast<const char*>(&bom), sizeof bom);
    std::vector<char> buffer(kRunBytes);
    std::string text;
    bool first = true;
    for (;;) {
        if (keepGoing && !keepGoing()) return Reencoded::Stopped;
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const size_t got = size_t(in.gcount());
        if (in.bad()) return Reencoded::Failed;
        const bool atEnd = got < buffer.size() || in.peek() == std::char_traits<char>::eof();
        const size_t carried = text.size();  // holds no line end
        text.append(buffer.data(), got);
        size_t end = text.size();
        if (!atEnd) {
            const size_t nl = std::string_view(text).substr(carried).rfind('\n');
            end = nl != std::string_view::npos ? carried + nl + 1 : encoding.characterEnd(text);
        }
        if (end > 0 || (atEnd && first)) {
            auto units = encoding.decode(std::string_view(text).substr(0, end), first);
            if (!units) return Reencoded::Failed;
            out.write(reinterpret_cast<const char*>(units->data()), std::streamsize(units->size() * sizeof(char16_t)));
            if (!out) return Reencoded::Failed;
            text.erase(0, end);
            first = false;
        }
        if (mostCarried) *mostCarried = std::max(*mostCarried, text.size());
        if (atEnd) return Reencoded::Done;
    }
}

// This run of the app, in the names of its copies' folders: a process id alone may come
// again in a later run (a container starts its programs with the same ones).
const std::string& runName() {
    static const std::string name = [] {
        std::random_device device;
        char text[17];
        std::snprintf(text, sizeof text, "%08x%08x", unsigned(device()), unsigned(device()));
        return std::string(text);
    }();
    return name;
}

// A folder of one page's copy: "<16 hex digits of its run>-<serial>".
bool isCopyFolderName(const std::string& name) {
    if (name.size() < 18 || name[16] != '-') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool ok = i < 16 ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') : i == 16 || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

void removeFolder(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::shared_ptr<DVScanFileVC> DVScanFileVC::initWithMessageModel(std::shared_ptr<KLMessageItem> message) {
    auto page = std::make_shared<DVScanFileVC>();
    page->messageItem_ = std::move(message);
    return page;
}

DVScanFileVC::~DVScanFileVC() {
    if (previewVC_) {
        previewVC_->setDelegate(nullptr);
        previewVC_->setDataSource(nullptr);
        if (previewVC_->isViewLoaded()) previewVC_->view()->removeFromSuperview();
        previewVC_->removeFromParent();
        previewVC_.reset();
    }
    // No other page shows this copy. A copy still being made is dropped by its worker, and
    // its folder removed again once it is done (see prepareText).
    removeFolder(copyFolder_);
}

void DVScanFileVC::removeStalePreviewCopies(const std::string& tmpFolder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(tmpFolder) / kPreviewCopiesFolder;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec))) return;
    const std::string mine = runName() + "-";
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isCopyFolderName(name) || name.rfind(mine, 0) == 0) continue;
        std::error_code removed;
        fs::remove_all(it->path(), removed);
    }
}

void DVScanFileVC::registerPage() { KLPageRegistry::registerPlain<DVScanFileVC>("DVScanFileVC"); }

bool DVScanFileVC::hasSaveableSuffix(const std::string& path) {
    for (const char* s : {".jpg", ".JPG", ".jpeg", ".JPEG", ".PNG", ".png"})
        if (endsWith(path, s)) return true;
    return false;
}

void DVScanFileVC::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(messageItem_ ? messageItem_->filename().value_or("") : "");
    auto page = view();
    page->setBackgroundColor(gfx::Color::white());
    if (!isReadableFile(filepath_)) {
        createLoadingView();
        return;
    }
    itemPath_ = filepath_;
    if (isText()) prepareText();
    previewVC_ = std::make_shared<ui::DocumentPreviewController>();
    previewVC_->setIconProvider([](const std::string& name) { return KLFileTypeHelper::matchImageWithName(name); });
    previewVC_->setDataSource(sharedAs<DVScanFileVC>());
    addChild(previewVC_);
    auto preview = previewVC_->view();
    preview->setBackgroundColor(gfx::Color::white());
    page->addSubview(preview);
    previewVC_->didMoveToParent(this);
    if (preparingText_) {
        // A copy of a big text takes seconds: the page says it is loading meanwhile.
        loadingIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Large);
        loadingIndicator_->setColor(gfx::Color::rgb(128, 128, 128));
        page->addSubview(loadingIndicator_);
        loadingIndicator_->startAnimating();
    }

    if (hasSaveableSuffix(filepath_)) {
        saveBtn_ = ui::Button::create(ui::ButtonType::Custom);
        saveBtn_->setImage(gfx::Image::named("btn_file_review_download_normal"));
        std::weak_ptr<DVScanFileVC> weak = sharedAs<DVScanFileVC>();
        saveBtn_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->saveToLocal(); }, ui::TouchUpInside);
        page->addSubview(saveBtn_);
    }
    viewDidLayoutSubviews();
}

void DVScanFileVC::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (!isViewLoaded()) return;
    auto page = view();
    const gfx::Rect screen = ui::Screen::main().bounds();
    if (previewVC_ && previewVC_->isViewLoaded()) {
        // The previewer sits under the navigation bar, never taller than the page below it.
        const double bottom = KLHasBottomSafeArea() ? 34 : 0;
        const double top = DVReceivedFilesVC::contentTopOfPage(*this);
        const double height = std::min(screen.height() - bottom - KLStatusBarHeight(), page->bounds().height() - top);
        previewVC_->view()->setFrame({0, top, screen.width(), std::max(0.0, height)});
        if (loadingIndicator_) {
            const gfx::Rect f = previewVC_->view()->frame();
            const gfx::Rect s = loadingIndicator_->frame();
            loadingIndicator_->setFrame({f.midX() - s.width() / 2, f.midY() - s.height() / 2, s.width(), s.height()});
        }
    }
    const gfx::Rect b = page->bounds();
    if (saveBtn_) saveBtn_->setFrame({b.width() - 5 - 49, b.height() - page->safeAreaInsets().bottom - 5 - 49, 49, 49});
    if (noMessageBakegroudView_) noMessageBakegroudView_->setFrame(b);
}

int64_t DVScanFileVC::numberOfPreviewItemsInPreviewController(ui::DocumentPreviewController&) {
    return preparingText_ ? 0 : 1;
}

std::string DVScanFileVC::previewControllerPreviewItemAtIndex(ui::DocumentPreviewController&, int64_t) {
    return ui::fileURLWithPath(itemPath_.empty() ? filepath_ : itemPath_);
}

void DVScanFileVC::previewControllerDidDismiss(ui::DocumentPreviewController&) {
    if (auto nav = navigationController()) nav->popViewController(true);
}

bool DVScanFileVC::isText() const { return endsWith(filepath_, ".txt") || endsWith(filepath_, ".TXT"); }

// The page's own folder: two pages of one file (one left while the other opens) never share
// a copy, so the one that ends removes only its own.
std::string DVScanFileVC::previewCopyPath() {
    if (copyFolder_.empty()) {
        static std::atomic<uint64_t> serial{0};
        const std::string folder =
            fnd::AppHome::tmp() + "/" + kPreviewCopiesFolder + "/" + runName() + "-" + std::to_string(++serial);
        if (!fnd::AppHome::ensureDirectory(folder)) return "";
        copyFolder_ = folder;
    }
    return copyFolder_ + "/" + KLFileManagerHelper::safeFileNameWithFileurlFilename("", filepath_);
}

// The copy of a text of any size is made on a worker; the page (held weakly there, so its
// last release stays on the main thread) hands the previewer its item when it is ready.
void DVScanFileVC::prepareText() {
    const std::string copy = previewCopyPath();
    if (copy.empty()) return;
    preparingText_ = true;
    std::weak_ptr<DVScanFileVC> weak = sharedAs<DVScanFileVC>();
    fnd::globalQueue(fnd::QueuePriority::Default).async([weak, path = filepath_, copy, folder = copyFolder_] {
        // A page that is gone needs no copy (expired() takes no reference to it).
        std::string item = previewCopy(path, copy, [weak] { return !weak.expired(); });
        fnd::RunLoop::main().post([weak, item = std::move(item), folder] {
            auto self = weak.lock();
            if (!self) {
                // The page ended while its copy was made: what the copy left goes too.
                removeFolder(folder);
                return;
            }
            self->preparingText_ = false;
            self->itemPath_ = item;
            if (self->loadingIndicator_) {
                self->loadingIndicator_->stopAnimating();
                self->loadingIndicator_->removeFromSuperview();
                self->loadingIndicator_.reset();
            }
            if (self->previewVC_ && self->previewVC_->isViewLoaded()) self->previewVC_->reloadData();
        });
    });
}

std::string DVScanFileVC::backS() {
    const std::string copy = previewCopyPath();
    return copy.empty() ? filepath_ : previewCopy(filepath_, copy);
}

std::string DVScanFileVC::previewCopy(const std::string& path, const std::string& copy,
                                      const std::function<bool()>& keepGoing, size_t* mostCarried) {
    // Two copies of one file may be made at once (a page left and opened again): each writes
    // a file of its own, and the one renamed last wins whole.
    static std::atomic<uint64_t> serial{0};
    const std::string temp = copy + "." + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".part";
    for (const Encoding* encoding : {&kUtf8, &kGb18030}) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return path;
        Reencoded result;
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            if (!out) return path;
            result = reencode(in, out, *encoding, keepGoing, mostCarried);
            out.close();
            if (out.fail() && result == Reencoded::Done) result = Reencoded::Failed;
        }
        if (result == Reencoded::Stopped) break;
        if (result != Reencoded::Done) continue;
        std::error_code ec;
        std::filesystem::rename(temp, copy, ec);
        if (!ec) return copy;
        break;
    }
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    return path;
}

void DVScanFileVC::saveToLocal() {
    auto page = view();
    ui::kl_showActivityMessage(page, KLLocalizedString("保存中"));
    const auto bytes = readWhole(filepath_).value_or("");
    std::weak_ptr<DVScanFileVC> weak = sharedAs<DVScanFileVC>();
    KLPhotoLibrary::shared().saveImageDataToSavedPhotosAlbum(
        std::vector<uint8_t>(bytes.begin(), bytes.end()),
        [weak](const std::string&, const std::optional<std::string>& error) {
            const bool failed = error.has_value();
            fnd::RunLoop::main().post([weak, failed] {
                auto self = weak.lock();
                if (!self) return;
                if (failed) {
                    ui::kl_showErrorDuration(self->view(), KLLocalizedString("保存失败"), kToastDuration);
                } else {
                    ui::kl_showSuccessDuration(self->view(), KLLocalizedString("保存成功"), kToastDuration);
                    if (self->saveBtn_) self->saveBtn_->setHidden(true);
                }
            });
        });
}

void DVScanFileVC::createLoadingView() {
    auto page = view();
    const gfx::Rect screen = ui::Screen::main().bounds();
    const double w = screen.width(), h = screen.height();
    noMessageBakegroudView_ = std::make_shared<ui::View>(page->bounds());
    noMessageBakegroudView_->setBackgroundColor(gfx::Color::white());
    auto icon = std::make_shared<ui::ImageView>(gfx::Image::named("icon_common_warnning_tip_normal"));
    icon->setFrame({w * 0.5 - 80 - 10, h * 0.5 - 80 - 10, 20, 20});
    noMessageBakegroudView_->addSubview(icon);
    auto label = ui::Label::withText(KLLocalizedString("文件已删除或已损坏"), gfx::Font::boldSystemFont(15),
                                     gfx::Color::rgb(128, 128, 128));
    label->setFrame({w * 0.5 + 50 - 95, h * 0.5 - 80 - 10, 190, 20});
    noMessageBakegroudView_->addSubview(label);
    page->addSubview(noMessageBakegroudView_);
}
