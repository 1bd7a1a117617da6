/*
 * Builds the video control strip, lays it out, and keeps what it shows in step with the page's
 * reports. create runs commonInit after make_shared. commonInit adds the buttons, the time labels
 * and the slider, wires taps through weak captures and makes the strip the slider's delegate. The
 * page drives the display through the video* methods, and taps and slider drags go on to the weak
 * delegate. totalTime_, set once the video is ready, turns current seconds into a slider fraction
 * and a dragged fraction back into seconds.
 */
#include "KLVideoPlayMenuView.h"

#include <cstdio>

#include "KLVideoSlider.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace {
constexpr double kButton = 50;
constexpr double kEdge = 10;
constexpr double kGap = 2;
constexpr double kLabelWidth = 55;
constexpr double kTotalRight = 19;
constexpr double kSliderHeight = 40;
constexpr double kCloseGap = 4;
constexpr double kSliderAnimation = 0.1;
constexpr const char* kZeroTime = "00:00";

std::shared_ptr<ui::Label> timeLabel() {
    auto label = ui::Label::withText(kZeroTime, gfx::Font::systemFont(14), gfx::Color::white());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}
}  // namespace

std::shared_ptr<KLVideoPlayMenuView> KLVideoPlayMenuView::create(gfx::Rect frame) {
    auto v = std::make_shared<KLVideoPlayMenuView>(frame);
    v->commonInit();
    return v;
}

KLVideoPlayMenuView::KLVideoPlayMenuView(gfx::Rect frame) : View(frame) {}

void KLVideoPlayMenuView::commonInit() {
    std::weak_ptr<KLVideoPlayMenuView> weak = sharedAs<KLVideoPlayMenuView>();
    auto play = ui::Button::create(ui::ButtonType::System);
    play->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->didClickPlayBtn(); }, ui::TouchUpInside);
    addSubview(play);
    playBtn_ = play;
    // This is called once playBtn_ is set, since it finds the button through it. isPlayStatus_
    // starts false, so the pause image shows first.
    updatePlayImage();

    auto close = ui::Button::create(ui::ButtonType::System);
    close->setImage(gfx::Image::named("icon_asset_browser_menu_close"));
    close->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->didClickCloseBtn(); }, ui::TouchUpInside);
    addSubview(close);
    closeBtn_ = close;

    auto more = ui::Button::create(ui::ButtonType::System);
    more->setImage(gfx::Image::named("icon_asset_browser_menu_more"));
    more->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->didClickMoreBtn(); }, ui::TouchUpInside);
    addSubview(more);
    moreBtn_ = more;

    auto current = timeLabel();
    addSubview(current);
    currentTimeLabel_ = current;
    auto total = timeLabel();
    addSubview(total);
    totalTimeLabel_ = total;

    // The row's fixed widths and gaps: 10 + 50 + 2 + 55 + 2 on the left, 2 + 55 + 19 right.
    const double rowFixed = kEdge + kButton + kGap + kLabelWidth + kGap + kGap + kLabelWidth + kTotalRight;
    // This is only a starting width. On a 375-point screen it is 375 - 195 = 180, which is also
    // what layoutSubviews gives when the strip spans the screen (slider from x 119 to 299).
    auto slider = KLVideoSlider::create({0, 0, ui::Screen::main().bounds().width() - rowFixed, kSliderHeight});
    slider->setDelegate(sharedAs<KLVideoPlayMenuView>());
    addSubview(slider);
    slider_ = slider;
}

