/*
 * Builds the picture pages' bottom menu: a view-original button with a label inside it, plus save
 * and more buttons. Every button's target holds the menu weakly and calls a didClick method, which
 * forwards the tap to the weak delegate. updateDownloadBtnDisplay sets the label text and requests
 * layout. layoutSubviews right-aligns the more and save buttons and sizes the download button from
 * the label.
 */
#include "KLImageDisplayMenuView.h"

#include "DVTableViewCellUtility.h"
#include "KLLocalizedString.h"
#include "graphics/Font.h"
#include "ui/Button.h"
#include "ui/Label.h"

std::shared_ptr<KLImageDisplayMenuView> KLImageDisplayMenuView::create(gfx::Rect frame) {
    auto menu = std::make_shared<KLImageDisplayMenuView>(frame);
    menu->commonInit();
    return menu;
}

KLImageDisplayMenuView::KLImageDisplayMenuView(gfx::Rect frame) : View(frame) {}

void KLImageDisplayMenuView::commonInit() {
    std::weak_ptr<KLImageDisplayMenuView> weak = sharedAs<KLImageDisplayMenuView>();
    auto download = ui::Button::create(ui::ButtonType::System);
    download->setBackgroundImage(gfx::Image::named("icon_asset_browser_menu_original"));
    download->setCornerRadius(3);
    download->setClipsToBounds(true);
    download->setBorderColor(gfx::Color::clear());
    download->setHidden(true);
    // The label is added inside the button with interaction off, so taps on the text reach the
    // button.
    download->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->didClickDownloadBtn(); }, ui::TouchUpInside);
    auto label = ui::Label::withText("", gfx::Font::systemFont(13), gfx::Color::white());
    label->setUserInteractionEnabled(false);
    download->addSubview(label);
    addSubview(download);

    auto save = ui::Button::create(ui::ButtonType::System);
    save->setImage(gfx::Image::named("icon_asset_browser_menu_save"));
    save->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->didClickSaveBtn(); }, ui::TouchUpInside);
    addSubview(save);

    auto more = ui::Button::create(ui::ButtonType::System);
    more->setImage(gfx::Image::named("icon_asset_browser_menu_more"));
    more->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->didClickMoreBtn(); }, ui::TouchUpInside);
    addSubview(more);

    downloadBtn_ = download;
    downloadLabel_ = label;
    saveBtn_ = save;
    moreBtn_ = more;
}

void KLImageDisplayMenuView::layoutSubviews() {
    View::layoutSubviews();
    const gfx::Rect b = bounds();
    auto more = moreBtn_.lock();
    auto save = saveBtn_.lock();
    auto download = downloadBtn_.lock();
    auto label = downloadLabel_.lock();
    if (!more || !save || !download || !label) return;
    // For example, width 375 puts more at x 315 and save at x 265. A label 80 wide makes the
    // download button 112 × 31 at x 20, y 9.5, with 16 pt on each side of the text.
    more->setFrame({b.width() - 10 - 50, 0, 50, 50});
    save->setFrame({more->frame().x() - 50, 0, 50, 50});
    const double labelWidth = label->intrinsicContentSize().width;
    const double h = 31;
    download->setFrame({20, more->frame().y() + (50 - h) / 2, labelWidth + 32, h});
    label->setFrame({16, 0, labelWidth, h});
}

// Hiding does not request layout; showing does, because the new text changes the button's width.
void KLImageDisplayMenuView::updateDownloadBtnDisplay(bool show, int64_t totalSize) {
    auto download = downloadBtn_.lock();
    auto label = downloadLabel_.lock();
    if (!download || !label) return;
    if (!show) {
        download->setHidden(true);
        return;
    }
    download->setHidden(false);
    const std::string text = KLLocalizedString("查看原图");
    label->setText(totalSize < 1 ? text : text + "(" + DVTableViewCellUtility::translateDisplayFileSize(totalSize) + ")");
    setNeedsLayout();
}

void KLImageDisplayMenuView::updateSaveBtnDisplay(bool show) {
    if (auto save = saveBtn_.lock()) save->setHidden(!show);
}

// With no delegate set, or a delegate already released, a tap does nothing.
void KLImageDisplayMenuView::didClickDownloadBtn() {
    if (auto d = delegate()) d->playMenuDidClickDownloadBtn();
}
void KLImageDisplayMenuView::didClickSaveBtn() {
    if (auto d = delegate()) d->playMenuDidClickSaveBtn();
}
// No button here calls this; it forwards only when called directly.
void KLImageDisplayMenuView::didClickListBtn() {
    if (auto d = delegate()) d->playMenuDidClickListBtn();
}
void KLImageDisplayMenuView::didClickMoreBtn() {
    if (auto d = delegate()) d->playMenuDidClickMoreBtn();
}
