/*
 * Builds the call screen's overlay and keeps it in place: the constructor stacks the button panel
 * over its gradient, then the hidden minimise button and the time label; layoutSubviews places
 * them from the screen width, the status bar and panelHeight on each pass. timeText turns call
 * seconds into the label's text, and hitTest lets touches that land on the container's own empty
 * area fall through to the call below.
 */
#include "KLFaceTimeMenuContainerView.h"

#include "KLScreenMetrics.h"
#include "ui/Screen.h"

double KLFaceTimeMenuContainerView::panelHeight() { return KLHasBottomSafeArea() ? 250 : 216; }

KLFaceTimeMenuContainerView::KLFaceTimeMenuContainerView(gfx::Rect frame) : ui::View(frame) {
    bottomMenuView_ = std::make_shared<DVFacetimeMenuView>();
    addSubview(bottomMenuView_);
    // The gradient is as wide as the screen and as high as the panel, and it takes no touches, so
    // taps still reach the panel's buttons.
    gradient_ = std::make_shared<ui::GradientView>(
        gfx::Rect{0, 0, ui::Screen::main().bounds().size.width, panelHeight()});
    gradient_->setColors({gfx::Color{0, 0, 0, 0}, gfx::Color{0, 0, 0, 0.5}});
    gradient_->setUserInteractionEnabled(false);
    // Index 0 puts the gradient under every other view of the panel.
    bottomMenuView_->insertSubviewAt(gradient_, 0);

    zoomBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    zoomBtn_->setImage(gfx::Image::named("btn_videochat_minimize"));
    zoomBtn_->setImage(gfx::Image::named("btn_videochat_minimize"), ui::ControlStateHighlighted);
    zoomBtn_->addTarget([this](ui::Control&) { didClickZoomBtn(); }, ui::TouchUpInside);
    zoomBtn_->setHidden(true);
    addSubview(zoomBtn_);

    timeLabel_ = std::make_shared<ui::Label>();
    timeLabel_->setTextAlignment(gfx::TextAlignment::Center);
    timeLabel_->setFont(gfx::Font::systemFont(16));
    timeLabel_->setTextColor(gfx::Color{1, 1, 1, 1});
    addSubview(timeLabel_);
}

// Traced with 90061: 1 day gives "1天 ", r = 3661 gives "01:", m = 61 gives "01:", s = 1 gives
// "01", so the text is "1天 01:01:01".
std::string KLFaceTimeMenuContainerView::timeText(int32_t t) {
    std::string out;
    if (t >= 86400) out += std::to_string(t / 86400) + "天 ";
    const int32_t r = t % 86400;
    // r is under 86400, so hours run from 1 to 23; a single "0" pads them below 10 hours (36000
    // s), and minutes below 10 minutes (600 s).
    if (r >= 3600) out += (r < 36000 ? "0" : "") + std::to_string(r / 3600) + ":";
    const int32_t m = r % 3600;
    out += (m < 600 ? "0" : "") + std::to_string(m / 60) + ":";
    const int32_t s = m % 60;
    out += (s <= 9 ? "0" : "") + std::to_string(s);
    return out;
}

void KLFaceTimeMenuContainerView::configMenuTimeLabelWithTime(int32_t seconds) { timeLabel_->setText(timeText(seconds)); }

std::string KLFaceTimeMenuContainerView::facetimeChatTime() const {
    const std::string text = timeLabel_->text();
    return text.empty() ? "00:01" : text;
}

void KLFaceTimeMenuContainerView::didClickZoomBtn() {
    if (clickZoomBtnBlock) clickZoomBtnBlock();
}

void KLFaceTimeMenuContainerView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Size size = bounds().size;
    const double w = ui::Screen::main().bounds().size.width;
    const double g = panelHeight();
    // The panel is centred across the container and sits on its bottom edge, panelHeight high.
    bottomMenuView_->setFrame({(size.width - w) / 2, size.height - g, w, g});
    const double statusBar = KLStatusBarHeight();
    zoomBtn_->setFrame({10, statusBar + 6, 39, 39});
    // The label is centred on the zoom button: its top is statusBar + 6 + 19.5 - 7.5, so with a
    // status bar of 44 it sits at 62.
    timeLabel_->setFrame({(size.width - 200) / 2, statusBar + 6 + 39.0 / 2 - 15.0 / 2, 200, 15});
}

std::shared_ptr<ui::View> KLFaceTimeMenuContainerView::hitTest(gfx::Point point, const ui::Event* event) {
    auto hit = ui::View::hitTest(point, event);
    // Only the container itself is dropped from the hit; its subviews still receive their touches.
    return hit.get() == this ? nullptr : hit;
}
