/*
 * Puts the camera page's capture controls together in the constructor, then connects the button
 * targets, the record button's delegate and the tap and pinch recognisers once the view is owned;
 * build does this and is retried from didMoveToSuperview and layoutSubviews. Touches on the record
 * button arrive through switchProgressViewGestureRecognizer and become action codes. Dragging up
 * during a hold and pinching the gesture area both set effectiveScale_, and clampAndReport limits
 * that value and decides whether to send it. layoutSubviews chooses between the capture layout and
 * the confirm layout from confirmLayout_, which showConfirmView sets. The focus square and the tip
 * run on timed animations that hold the view only weakly.
 */
#include "DVShortVideoView.h"

#include <cmath>

#include "KLLocalizedString.h"
#include "KLScreenMetrics.h"
#include "foundation/Queue.h"
#include "ui/Animation.h"

namespace {
// With this side and this gap, the record button's centre sits 87 pt above the bottom edge.
constexpr double kRecordSide = 74;
constexpr double kRecordBottom = 50;
constexpr double kFocusSide = 65;
constexpr double kTipGap = 25;

// A null name leaves that state with no image, which is how the swap button is made.
std::shared_ptr<ui::Button> imageButton(const char* normal, const char* pressed) {
    auto b = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    if (normal) b->setImage(gfx::Image::named(normal), ui::ControlStateNormal);
    if (pressed) b->setImage(gfx::Image::named(pressed), ui::ControlStateHighlighted);
    return b;
}

// With no normal image this falls back to the record button's square, so the redo and confirm
// buttons still get a size.
gfx::Size imageSize(const ui::Button& b) {
    auto image = b.image(ui::ControlStateNormal);
    return image ? image->size() : gfx::Size{kRecordSide, kRecordSide};
}
}  // namespace

DVShortVideoView::DVShortVideoView(gfx::Rect frame) : ui::View(frame) {
    // The status bar height is read once, here, and every later layout reuses it.
    statusBarHeight_ = KLStatusBarHeight();
    gestureView_ = std::make_shared<ui::View>();
    addSubview(gestureView_);

    // The swap button has no images of its own. Its icon is the cameraView_ subview, which ignores
    // touches so that taps still reach the button, and which can be rotated on its own.
    swapBtn_ = imageButton(nullptr, nullptr);
    cameraView_ = std::make_shared<ui::ImageView>(gfx::Image::named("btn_camera"));
    cameraView_->setUserInteractionEnabled(false);
    swapBtn_->addSubview(cameraView_);
    addSubview(swapBtn_);

    controlView_ = std::make_shared<DVSwitchProgressView>();
    addSubview(controlView_);
    revokeBtn_ = imageButton("btn_withdraw", "btn_withdraw_pressed");
    revokeBtn_->setHidden(true);
    addSubview(revokeBtn_);
    confirmBtn_ = imageButton("btn_confirm", "btn_confirm_pressed");
    confirmBtn_->setHidden(true);
    addSubview(confirmBtn_);
    backBtn_ = imageButton("btn_white_downArrow", "btn_white_downArrow_pressed");
    addSubview(backBtn_);

    tipLabel_ = std::make_shared<ui::Label>();
    tipLabel_->setFont(gfx::Font::systemFont(14));
    tipLabel_->setTextColor(gfx::Color::white());
    tipLabel_->setTextAlignment(gfx::TextAlignment::Center);
    ui::View::Shadow shadow;
    shadow.color = gfx::Color::black();
    shadow.opacity = 1;
    shadow.offset = {0, 0};
    shadow.radius = 5;
    tipLabel_->setShadow(shadow);
    addSubview(tipLabel_);
    // This has to run after tipLabel_ exists. It picks the text that matches the current
    // onlyTakePhoto_.
    setTipText();
}

