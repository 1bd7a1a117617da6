#include "DVControllerTransitionAnimator.h"

#include "UIViewController+AnimatedTransition.h"
#include <optional>

#include "ui/Animation.h"

namespace {

std::shared_ptr<ui::View> dimmingView(gfx::Rect frame, double alpha) {
    auto dim = std::make_shared<ui::View>(frame);
    dim->setBackgroundColor(gfx::Color::white(0.0, DVFadeTransitionAnimator::kDimAlpha));
    dim->setAlpha(alpha);
    return dim;
}

void removeIfAny(const std::shared_ptr<ui::View>& v) {
    if (v) v->removeFromSuperview();
}

struct Parties {
    std::shared_ptr<ui::ViewController> from, to;
    std::shared_ptr<ui::View> container;
    std::shared_ptr<ui::View> fromView() const { return from->view(); }
    std::shared_ptr<ui::View> toView() const { return to->view(); }
};

// The two pages and the container. When one of them is gone the transition ends at once,
// as the animation would have ended it.
std::optional<Parties> partiesOf(ui::TransitionContext& context, bool completeWith) {
    Parties p{context.viewControllerForKey(ui::TransitionKey::From), context.viewControllerForKey(ui::TransitionKey::To),
              context.containerView()};
    if (p.from && p.to && p.container) return p;
    context.completeTransition(completeWith);
    return std::nullopt;
}

ui::AnimationOptions curve(ui::AnimationCurve c) {
    ui::AnimationOptions o;
    o.curve = c;
    return o;
}

}  // namespace

std::shared_ptr<DVAnimatedTransitoning>
DVControllerTransitionAnimator::animatorWithTransitionOperationFromViewControllerToViewController(
    int64_t type, const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to) {
    switch (type) {
    case 1: return std::make_shared<DVFadeTransitionAnimator>(from, to, true);
    case 2: return std::make_shared<DVFadeTransitionAnimator>(from, to, false);
    case 3: return std::make_shared<DVSlideFromBottomTransitionAnimator>(from, to, true);
    case 4: return std::make_shared<DVSlideFromBottomTransitionAnimator>(from, to, false);
    default: return nullptr;
    }
}

void DVFadeTransitionAnimator::animateFadeTransition(ui::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto parties = partiesOf(context, true);
    if (!parties) return;
    auto from = parties->from, to = parties->to;
    auto container = parties->container;
    auto fromView = from->view();
    auto toView = to->view();
    gfx::Rect finalFrame = context.finalFrameFor(to.get());
    auto shot = snapshot(*from);
    auto dim = dimmingView(shot ? shot->bounds() : finalFrame, 0);

    fromView->setHidden(true);
    toView->setFrame(finalFrame.offset(finalFrame.width(), 0));
    if (shot) {
        shot->addSubview(dim);
        container->addSubview(shot);
    }
    container->addSubview(toView);

    gfx::Rect fromFrame = fromView->frame();
    ui::animate(
        transitionDuration(&context), curve(ui::AnimationCurve::EaseOut),
        [&] {
            dim->setAlpha(1);
            if (shot) shot->setFrame(fromFrame.offset(-fromFrame.width() / 2, 0));
            gfx::Rect f = toView->frame();
            toView->setFrame(f.offset(-f.width(), 0));
        },
        [ctx, fromView, shot, dim](bool) {
            fromView->setHidden(false);
            removeIfAny(shot);
            removeIfAny(dim);
            ctx->completeTransition(true);
        });
}

void DVFadeTransitionAnimator::animateFadeReverseTransition(ui::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto p = partiesOf(context, !context.transitionWasCancelled());
    if (!p) return;
    auto fromView = p->fromView(), toView = p->toView();
    auto from = p->from, to = p->to;
    auto container = p->container;
    gfx::Rect fromFrame = fromView->frame();
    gfx::Rect toFrame = toView->frame();
    auto fromShot = snapshot(*from);
    auto toShot = snapshot(*to);

    if (fromShot) fromShot->setFrame(fromFrame);
    if (toShot) toShot->setFrame(toFrame.offset(-toFrame.width() / 2, 0));
    auto dim = dimmingView(toShot ? toShot->bounds() : toFrame, 1);

    toView->setHidden(true);
    fromView->setHidden(true);
    if (toShot) toShot->addSubview(dim);
    container->addSubview(toView);
    if (toShot) container->addSubview(toShot);
    if (fromShot) container->addSubview(fromShot);
    if (toShot) container->sendSubviewToBack(toShot.get());

    std::weak_ptr<ui::ViewController> weakTo = to;
    ui::animate(
        transitionDuration(&context), curve(ui::AnimationCurve::Linear),
        [&] {
            dim->setAlpha(0);
            if (toShot) toShot->setFrame(toFrame);
            if (fromShot) fromShot->setFrame(toFrame.offset(toFrame.width(), 0));
        },
        [ctx, fromView, toView, fromShot, toShot, dim, fromFrame, toFrame, weakTo](bool) {
            if (toShot) toShot->setFrame(toFrame);
            if (fromShot) fromShot->setFrame(toFrame.offset(toFrame.width(), 0));
            fromView->setFrame(fromFrame);
            toView->setHidden(false);
            removeIfAny(fromShot);
            removeIfAny(toShot);
            removeIfAny(dim);
            bool cancelled = ctx->transitionWasCancelled();
            if (cancelled) {
                fromView->setHidden(false);
            } else if (auto t = weakTo.lock()) {
                setSnapshot(*t, nullptr);
            }
            ctx->completeTransition(!cancelled);
        });
}

void DVSlideFromBottomTransitionAnimator::animateSlideFromBottomTransition(ui::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto parties = partiesOf(context, true);
    if (!parties) return;
    auto to = parties->to;
    auto container = parties->container;
    auto toView = to->view();
    gfx::Rect finalFrame = context.finalFrameFor(to.get());
    toView->setFrame(finalFrame.offset(0, finalFrame.height()));
    container->addSubview(toView);
    ui::animate(
        transitionDuration(&context), curve(ui::AnimationCurve::EaseIn),
        [&] {
            gfx::Rect f = toView->frame();
            toView->setFrame(f.offset(0, -finalFrame.height()));
        },
        [ctx](bool) { ctx->completeTransition(true); });
}

void DVSlideFromBottomTransitionAnimator::animateSlideFromBottomReverseTransition(ui::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto p = partiesOf(context, !context.transitionWasCancelled());
    if (!p) return;
    auto fromView = p->fromView(), toView = p->toView();
    auto from = p->from, to = p->to;
    auto container = p->container;
    gfx::Rect finalFrame = context.finalFrameFor(to.get());
    fromView->setFrame(finalFrame);
    container->addSubview(toView);
    container->sendSubviewToBack(toView.get());
    ui::animate(
        transitionDuration(&context), curve(ui::AnimationCurve::EaseOut),
        [&] { fromView->setFrame(finalFrame.offset(0, finalFrame.height())); },
        [ctx, fromView, finalFrame](bool) {
            fromView->setFrame(finalFrame);
            ctx->completeTransition(!ctx->transitionWasCancelled());
        });
}
