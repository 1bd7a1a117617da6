/*
 * Both directions hide the real page views and animate pictures taken by snapshot(), with a black
 * dimming layer placed over the covered page's picture. Each method first gets the parties, since
 * it returns early when one of them is missing. It then stacks views in the container, animates
 * their frames and the dim's alpha, and in the completion block removes every temporary view
 * before it calls completeTransition. The context is held through shared_from_this so that this
 * completion can still reach it after the method has returned.
 */
#include "DVFadeTransitionAnimator.h"

#include "UIViewController+AnimatedTransition.h"

namespace {

// The colour is black at kDimAlpha, and the view's own alpha runs from 0 to 1. The visible
// darkness therefore runs from 0 to 0.2.
std::shared_ptr<ui::View> dimmingView(gfx::Rect frame, double alpha) {
    auto dim = std::make_shared<ui::View>(frame);
    dim->setBackgroundColor(gfx::Color::white(0.0, DVFadeTransitionAnimator::kDimAlpha));
    dim->setAlpha(alpha);
    return dim;
}

void removeIfAny(const std::shared_ptr<ui::View>& v) {
    if (v) v->removeFromSuperview();
}

}  // namespace

void DVFadeTransitionAnimator::animateFadeTransition(ui::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    // Entering always completes with true, even when no party is found.
    auto parties = partiesOf(context, true);
    if (!parties) return;
    auto from = parties->from, to = parties->to;
    auto container = parties->container;
    auto fromView = from->view();
    auto toView = to->view();
    gfx::Rect finalFrame = context.finalFrameFor(to.get());
    auto shot = snapshot(*from);
    // The dim covers the picture when there is one. Without a picture it takes the final frame,
    // but it is then never added to any view.
    auto dim = dimmingView(shot ? shot->bounds() : finalFrame, 0);

    // The real old page is hidden while its picture moves, and the completion block shows it
    // again.
    fromView->setHidden(true);
    // The new page starts one width to the right. With a final frame of x 0 and width 375, it
    // starts at x 375 and the animation moves it by -375 back to 0.
    toView->setFrame(finalFrame.offset(finalFrame.width(), 0));
    if (shot) {
        shot->addSubview(dim);
        container->addSubview(shot);
    }
    // The new page is added last so that it lies above the old picture.
    container->addSubview(toView);

    gfx::Rect fromFrame = fromView->frame();
    ui::animate(
        transitionDuration(&context), curve(ui::AnimationCurve::EaseOut),
        [&] {
            dim->setAlpha(1);
            // The old picture moves half a width to the left, so with a width of 375 it ends at x
            // -187.5.
            if (shot) shot->setFrame(fromFrame.offset(-fromFrame.width() / 2, 0));
            gfx::Rect f = toView->frame();
            toView->setFrame(f.offset(-f.width(), 0));
        },
        [ctx, fromView, shot, dim](bool) {
            fromView->setHidden(false);
            removeIfAny(shot);
            removeIfAny(dim);
            // Entering ignores cancellation and always reports success.
            ctx->completeTransition(true);
        });
}

void DVFadeTransitionAnimator::animateFadeReverseTransition(ui::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    // If a party is missing, the transition is completed as not cancelled, which mirrors the
    // normal ending.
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
    // The covered page's picture starts half a page to the left, which is where entering left it,
    // and it starts fully dimmed.
    if (toShot) toShot->setFrame(toFrame.offset(-toFrame.width() / 2, 0));
    auto dim = dimmingView(toShot ? toShot->bounds() : toFrame, 1);

    toView->setHidden(true);
    fromView->setHidden(true);
    if (toShot) toShot->addSubview(dim);
    container->addSubview(toView);
    if (toShot) container->addSubview(toShot);
    if (fromShot) container->addSubview(fromShot);
    // After this the order from back to front is the covered picture, the hidden real page, then
    // the leaving picture. The leaving picture slides off to reveal the covered one.
    if (toShot) container->sendSubviewToBack(toShot.get());

    std::weak_ptr<ui::ViewController> weakTo = to;
    ui::animate(
        transitionDuration(&context), curve(ui::AnimationCurve::Linear),
        [&] {
            dim->setAlpha(0);
            if (toShot) toShot->setFrame(toFrame);
            // The leaving picture ends one width to the right of the covered page's frame.
            if (fromShot) fromShot->setFrame(toFrame.offset(toFrame.width(), 0));
        },
        [ctx, fromView, toView, fromShot, toShot, dim, fromFrame, toFrame, weakTo](bool) {
            if (toShot) toShot->setFrame(toFrame);
            if (fromShot) fromShot->setFrame(toFrame.offset(toFrame.width(), 0));
            // The leaving view gets back its starting frame, so a cancelled pop shows it where it
            // was.
            fromView->setFrame(fromFrame);
            toView->setHidden(false);
            removeIfAny(fromShot);
            removeIfAny(toShot);
            removeIfAny(dim);
            bool cancelled = ctx->transitionWasCancelled();
            // On cancel both real views are shown again. On success only the new top page is
            // shown, and its stored picture is cleared through a weak reference, so a page that is
            // already gone is skipped.
            if (cancelled) {
                fromView->setHidden(false);
            } else if (auto t = weakTo.lock()) {
                setSnapshot(*t, nullptr);
            }
            ctx->completeTransition(!cancelled);
        });
}
