/*
 * Draws the ring indicator as two full-size subviews: one masked by the whole outer ring, and one
 * masked by the inner arc and spun by an endless linear rotation. Settings come lazily from
 * configure() and are shared by every method. Stop, pause, resume and updates act only on layers
 * that startAnimation has made. Pause and resume work by shifting the arc layer's clock.
 */
#include "KLRoundAnimationView.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::shared_ptr<KLRoundAnimationViewConfigure> KLRoundAnimationView::configure() {
    // The settings are made from the defaults on first use and then kept, so every later call
    // shares the same object.
    if (!configure_) configure_ = KLRoundAnimationViewConfigure::defaultConfigure();
    return configure_;
}

std::shared_ptr<ui::ShapeView> KLRoundAnimationView::shapeLayerWithLineWidthStrokeStartStrokeEndOutLayer(
    double width, double start, double end, bool outLayer) {
    auto c = configure();
    double inset = 0;
    // Only the inner arc is inset. Position 1 shrinks it by the width difference and 2 by twice
    // that; any other position keeps the outer ring's radius. For example, outer 4, inner 2 and
    // position 2 give an inset of 4.
    if (!outLayer) {
        double diff = c->outLineWidth - c->inLineWidth;
        if (c->position == 1) inset = diff;
        else if (c->position == 2) inset = 2 * diff;
    }
    gfx::Rect f = frame();
    double w = f.width(), h = f.height();
    gfx::Path path;
    // The radius uses the height only. In a 40 by 40 view, a 4-wide outer ring has radius 18, so
    // its stroke's outer edge reaches the frame.
    path.arc({w / 2, h / 2}, (h - width - inset) / 2, 0, 2 * M_PI, true);
    auto shape = std::make_shared<ui::ShapeView>(gfx::Rect{0, 0, w, h});
    shape->setPath(path);
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(gfx::Color::white());
    shape->setLineWidth(width);
    shape->setStrokeStart(start);
    shape->setStrokeEnd(end);
    shape->setLineCap(gfx::LineCap::Round);
    return shape;
}

void KLRoundAnimationView::updateWithConfigure(const std::function<void(KLRoundAnimationViewConfigure&)>& fn) {
    auto c = configure();
    if (fn) fn(*c);
    // Clamping the arc to no wider than the outer ring keeps the mask inset above from going
    // negative.
    c->inLineWidth = std::min(c->inLineWidth, c->outLineWidth);
    if (backgroundLayer_) {
        backgroundLayer_->setBackgroundColor(c->outBackgroundColor);
        backgroundLayer_->setMaskView(shapeLayerWithLineWidthStrokeStartStrokeEndOutLayer(c->outLineWidth, 0, 1, true));
    }
    if (animationLayer_) {
        animationLayer_->setMaskView(
            shapeLayerWithLineWidthStrokeStartStrokeEndOutLayer(c->inLineWidth, c->strokeStart, c->strokeEnd, false));
        animationLayer_->setBackgroundColor(c->inBackgroundColor);
    }
    if (rotationAnimation_) rotationAnimation_->duration = c->duration;
}

void KLRoundAnimationView::startAnimation() {
    auto c = configure();
    gfx::Rect b{0, 0, bounds().width(), bounds().height()};
    backgroundLayer_ = std::make_shared<ui::View>(b);
    backgroundLayer_->setUserInteractionEnabled(false);
    backgroundLayer_->setBackgroundColor(c->outBackgroundColor);
    backgroundLayer_->setMaskView(shapeLayerWithLineWidthStrokeStartStrokeEndOutLayer(c->outLineWidth, 0, 1, true));

    animationLayer_ = std::make_shared<ui::View>(b);
    animationLayer_->setUserInteractionEnabled(false);
    animationLayer_->setBackgroundColor(c->inBackgroundColor);
    animationLayer_->setMaskView(
        shapeLayerWithLineWidthStrokeStartStrokeEndOutLayer(c->inLineWidth, c->strokeStart, c->strokeEnd, false));

    rotationAnimation_ = ui::PropertyAnimation::basic("transform.rotation.z", 0.0,
                                                      static_cast<double>(static_cast<float>(2 * M_PI)), c->duration);
    rotationAnimation_->repeatCount = ui::kRepeatForever;
    rotationAnimation_->curve = ui::AnimationCurve::Linear;
    rotationAnimation_->removedOnCompletion = false;
    rotationAnimation_->autoreverses = false;
    rotationAnimation_->fillMode = ui::FillMode::Forwards;
    // The layer runs a copy: settings applied later change the held animation, not the
    // rotation already turning.
    animationLayer_->addAnimation(std::make_shared<ui::PropertyAnimation>(*rotationAnimation_), kRotationKey);

    addSubview(backgroundLayer_);
    addSubview(animationLayer_);
}

void KLRoundAnimationView::stopAnimation() {
    if (backgroundLayer_) backgroundLayer_->removeFromSuperview();
    if (animationLayer_) {
        animationLayer_->removeFromSuperview();
        animationLayer_->removeAllAnimations();
    }
}

void KLRoundAnimationView::pauseAnimation() {
    if (isPause_ || !animationLayer_) return;
    isPause_ = true;
    // Speed 0 freezes the layer's clock, and the offset pins it at the local time reached, so the
    // arc holds its angle.
    double paused = animationLayer_->localTime(ui::mediaTime());
    animationLayer_->setSpeed(0);
    animationLayer_->setTimeOffset(paused);
}

void KLRoundAnimationView::resumeAnimation() {
    if (!isPause_ || !animationLayer_) return;
    isPause_ = false;
    double paused = animationLayer_->timeOffset();
    animationLayer_->setSpeed(1);
    animationLayer_->setTimeOffset(0);
    // The begin time is zeroed before the clock is read so that an earlier shift does not skew the
    // reading; the rotation then continues from the frozen angle. For example, paused at 3.0 with
    // the clock now at 10.0 gives a begin time of 7.0.
    animationLayer_->setLayerBeginTime(0);
    animationLayer_->setLayerBeginTime(animationLayer_->localTime(ui::mediaTime()) - paused);
}
