/*
 * Builds a preview page that shows one picture and a send button on a bar. viewDidLoad picks the
 * picture and wires the button. send exports the items again from the photo library, hands them to
 * the send block and then closes the page, which pops or dismisses depending on the navigation
 * stack. The models, manager and index are read once in viewDidLoad.
 */
#include "kits/KLPhotoPickerPreviewVC.h"

#include "kits/KLLocalizedHelper.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/View+KLProgressHUD.h"

namespace {

constexpr double kBarHeight = 50;

std::string L(const std::string& key) { return KLLocalizedHelper::shared().localizedStringForKey(key); }

}  // namespace

void KLPhotoPickerPreviewVC::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::black());
    // An index past the models falls back to the first one.
    if (current_ >= models_.size()) current_ = 0;
    // A top-photo preview counts at most one: with five models the title reads 1/1 instead of 1/5.
    const size_t total = isTopPhotoPreview_ ? std::min<size_t>(models_.size(), 1) : models_.size();
    if (total > 0) setTitle(std::to_string(current_ + 1) + "/" + std::to_string(total));

    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    if (current_ < models_.size()) {
        const auto& item = models_[current_];
        gfx::ImagePtr picture = item->previewPhoto();
        // Falls back from the ready preview image to the copied file, then to the library's source
        // file.
        if (!picture && !item->filepath().empty()) picture = gfx::Image::fromFile(item->filepath());
        if (!picture && item->asset()) picture = gfx::Image::fromFile(item->asset()->sourcePath());
        imageView_->setImage(picture);
    }
    view()->addSubview(imageView_);

    bottomBar_ = std::make_shared<ui::View>();
    bottomBar_->setBackgroundColor(gfx::Color::rgb(0x20, 0x20, 0x20));
    view()->addSubview(bottomBar_);

    // Without a manager, the button takes the default configuration's colors.
    const KLPhotoPickerConfig config = manager_ ? manager_->config() : KLPhotoPickerConfig();
    sendButton_ = ui::Button::create(ui::ButtonType::Custom);
    sendButton_->setTitle(L("发送"));
    sendButton_->titleLabel()->setFont(gfx::Font::systemFont(14));
    sendButton_->setTitleColor(config.badgeNumColor());
    sendButton_->setBackgroundImage(gfx::Image::solidColor(config.btnNormalColor()));
    sendButton_->setBackgroundImage(gfx::Image::solidColor(config.btnHighColor()), ui::ControlStateHighlighted);
    sendButton_->setCornerRadius(4);
    sendButton_->setClipsToBounds(true);
    std::weak_ptr<KLPhotoPickerPreviewVC> weak = sharedAs<KLPhotoPickerPreviewVC>();
    sendButton_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->send();
    }, ui::TouchUpInside);
    bottomBar_->addSubview(sendButton_);
}

void KLPhotoPickerPreviewVC::viewDidLayoutSubviews() {
    const gfx::Rect b = view()->bounds();
    const double bottom = view()->safeAreaInsets().bottom;
    const double top = view()->safeAreaInsets().top;
    bottomBar_->setFrame({0, b.height() - bottom - kBarHeight, b.width(), kBarHeight + bottom});
    sendButton_->setFrame({b.width() - 15 - 64, 9, 64, 32});
    imageView_->setFrame({0, top, b.width(), std::max(0.0, b.height() - top - bottom - kBarHeight)});
}

bool KLPhotoPickerPreviewVC::send() {
    if (sent_) return false;
    // The manager's selection wins when there is a manager; otherwise the page's own models are
    // sent.
    std::vector<std::shared_ptr<KLPhotoItem>> chosen = manager_ ? manager_->selectedList() : models_;
    std::vector<std::shared_ptr<KLPhotoItem>> items;
    for (const auto& item : chosen) {
        auto asset = item ? KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(item->localIdentifier()) : nullptr;
        // Null items, and items whose identifier no longer resolves, are skipped.
        if (!asset) continue;
        if (auto exported = KLPhotoPickerHelper::exportItemWithAsset(asset)) items.push_back(std::move(exported));
    }
    if (items.empty()) {
        ui::kl_showErrorDuration(view(), L("读取照片失败"), 1.2);
        return false;
    }
    // Set only after at least one item has exported, so a failed send can be tried again.
    sent_ = true;
    if (sendBlock_) sendBlock_(items);
    close();
    return true;
}

void KLPhotoPickerPreviewVC::close() {
    auto nav = navigationController();
    // When pushed onto a stack, the page pops back; as the only page, it dismisses the navigation
    // controller, or dismisses itself when there is none.
    if (nav && nav->viewControllers().size() > 1) {
        nav->popViewController(true);
        return;
    }
    std::shared_ptr<ui::ViewController> shown = nav;
    if (!shown) shown = sharedAs<ui::ViewController>();
    shown->dismiss(true);
}
