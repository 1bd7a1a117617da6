/*
 * Both directions move only the presented page, vertically, by one final-frame height. Entering
 * adds the page below the screen and raises it. Leaving places the new page behind and lowers the
 * old one. Each direction completes through the retained context once its animation ends.
 */
#include "DVSlideFromBottomTransitionAnimator.h"

void DVSlideFromBottomTransitionAnimator::animateSlideFromBottomTransition(ui::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto parties = partiesOf(context, true);
    if (!parties) return;
    auto to = parties->to;
    auto container = parties->container;
    auto toView = to->view();
    gfx::Rect finalFrame = context.finalFrameFor(to.get());
    // The page starts one height lower. A final frame at y 0 with height 812 starts at y 812 and
    // is raised by 812.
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
    // If a party is missing, the transition completes as finished unless it was already cancelled.
    auto p = partiesOf(context, !context.transitionWasCancelled());
    if (!p) return;
    auto fromView = p->fromView(), toView = p->toView();
    auto from = p->from, to = p->to;
    auto container = p->container;
    gfx::Rect finalFrame = context.finalFrameFor(to.get());
    // The leaving page starts at the final frame of the page beneath it, so both pages share one
    // frame before the slide.
    fromView->setFrame(finalFrame);
    container->addSubview(toView);
    // The page beneath is placed behind the leaving one, so the slide uncovers it.
    container->sendSubviewToBack(toView.get());
    ui::animate(
        transitionDuration(&context), curve(ui::AnimationCurve::EaseOut),
        [&] { fromView->setFrame(finalFrame.offset(0, finalFrame.height())); },
        [ctx, fromView, finalFrame](bool) {
            // The leaving page is put back in its frame so that a cancelled pop shows it in place.
            // The transition succeeds only when it was not cancelled.
            fromView->setFrame(finalFrame);
            ctx->completeTransition(!ctx->transitionWasCancelled());
        });
}
