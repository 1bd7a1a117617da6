/*
 * Wraps a system slider that fills the view and turns its events into begin, change and end
 * reports to a weak delegate. create runs commonInit after make_shared, since the event targets
 * capture the view weakly through sharedAs. dragging_ makes sure an end is reported only after a
 * begin, and only once.
 */
#include "KLVideoSlider.h"

#include "graphics/Image.h"
#include "ui/Slider.h"

std::shared_ptr<KLVideoSlider> KLVideoSlider::create(gfx::Rect frame) {
    auto s = std::make_shared<KLVideoSlider>(frame);
    s->commonInit();
    return s;
}

KLVideoSlider::KLVideoSlider(gfx::Rect frame) : View(frame) {}

void KLVideoSlider::commonInit() {
    // The inner slider is made at the current bounds; layoutSubviews keeps it matched when the
    // view resizes.
    auto slider = std::make_shared<ui::Slider>(bounds());
    slider->setMinimumValue(0);
    slider->setMaximumValue(1);
    slider->setValue(0);
    slider->setContinuous(true);
    slider->setMinimumTrackTintColor(gfx::Color::white());
    slider->setMaximumTrackTintColor(gfx::Color::white(1.0, 0.5));
    slider->setTintColor(gfx::Color::rgb(0, 255, 0));
    auto thumb = gfx::Image::named("icon_asset_browser_menu_round");
    slider->setThumbImage(thumb, ui::ControlStateNormal);
    slider->setThumbImage(thumb, ui::ControlStateHighlighted);
    std::weak_ptr<KLVideoSlider> weak = sharedAs<KLVideoSlider>();
    slider->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->sliderDidBegin(); }, ui::TouchDown);
    slider->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->sliderDidValueChanged(); }, ui::ValueChanged);
    // The page holds playback and its controls from a begin until the end: a release
    // outside the slider and a cancelled touch end the drag as well.
    slider->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->sliderDidEnd(); },
                      ui::TouchUpInside | ui::TouchUpOutside | ui::TouchCancel);
    addSubview(slider);
    slider_ = slider;
}

void KLVideoSlider::layoutSubviews() {
    View::layoutSubviews();
    if (auto s = slider()) s->setFrame(bounds());
}

void KLVideoSlider::setValue(double value) {
    value_ = value;
    // A reset to 0 jumps to the start at once. value_ is kept even if the inner slider is gone.
    if (auto s = slider()) s->setValue(value, value != 0);
}

void KLVideoSlider::setSliderEnabel(bool enabled) {
    sliderEnabel_ = enabled;
    // Only touches are blocked; setValue still moves the thumb.
    if (auto s = slider()) s->setUserInteractionEnabled(enabled);
}

void KLVideoSlider::sliderDidBegin() {
    dragging_ = true;
    if (auto d = delegate()) d->sliderValueDidBegin();
}

void KLVideoSlider::sliderDidValueChanged() {
    auto s = slider();
    // Sends the inner slider's own value: a drag moves it without going through setValue, so
    // value_ would be stale.
    if (auto d = delegate(); d && s) d->sliderValueDidChanged(s->value());
}

void KLVideoSlider::sliderDidEnd() {
    // One end per begin, whichever way the touch ended.
    if (!dragging_) return;
    dragging_ = false;
    if (auto d = delegate()) d->sliderValueDidEnd();
}
