/*
 * Helpers shared by the directed animators: they collect a transition's pages and container, and
 * they build animation options.
 */
#include "DVDirectedTransitionAnimator.h"

std::optional<DVDirectedTransitionAnimator::Parties> DVDirectedTransitionAnimator::partiesOf(
    ui::TransitionContext& context, bool completeWith) {
    Parties p{context.viewControllerForKey(ui::TransitionKey::From), context.viewControllerForKey(ui::TransitionKey::To),
              context.containerView()};
    if (p.from && p.to && p.container) return p;
    // The transition is completed here because every caller returns at once on nullopt, so no
    // animation will be left to complete it.
    context.completeTransition(completeWith);
    return std::nullopt;
}

ui::AnimationOptions DVDirectedTransitionAnimator::curve(ui::AnimationCurve c) {
    // The options keep their defaults apart from the curve.
    ui::AnimationOptions o;
    o.curve = c;
    return o;
}