void DVShortVideoView::build() {
    // Targets and delegates reach back through weak references, so they are set once the
    // view is owned.
    if (built_) return;
    // sharedSelf() gives nothing until a shared pointer owns the view. Returning before built_ is
    // set lets the next didMoveToSuperview or layoutSubviews try again.
    auto self = std::static_pointer_cast<DVShortVideoView>(sharedSelf());
    if (!self) return;
    built_ = true;
    std::weak_ptr<DVShortVideoView> weak = self;
    // Wraps a member action as a control target that holds only a weak reference, so the buttons
    // never keep this view alive and do nothing once it is gone.
    auto on = [weak](void (DVShortVideoView::*fn)()) {
        return [weak, fn](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };
    backBtn_->addTarget(on(&DVShortVideoView::backAction), ui::TouchUpInside);
    swapBtn_->addTarget(on(&DVShortVideoView::swapAction), ui::TouchUpInside);
    revokeBtn_->addTarget(on(&DVShortVideoView::revokeAction), ui::TouchUpInside);
    confirmBtn_->addTarget(on(&DVShortVideoView::confirmAction), ui::TouchUpInside);
    controlView_->setDelegate(std::static_pointer_cast<DVSwitchProgressViewDelegate>(self));
    tapRecognizer_ = ui::makeGesture<ui::TapGestureRecognizer>([weak](ui::TapGestureRecognizer& r) {
        if (auto s = weak.lock()) s->tapHandle(r);
    });
    pinchRecognizer_ = ui::makeGesture<ui::PinchGestureRecognizer>([weak](ui::PinchGestureRecognizer& r) {
        if (auto s = weak.lock()) s->pinchHandle(r);
    });
    // Only the pinch has this view as its delegate, so gestureRecognizerShouldBegin can record the
    // zoom at the start of each pinch.
    pinchRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    // Both recognisers sit on gestureView_, which layoutSubviews ends above the tip, so they never
    // take touches meant for the bottom controls.
    gestureView_->addGestureRecognizer(tapRecognizer_);
    gestureView_->addGestureRecognizer(pinchRecognizer_);
}

void DVShortVideoView::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    build();
}

void DVShortVideoView::setTipText() {
    tipLabel_->setText(KLLocalizedString(onlyTakePhoto_ ? "轻触拍照" : "轻触拍照，按住摄像"));
    setNeedsLayout();
}

void DVShortVideoView::setOnlyTakePhoto(bool only) {
    onlyTakePhoto_ = only;
    setTipText();
}

void DVShortVideoView::layoutSubviews() {
    build();
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    const double W = b.width(), H = b.height();
    // A 44 pt square, 5 pt in from the right edge, with its top level with the bottom of the
    // status bar.
    swapBtn_->setFrame({W - 5 - 44, statusBarHeight_, 44, 44});
    // The icon is placed against the controls' own edges, not the button's.
    auto iconSize = cameraView_->image() ? cameraView_->image()->size() : gfx::Size{30, 28};
    cameraView_->setBounds({0, 0, iconSize.width, iconSize.height});
    // The position is converted into the swap button's coordinates by subtracting the button's
    // origin. x is always 19 and y is 29 minus half the status bar height, e.g. 19 with a 20 pt
    // status bar.
    cameraView_->setCenter({(W - 30) - (W - 5 - 44), (statusBarHeight_ / 2 + 29) - statusBarHeight_});

    // The record button keeps its transform (the press animation), so it is placed by
    // bounds and centre.
    const gfx::Point recordCenter{W / 2, H - kRecordBottom - kRecordSide / 2};
    controlView_->setBounds({0, 0, kRecordSide, kRecordSide});
    controlView_->setCenter(recordCenter);
    // Each button is sized from its normal image, or 74 by 74 without one.
    for (auto* button : {&revokeBtn_, &confirmBtn_}) {
        auto size = imageSize(**button);
        (*button)->setBounds({0, 0, size.width, size.height});
    }
    // In the confirm layout the two buttons sit 40 pt in from each side, on the record row.
    // Otherwise both wait at the record button's centre, so the animated switch in showConfirmView
    // slides them outwards.
    if (confirmLayout_) {
        revokeBtn_->setCenter({40 + revokeBtn_->bounds().width() / 2, recordCenter.y});
        confirmBtn_->setCenter({W - 40 - confirmBtn_->bounds().width() / 2, recordCenter.y});
    } else {
        revokeBtn_->setCenter(recordCenter);
        confirmBtn_->setCenter(recordCenter);
    }
    backBtn_->setBounds({0, 0, 40, 40});
    // A quarter of the width minus 18, e.g. 75.75 on a view 375 pt wide.
    backBtn_->setCenter({W / 4 - 18, recordCenter.y});

    const gfx::Size tip = tipLabel_->intrinsicContentSize();
    const double recordTop = recordCenter.y - kRecordSide / 2;
    // The tip's bottom sits 25 pt above the record button's top. With H = 812 the top is 688, so a
    // 17 pt label starts at y = 646.
    tipLabel_->setFrame({(W - tip.width) / 2, recordTop - kTipGap - tip.height, tip.width, tip.height});
    // The gesture area runs from the top of the view down to the tip, and its height is clamped at
    // 0 if the tip ends up above the view.
    gestureView_->setFrame({0, 0, W, std::max(0.0, tipLabel_->frame().y())});
}

