#include "DVScanFileVC.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "DVReceivedFilesVC.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "foundation/TextEncoding.h"
#include "foundation/RunLoop.h"
#include "graphics/Font.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLFileTypeHelper.h"
#include "kits/KLPhotoKit.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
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

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// UTF-16 in host byte order behind its byte-order mark, written whole or not at all.
bool writeUtf16WithBom(const std::string& path, const std::u16string& text) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        const char16_t bom = 0xFEFF;
        out.write(reinterpret_cast<const char*>(&bom), sizeof bom);
        out.write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * sizeof(char16_t)));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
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
    if (!readWhole(filepath_)) {
        createLoadingView();
        return;
    }
    previewVC_ = std::make_shared<ui::DocumentPreviewController>();
    previewVC_->setIconProvider([](const std::string& name) { return KLFileTypeHelper::matchImageWithName(name); });
    previewVC_->setDataSource(sharedAs<DVScanFileVC>());
    addChild(previewVC_);
    auto preview = previewVC_->view();
    preview->setBackgroundColor(gfx::Color::white());
    page->addSubview(preview);
    previewVC_->didMoveToParent(this);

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
    }
    const gfx::Rect b = page->bounds();
    if (saveBtn_) saveBtn_->setFrame({b.width() - 5 - 49, b.height() - page->safeAreaInsets().bottom - 5 - 49, 49, 49});
    if (noMessageBakegroudView_) noMessageBakegroudView_->setFrame(b);
}

std::string DVScanFileVC::previewControllerPreviewItemAtIndex(ui::DocumentPreviewController&, int64_t) {
    const std::string path = (endsWith(filepath_, ".txt") || endsWith(filepath_, ".TXT")) ? backS() : filepath_;
    return ui::fileURLWithPath(path);
}

void DVScanFileVC::previewControllerDidDismiss(ui::DocumentPreviewController&) {
    if (auto nav = navigationController()) nav->popViewController(true);
}

std::string DVScanFileVC::backS() {
    const auto bytes = readWhole(filepath_);
    if (!bytes) return filepath_;
    std::optional<std::u16string> text = fnd::decodeUtf8Strict(*bytes);
    if (!text) text = fnd::decodeGb18030Strict(*bytes);
    if (!text) return filepath_;
    const std::string folder = KLFileManagerHelper::pathForTemporaryDirectoryWithPathCreate("preview:" + filepath_, true);
    if (folder.empty()) return filepath_;
    const std::string copy = folder + "/" + KLFileManagerHelper::safeFileNameWithFileurlFilename("", filepath_);
    return writeUtf16WithBom(copy, *text) ? copy : filepath_;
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
