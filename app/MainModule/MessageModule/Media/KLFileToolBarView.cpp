/*
 * Builds the file page's bottom bar. create gives it its background, builds the subviews and shows
 * status 0. Each button gets the same weak target, which sends its tag to operateBtnClicked, where
 * the tag becomes an operation code for operationHandle_. setBarStatus switches which group of
 * views is visible. layoutSubviews places every view, hidden or not, on a strip kContentHeight
 * high.
 */
#include "KLFileToolBarView.h"

#include <algorithm>

#include "KLLocalizedString.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"

std::shared_ptr<KLFileToolBarView> KLFileToolBarView::create(gfx::Rect frame) {
    auto bar = std::make_shared<KLFileToolBarView>(frame);
    bar->setBackgroundColor(gfx::Color::rgb(248, 248, 248));
    bar->setupViews();
    bar->setBarStatus(0);
    return bar;
}

KLFileToolBarView::KLFileToolBarView(gfx::Rect frame) : View(frame) {}

// Called from create once the bar is owned by a shared_ptr. The targets hold the bar only weakly,
// so a tap after the bar is gone does nothing.
void KLFileToolBarView::setupViews() {
    std::weak_ptr<KLFileToolBarView> weak = sharedAs<KLFileToolBarView>();
    auto makeButton = [&](int64_t tag) {
        auto b = ui::Button::create(ui::ButtonType::System);
        b->setTag(tag);
        b->setExclusiveTouch(true);
        b->addTarget([weak](ui::Control& c) { if (auto s = weak.lock()) s->operateBtnClicked(c); }, ui::TouchUpInside);
        addSubview(b);
        return b;
    };
    // The tags 0 to 3 given here are what operateBtnClicked maps to codes.
    auto down = makeButton(0);
    down->setImage(gfx::Image::named("btn_file_review_download_normal"));
    auto open = makeButton(1);
    open->setTitle(KLLocalizedString("用其他应用打开"));
    open->setTitleColor(KLFilePageAccentColor());
    open->setHidden(true);
    auto forward = makeButton(2);
    forward->setImage(gfx::Image::named("btn_file_review_forward_normal"));
    forward->setHidden(true);
    auto progress = std::make_shared<ui::ProgressView>();
    progress->setHidden(true);
    addSubview(progress);
    auto label = ui::Label::withText("", gfx::Font::systemFont(10), gfx::Color::rgb(128, 128, 128));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setHidden(true);
    addSubview(label);
    auto close = makeButton(3);
    close->setImage(gfx::Image::named("icon_common_error_tip_normal"));
    downBtn_ = down;
    externalOpenBtn_ = open;
    transmitBtn_ = forward;
    progressView_ = progress;
    progressLabel_ = label;
    closeBtn_ = close;
}

// The status is stored before any check, so an unknown value, or a bar whose subviews are gone,
// still records it. The default case returns without a layout pass, and transmitBtn is never
// changed here.
void KLFileToolBarView::setBarStatus(int64_t status) {
    barStatus_ = status;
    auto down = downBtn();
    auto open = externalOpenBtn();
    auto progress = progressView();
    auto label = progressLabel();
    auto close = closeBtn();
    if (!down || !open || !progress || !label || !close) return;
    auto showProgress = [&](bool show) {
        progress->setHidden(!show);
        label->setHidden(!show);
        close->setHidden(!show);
    };
    switch (status) {
    case 0:
        down->setHidden(false);
        down->setImage(gfx::Image::named("btn_file_review_download_normal"));
        down->setTitle(std::nullopt);
        open->setHidden(true);
        showProgress(false);
        break;
    case 1:
        down->setHidden(true);
        open->setHidden(true);
        showProgress(true);
        break;
    case 2:
        down->setHidden(false);
        // Paused shows a text title in place of the image; case 0 restores the image and clears
        // the title.
        down->setImage(nullptr);
        down->setTitle(KLLocalizedString("恢复下载"));
        open->setHidden(true);
        showProgress(false);
        break;
    case 3:
        down->setHidden(true);
        open->setHidden(false);
        showProgress(false);
        break;
    default: return;
    }
    setNeedsLayout();
}

// For example, closeBtn has tag 3 and reports 1 (pause). Without a handler, a tap does nothing.
void KLFileToolBarView::operateBtnClicked(const ui::View& button) {
    int64_t code = 0;
    switch (button.tag()) {
    case 1: code = 2; break;
    case 2: code = 3; break;
    case 3: code = 1; break;
    default: code = 0; break;
    }
    if (operationHandle_) operationHandle_(code);
}

void KLFileToolBarView::configProgressFormatedSize(double progress, const std::string& text) {
    if (auto p = progressView()) p->setProgress(static_cast<double>(static_cast<float>(progress)));
    if (auto l = progressLabel()) l->setText(text);
    setNeedsLayout();
}

void KLFileToolBarView::setOperateEnable(bool enable) {
    for (auto& b : {downBtn(), externalOpenBtn(), transmitBtn()})
        if (b) b->setEnabled(enable);
}

// The download and open buttons share x = 15, which works because no status shows both. For
// example, width 375 gives a progress bar from 15 to 325 centred at y 25, the label 2 pt above it,
// and the 30 pt close button at x 329.
void KLFileToolBarView::layoutSubviews() {
    View::layoutSubviews();
    const double w = bounds().width();
    const double cy = kContentHeight / 2;
    auto place = [&](const std::shared_ptr<ui::View>& v, double x, gfx::Size size) {
        if (v) v->setFrame({x, cy - size.height / 2, size.width, size.height});
    };
    if (auto down = downBtn()) place(down, 15, down->intrinsicContentSize());
    if (auto open = externalOpenBtn()) place(open, 15, open->intrinsicContentSize());
    if (auto fwd = transmitBtn()) {
        const auto s = fwd->intrinsicContentSize();
        place(fwd, w - 15 - s.width, s);
    }
    auto progress = progressView();
    if (!progress) return;
    const double ph = std::max(2.0, progress->sizeThatFits({w, 0}).height);
    progress->setFrame({15, cy - ph / 2, std::max(0.0, w - 15 - 50), ph});
    if (auto label = progressLabel()) {
        const double lw = std::max(0.0, w - 30);
        const double lh = label->sizeThatFits({lw, 100}).height;
        label->setFrame({15, progress->frame().y() - 2 - lh, lw, lh});
    }
    if (auto close = closeBtn()) close->setFrame({progress->frame().maxX() + 4, cy - 15, 30, 30});
}