void DVShortVideoView::sendAction(int64_t action) {
    // Without a delegate the action is dropped.
    if (auto d = delegate()) d->shortVideoViewAction(*this, action);
}

void DVShortVideoView::setCurrentProgress(double progress) { controlView_->setCurrentProgress(progress); }

void DVShortVideoView::switchProgressViewGestureRecognizer(DVSwitchProgressView&, ui::GestureRecognizer& recognizer) {
    // A tap means a photo in either mode, so it is handled before the onlyTakePhoto_ check.
    if (dynamic_cast<ui::TapGestureRecognizer*>(&recognizer)) {
        sendAction(DVShortVideoViewActionTakePhoto);
        backBtn_->setHidden(true);
        return;
    }
    // In photo-only mode every long-press state is ignored, so no recording starts and no drag
    // zoom happens.
    if (onlyTakePhoto_) return;
    switch (recognizer.state()) {
    case ui::GestureState::Began:
        backBtn_->setHidden(true);
        sendAction(DVShortVideoViewActionBeginRecord);
        break;
    case ui::GestureState::Changed: dragZoom(recognizer); break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
        sendAction(DVShortVideoViewActionEndRecord);
        // After a recording the swap and record buttons are hidden and the ring is emptied;
        // showConfirmView(false) shows them again.
        swapBtn_->setHidden(true);
        controlView_->setHidden(true);
        controlView_->setCurrentProgress(0);
        // The page puts the camera's zoom back itself, so this reset is not reported.
        effectiveScale_ = beginGestureScale_ = preScaleNum_ = 1.0;
        break;
    default: break;
    }
}

void DVShortVideoView::dragZoom(ui::GestureRecognizer& recognizer) {
    const double y = recognizer.locationInView(this).y;
    const double t = controlView_->frame().y();
    // A record button at or above the top edge leaves no room to drag into.
    if (t <= 0) return;
    // Zoom changes only while the finger is at or above the record button's top t. It is the
    // distance above t as a fraction of t, times 4, added to beginGestureScale_. E.g. t = 600 and
    // y = 450 give |−150/600 × 4| = 1, so from a base of 1 the zoom is 2. Below t the last value
    // is kept and reported again, which clampAndReport then skips.
    if (y - t <= 0) effectiveScale_ = std::abs((y - t) / t * 4) + beginGestureScale_;
    clampAndReport();
}

void DVShortVideoView::pinchHandle(ui::PinchGestureRecognizer& recognizer) {
    // The pinch's scale multiplies the zoom saved when the pinch began, so successive pinches
    // build on each other: a base of 2 and a pinch of 1.5 give 3.
    effectiveScale_ = beginGestureScale_ * recognizer.scale();
    clampAndReport();
}

bool DVShortVideoView::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    // Each pinch starts from the current zoom. Every recogniser is allowed to begin.
    if (dynamic_cast<ui::PinchGestureRecognizer*>(&recognizer)) beginGestureScale_ = effectiveScale_;
    return true;
}

void DVShortVideoView::clampAndReport() {
    // For example, 10 becomes 8 and 0.5 becomes 1.
    if (effectiveScale_ < kDVShortVideoMinZoom) effectiveScale_ = kDVShortVideoMinZoom;
    else if (effectiveScale_ > kDVShortVideoMaxZoom) effectiveScale_ = kDVShortVideoMaxZoom;
    // Only a change is reported, so repeated moves against a limit send nothing more.
    if (effectiveScale_ == preScaleNum_) return;
    preScaleNum_ = effectiveScale_;
    if (auto d = delegate()) d->shortVideoViewZoomLens(*this, effectiveScale_);
}

