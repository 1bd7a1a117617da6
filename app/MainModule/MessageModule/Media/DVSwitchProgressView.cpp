/*
 * Builds the grey disc, the white inner disc and the ring in the constructor, and attaches the
 * long-press and tap recognisers once the view is owned; build does this from didMoveToSuperview
 * or layoutSubviews. layoutSubviews sizes every part from bounds and rebuilds the ring path on
 * each pass. Every touch goes straight to the delegate. longPress then grows the button on Began
 * and shrinks it back on Ended or Cancelled.
 */
#include "DVSwitchProgressView.h"

#include <cmath>

#include "UIColor+Theme.h"
#include "ui/Animation.h"

DVSwitchProgressView::DVSwitchProgressView(gfx::Rect frame) : ui::View(frame) {
    // If the hex string fails to parse, the disc falls back to white.
    setBackgroundColor(gfx::Color::fromHex("d9d4d1").value_or(gfx::Color::white()));
    topView_ = std::make_shared<ui::View>();
    topView_->setBackgroundColor(gfx::Color::white());
    topView_->setUserInteractionEnabled(false);
    addSubview(topView_);
    progressLayer_ = std::make_shared<ui::ShapeView>(bounds());
    progressLayer_->setUserInteractionEnabled(false);
    // There is no fill, so only the stroked ring shows.
    progressLayer_->setFillColor(std::nullopt);
    progressLayer_->setLineCap(gfx::LineCap::Butt);
    progressLayer_->setLineWidth(kDVSwitchProgressLineWidth);
    progressLayer_->setStrokeColor(UIColor::buttonNormalBackgroundColor());
    // The stroke end is set to 0 without animation, so the ring starts empty.
    ui::performWithoutAnimation([&] { progressLayer_->setStrokeEnd(0); });
    addSubview(progressLayer_);
}

void DVSwitchProgressView::build() {
    // The recognisers call back through a weak reference, so they are made once the view
    // is owned.
    if (built_) return;
    built_ = true;
    // The callbacks hold the view only weakly, so they do nothing once it is gone.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    longPress_ = ui::makeGesture<ui::LongPressGestureRecognizer>([weak](ui::LongPressGestureRecognizer& r) {
        if (auto self = std::static_pointer_cast<DVSwitchProgressView>(weak.lock())) self->longPress(r);
    });
    tap_ = ui::makeGesture<ui::TapGestureRecognizer>([weak](ui::TapGestureRecognizer& r) {
        if (auto self = std::static_pointer_cast<DVSwitchProgressView>(weak.lock())) self->tapAction(r);
    });
    addGestureRecognizer(longPress_);
    addGestureRecognizer(tap_);
}

void DVSwitchProgressView::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    build();
}

void DVSwitchProgressView::layoutSubviews() {
    build();
    ui::View::layoutSubviews();
    // Sizes come from the bounds, which the press transform leaves alone.
    const gfx::Rect b = bounds();
    setCornerRadius(b.width() / 2);
    // The inner disc is inset 10 pt on each side and is never negative, e.g. 54 pt inside a 74 pt
    // button.
    const double inner = std::max(0.0, b.width() - 20);
    topView_->setBounds({0, 0, inner, std::max(0.0, b.height() - 20)});
    topView_->setCenter({b.midX(), b.midY()});
    topView_->setCornerRadius(inner / 2);
    progressLayer_->setBounds({0, 0, b.width(), b.height()});
    progressLayer_->setCenter({b.midX(), b.midY()});
    gfx::Path ring;
    // This radius keeps the 3.5 pt stroke inside the edge: (74 − 3.5) / 2 = 35.25.
    const double radius = std::max(0.0, (b.width() - kDVSwitchProgressLineWidth) / 2);
    // One full turn that starts at the top, so a stroke end of 0.5 draws the half of the ring that
    // begins there.
    ring.arc({b.width() / 2, b.height() / 2}, radius, -M_PI / 2, 3 * M_PI / 2, true);
    progressLayer_->setPath(ring);
}

void DVSwitchProgressView::setCurrentProgress(double progress) {
    progress_ = progress;
    // The stroke end is set without animation and any running animation is removed, so the ring
    // jumps straight to each value.
    ui::performWithoutAnimation([&] { progressLayer_->setStrokeEnd(progress); });
    progressLayer_->removeAllAnimations();
}

void DVSwitchProgressView::tapAction(ui::GestureRecognizer& recognizer) {
    if (auto d = delegate()) d->switchProgressViewGestureRecognizer(*this, recognizer);
}

void DVSwitchProgressView::longPress(ui::GestureRecognizer& recognizer) {
    auto self = sharedSelf();  // the delegate may let go of this view
    // The delegate hears every state first. The scale animation then follows, for Began, Ended and
    // Cancelled only.
    if (auto d = delegate()) d->switchProgressViewGestureRecognizer(*this, recognizer);
    switch (recognizer.state()) {
    case ui::GestureState::Began:
        ui::animate(kDVSwitchProgressPressDuration, [&] {
            topView_->setTransform(ui::Transform::scale(kDVSwitchProgressHeldDiscScale, kDVSwitchProgressHeldDiscScale));
            setTransform(ui::Transform::scale(kDVSwitchProgressHeldScale, kDVSwitchProgressHeldScale));
        });
        break;
    // A cancelled hold ends the recording as a release does, so the button comes back too.
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
        ui::animate(kDVSwitchProgressPressDuration, [&] {
            topView_->setTransform(ui::Transform::identity());
            setTransform(ui::Transform::identity());
        });
        break;
    default: break;
    }
}