void KLVideoPlayMenuView::layoutSubviews() {
    View::layoutSubviews();
    const gfx::Rect b = bounds();
    auto play = playBtn(), close = closeBtn(), more = moreBtn();
    auto current = currentTimeLabel(), total = totalTimeLabel();
    auto slider = this->slider();
    // If any subview is gone, nothing is moved.
    if (!play || !close || !more || !current || !total || !slider) return;
    play->setFrame({kEdge, 0, kButton, kButton});
    // Close sits 4 below play, so its bottom is 50 + 4 + 50 = 104, the strip's kHeight. More takes
    // the same row at the right edge.
    close->setFrame({kEdge, kButton + kCloseGap, kButton, kButton});
    more->setFrame({b.width() - kEdge - kButton, close->frame().maxY() - kButton, kButton, kButton});
    // The labels (20 high) and the slider (40 high) are centred on the play button's middle, at y
    // 25.
    const double midY = kButton / 2;
    current->setFrame({play->frame().maxX() + kGap, midY - 10, kLabelWidth, 20});
    total->setFrame({b.width() - kTotalRight - kLabelWidth, midY - 10, kLabelWidth, 20});
    const double sliderX = current->frame().maxX() + kGap;
    slider->setFrame({sliderX, midY - kSliderHeight / 2, total->frame().x() - kGap - sliderX, kSliderHeight});
}

// The mod 60 drops the hours: 125 gives 02:05.
std::string KLVideoPlayMenuView::timeFormatted(int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", int((seconds / 60) % 60), int(seconds % 60));
    return text;
}

void KLVideoPlayMenuView::updatePlayImage() {
    if (auto play = playBtn())
        play->setImage(gfx::Image::named(isPlayStatus_ ? "icon_asset_browser_menu_play" : "icon_asset_browser_menu_pause"));
}

// With totalTime_ at 0, time updates hold the slider at 0, and the slider takes no touches until
// the video is ready.
void KLVideoPlayMenuView::videoPreparing() {
    totalTime_ = 0;
    isPlayStatus_ = false;
    updatePlayImage();
    if (auto s = slider()) {
        s->setValue(0);
        s->setSliderEnabel(false);
    }
    if (auto l = currentTimeLabel()) l->setText(kZeroTime);
    if (auto l = totalTimeLabel()) l->setText(kZeroTime);
}

// The length shows truncated to whole seconds: 59.9 reads 00:59.
void KLVideoPlayMenuView::videoReadyPlayWithTotalTime(double seconds) {
    totalTime_ = seconds;
    isPlayStatus_ = true;
    updatePlayImage();
    if (auto s = slider()) s->setSliderEnabel(true);
    if (auto l = totalTimeLabel()) l->setText(timeFormatted(int64_t(seconds)));
}

void KLVideoPlayMenuView::videoDidUpldateCurrentTime(double seconds) {
    if (auto s = slider()) {
        // With no length yet there is no fraction to take. Otherwise 30 s of 120 moves the slider
        // to 0.25, animated.
        if (totalTime_ == 0) {
            s->setValue(0);
        } else {
            const double value = seconds / totalTime_;
            ui::animate(kSliderAnimation, [s, value] { s->setValue(value); });
        }
    }
    if (auto l = currentTimeLabel()) l->setText(timeFormatted(int64_t(seconds)));
}

// Only the display follows; the delegate is not told.
void KLVideoPlayMenuView::videoStatusChanged(bool playing) {
    isPlayStatus_ = playing;
    updatePlayImage();
}

void KLVideoPlayMenuView::didClickPlayBtn() {
    isPlayStatus_ = !isPlayStatus_;
    updatePlayImage();
    if (auto d = delegate()) d->playMenuDidClickPlayBtn(isPlayStatus_);
}

void KLVideoPlayMenuView::didClickCloseBtn() {
    if (auto d = delegate()) d->playMenuDidClickCloseBtn();
}

void KLVideoPlayMenuView::didClickMoreBtn() {
    if (auto d = delegate()) d->playMenuDidClickMoreBtn();
}

void KLVideoPlayMenuView::didClickListBtn() {
    if (auto d = delegate()) d->playMenuDidClickListBtn();
}

void KLVideoPlayMenuView::sliderValueDidBegin() {
    if (auto d = delegate()) d->playMenuSliderValueDidBegin();
}

// A value of 0.5 on a 120-second video asks for 60 s; before a length is known this is 0.
void KLVideoPlayMenuView::sliderValueDidChanged(double value) {
    if (auto d = delegate()) d->playMenuDidPlayToTime(value * totalTime_);
}

void KLVideoPlayMenuView::sliderValueDidEnd() {
    if (auto d = delegate()) d->playMenuSliderValueDidEnd();
}