void DVShortVideoView::tapHandle(ui::TapGestureRecognizer& recognizer) {
    // The point is in gestureView_ coordinates. These match this view's because the gesture area's
    // origin is 0,0, so the page can hand the point straight back to showFocusImageAtPoint.
    if (auto d = delegate()) d->shortVideoViewFocusAtPoint(*this, recognizer.locationInView(gestureView_.get()));
}

void DVShortVideoView::showFocusImageAtPoint(gfx::Point point) {
    // While a square is on screen, about 1 s in all, further requests are dropped.
    if (isShowFocus_) return;
    isShowFocus_ = true;
    // Made on first use, then kept and hidden by alpha between requests.
    if (!focusImageView_) {
        focusImageView_ = std::make_shared<ui::ImageView>(gfx::Image::named("视频焦点"));
        focusImageView_->setUserInteractionEnabled(false);
        focusImageView_->setBounds({0, 0, kFocusSide, kFocusSide});
        ui::performWithoutAnimation([&] { focusImageView_->setAlpha(0); });
        addSubview(focusImageView_);
    }
    auto focus = focusImageView_;
    // Jumps to the point at 1.25 times its size without animation, then shrinks back over 0.5 s.
    ui::performWithoutAnimation([&] {
        focus->setCenter(point);
        focus->setTransform(ui::Transform::scale(1.25, 1.25));
        focus->setAlpha(1);
    });
    std::weak_ptr<DVShortVideoView> weak = std::static_pointer_cast<DVShortVideoView>(sharedSelf());
    ui::animate(0.5, [&] { focus->setTransform(ui::Transform::identity()); }, [weak](bool) {
        // Stays up 0.5 s longer, then hides and lets the next request through.
        fnd::after(0.5, [weak] {
            auto self = weak.lock();
            if (!self) return;
            ui::performWithoutAnimation([&] { self->focusImageView_->setAlpha(0); });
            self->isShowFocus_ = false;
        });
    });
}

void DVShortVideoView::tipLabelAnimation() {
    tipLabel_->setHidden(false);
    std::weak_ptr<ui::Label> weakTip = tipLabel_;
    ui::AnimationOptions first;
    first.delay = 0.5;
    // Fades in over 0.3 s after a 0.5 s delay, then fades out over 1 s after a further 1 s. The
    // second stage holds the label only weakly.
    ui::animate(0.3, first, [&] { tipLabel_->setAlpha(1); }, [weakTip](bool) {
        auto tip = weakTip.lock();
        if (!tip) return;
        ui::AnimationOptions second;
        second.delay = 1.0;
        ui::animate(1.0, second, [&] { tip->setAlpha(0); });
    });
}

void DVShortVideoView::showConfirmView(bool show) {
    if (show) {
        tipLabel_->setHidden(true);
        // The tip hides at once. The button swap and the relayout animate together, so redo and
        // confirm slide out from the record button to the sides.
        ui::animate(0.3, [&] {
            revokeBtn_->setHidden(false);
            confirmBtn_->setHidden(false);
            swapBtn_->setHidden(true);
            controlView_->setHidden(true);
            confirmLayout_ = true;
            setNeedsLayout();
            layoutIfNeeded();
        });
        return;
    }
    // Going back restores the capture controls, back included, without animation, and plays the
    // tip again.
    revokeBtn_->setHidden(true);
    confirmBtn_->setHidden(true);
    swapBtn_->setHidden(false);
    backBtn_->setHidden(false);
    controlView_->setHidden(false);
    confirmLayout_ = false;
    tipLabelAnimation();
    setNeedsLayout();
    ui::performWithoutAnimation([&] { layoutIfNeeded(); });
}

void DVShortVideoView::cameraImageRotateToOrientation(int64_t orientation) {
    double angle = 0;
    // Code 2 gives a half turn, and 3 and 4 give quarter turns in opposite directions. Any other
    // code turns the icon upright again.
    switch (orientation) {
    case 2: angle = M_PI; break;
    case 3: angle = M_PI_2; break;
    case 4: angle = -M_PI_2; break;
    default: break;
    }
    ui::animate(0.2, [&] { cameraView_->setTransform(ui::Transform::rotation(angle)); });
}
