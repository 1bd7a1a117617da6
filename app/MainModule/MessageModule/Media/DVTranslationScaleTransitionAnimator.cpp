/*
 * Runs a zoom transition between a chat page and a browser page. Entering reads the chat from From
 * and the browser from To; leaving reads them the other way round. Each direction first places the
 * destination view. animateZoom then adds copies of the starting and ending views to the
 * container, cross-fades them, and springs both from the source's centre and size to the
 * destination's, while the real views are hidden by alpha. When the spring ends the copies are
 * removed, the real views come back, and completion is reported to the context, with the
 * interactive finish or cancel sent first.
 */
#include "DVTranslationScaleTransitionAnimator.h"

#include <cmath>
#include <limits>

#include "UIViewController+AnimatedTransition.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Transform.h"

namespace {
// Lets the animation blocks skip views that may be null.
void setAlphaIfAny(const std::shared_ptr<ui::View>& v, double alpha) {
    if (v) v->setAlpha(alpha);
}
}  // namespace

std::shared_ptr<DVTranslationScaleTransitionAnimator>
DVTranslationScaleTransitionAnimator::initWithFromViewControllerToViewControllerIsEnterIn(
    const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to, bool isEnterIn) {
    return std::make_shared<DVTranslationScaleTransitionAnimator>(from, to, isEnterIn);
}

DVTranslationScaleTransitionAnimator::DVTranslationScaleTransitionAnimator(const std::shared_ptr<ui::ViewController>& from,
                                                                           const std::shared_ptr<ui::ViewController>& to,
                                                                           bool isEnterIn)
    : DVAnimatedTransitoning(from, to), isEnterIn_(isEnterIn) {
    setDuration(kDefaultDuration);
}

double DVTranslationScaleTransitionAnimator::transitionDuration(ui::TransitionContext*) {
    // Leaving takes the zoom duration times kClosingFactor.
    return isEnterIn_ ? animationDurationWithZooming_ : animationDurationWithZooming_ * kClosingFactor;
}

double DVTranslationScaleTransitionAnimator::fadeDurationForTransitionContext(ui::TransitionContext* context) {
    return transitionDuration(context) * animationDurationFadeRatio_;
}

void DVTranslationScaleTransitionAnimator::animateTransition(ui::TransitionContext& context) {
    if (isEnterIn_) animateScaleFadeInTransition(context);
    else animateScaleFadeOutTransition(context);
}

void DVTranslationScaleTransitionAnimator::completeTransitionWithTransitionContext(ui::TransitionContext& context) {
    // An interactive transition is finished or cancelled first, then completed as a success only
    // if it was not cancelled.
    if (context.isInteractive()) {
        if (context.transitionWasCancelled()) context.cancelInteractiveTransition();
        else context.finishInteractiveTransition();
    }
    context.completeTransition(!context.transitionWasCancelled());
}

gfx::Point DVTranslationScaleTransitionAnimator::centerPointForViewTranslatedToContainerView(const ui::View* view,
                                                                                           const ui::View* container) {
    // A null view maps to the origin, and a view with no superview keeps its own centre
    // unconverted.
    if (!view) return {0, 0};
    auto parent = view->superview();
    if (!parent) return view->center();
    return parent->convertPointTo(view->center(), container);
}

std::shared_ptr<ui::View> DVTranslationScaleTransitionAnimator::newAnimationViewFromView(
    const std::shared_ptr<ui::View>& view) {
    if (!view) return nullptr;
    auto imageView = std::dynamic_pointer_cast<ui::ImageView>(view);
    // Any view other than an image view is copied as a snapshot.
    if (!imageView) return view->snapshotView();
    // Our views keep no separate layer contents: an image view's copy is a clone holding
    // the same picture, which keeps its content mode while the copy is resized.
    auto copy = std::make_shared<ui::ImageView>(imageView->image());
    copy->setBounds(view->bounds());
    copy->setCornerRadius(view->cornerRadius());
    copy->setClipsToBounds(view->clipsToBounds());
    copy->setContentMode(view->contentMode());
    // The original transform is copied as well, so the scaling in animateZoom builds on it.
    copy->setTransform(view->transform());
    return copy;
}

void DVTranslationScaleTransitionAnimator::animateZoom(ui::TransitionContext& context,
                                                       const std::shared_ptr<ui::View>& moveFrom,
                                                       const std::shared_ptr<ui::View>& moveTo,
                                                       const std::shared_ptr<ui::View>& copyFromOverride,
                                                       const std::shared_ptr<ui::View>& copyToOverride,
                                                       std::function<void()> alongside, std::function<void()> onEnd) {
    auto container = context.containerView();
    const double t = transitionDuration(&context);
    // A view supplied for the animation replaces the copy that would be made from the real view.
    auto a = copyFromOverride ? copyFromOverride : newAnimationViewFromView(moveFrom);
    auto b = copyToOverride ? copyToOverride : newAnimationViewFromView(moveTo);
    const gfx::Point p = centerPointForViewTranslatedToContainerView(moveFrom.get(), container.get());
    const gfx::Point q = centerPointForViewTranslatedToContainerView(moveTo.get(), container.get());
    // A missing destination gives a zero transform, which collapses the incoming copy by the end
    // of the spring.
    const ui::Transform f = moveTo ? moveTo->transform() : ui::Transform{0, 0, 0, 0, 0, 0};
    const double ah = a ? a->frame().height() : 0;
    const double bh = b ? b->frame().height() : 0;
    // A missing view counts as height 0: growing from nothing, or shrinking to nothing.
    double k = bh > 0 ? ah / bh : (ah > 0 ? std::numeric_limits<double>::infinity() : 1);
    const double inverse = std::isinf(k) ? 0 : (k > 0 ? 1 / k : 0);
    if (a) a->setCenter(p);
    if (b) {
        // The incoming copy starts at the source's centre and size, invisible.
        b->setTransform(b->transform().scaled(k, k));
        b->setCenter(p);
        b->setAlpha(0);
    }
    if (a && container) container->addSubview(a);
    if (b && container) container->addSubview(b);
    // Both real views are hidden during the animation whichever way it runs, and are shown again
    // when the spring ends.
    setAlphaIfAny(endingView_, 0);
    setAlphaIfAny(startingView_, 0);

    const double fadeOut = t * animationDurationStartingViewFadeOutRatio_;
    // The fades are chained. The incoming copy fades in over its share of t, then the outgoing
    // copy fades out over its own share and is removed.
    ui::animate(
        t * animationDurationEndingViewFadeInRatio_, [b] { setAlphaIfAny(b, 1); },
        [a, fadeOut](bool) {
            ui::animate(fadeOut, [a] { setAlphaIfAny(a, 0); }, [a](bool) {
                if (a) a->removeFromSuperview();
            });
        });
    auto self = shared_from_this();
    // The spring moves both copies to the destination centre q. b returns to the destination's own
    // transform, and a is scaled by the inverse ratio.
    ui::animateSpring(
        t, 0, zoomingAnimationSpringDamping_, 0,
        [&] {
            if (alongside) alongside();
            if (b) {
                b->setTransform(f);
                b->setCenter(q);
            }
            if (a) {
                a->setTransform(a->transform().scaled(inverse, inverse));
                a->setCenter(q);
            }
        },
        [self, b, onEnd](bool) {
            if (b) b->removeFromSuperview();
            setAlphaIfAny(self->endingView_, 1);
            setAlphaIfAny(self->startingView_, 1);
            if (onEnd) onEnd();
        });
}

void DVTranslationScaleTransitionAnimator::animateScaleFadeInTransition(ui::TransitionContext& context) {
    // The context is held as a shared pointer so the deferred completion can still reach it.
    auto ctx = context.shared_from_this();
    auto container = context.containerView();
    auto chat = context.viewControllerForKey(ui::TransitionKey::From);
    auto browser = context.viewControllerForKey(ui::TransitionKey::To);
    // If the container or either controller is missing, the transition completes at once as a
    // success, with no animation.
    if (!container || !chat || !browser) {
        context.completeTransition(true);
        return;
    }
    auto toView = browser->view();
    toView->setFrame(context.finalFrameFor(browser.get()));
    toView->setAlpha(0);
    auto shot = snapshot(*chat);
    std::shared_ptr<ui::View> dim;
    // When a picture of the chat can be had, it goes into the container with a dim overlay that
    // deepens during the zoom.
    if (shot) {
        dim = std::make_shared<ui::View>(shot->bounds());
        dim->setBackgroundColor(gfx::Color::white(0.0, kDimAlpha));
        dim->setAlpha(0);
        shot->addSubview(dim);
        container->addSubview(shot);
    }
    // The browser's view is added only if it is not already in the container.
    if (toView->superview().get() != container.get()) container->addSubview(toView);
    // The page's picture must sit where the browser shows it before its centre is read.
    toView->layoutIfNeeded();
    // The browser's view fades in over the fade share of the duration, alongside the zoom.
    ui::animate(fadeDurationForTransitionContext(&context), [toView] { toView->setAlpha(1); });
    auto self = shared_from_this();
    animateZoom(
        context, startingView_, endingView_, startingViewForAnimation_, endingViewForAnimation_,
        [dim] { setAlphaIfAny(dim, 1); },
        [self, ctx, chat, shot, dim] {
            // The chat's view is unhidden only if it is loaded. The picture and the overlay are
            // removed before completing.
            if (auto v = chat->viewIfLoaded()) v->setHidden(false);
            if (dim) dim->removeFromSuperview();
            if (shot) shot->removeFromSuperview();
            self->completeTransitionWithTransitionContext(*ctx);
        });
}

void DVTranslationScaleTransitionAnimator::animateScaleFadeOutTransition(ui::TransitionContext& context) {
    auto ctx = context.shared_from_this();
    auto container = context.containerView();
    auto browser = context.viewControllerForKey(ui::TransitionKey::From);
    auto chat = context.viewControllerForKey(ui::TransitionKey::To);
    if (!container || !chat || !browser) {
        context.completeTransition(true);
        return;
    }
    auto toView = chat->view();
    toView->setFrame(context.finalFrameFor(chat.get()));
    if (toView->superview().get() != container.get()) container->addSubview(toView);
    toView->layoutIfNeeded();
    auto self = shared_from_this();
    // The real views swap roles for the return zoom, while the two override copies are passed in
    // the same order as when entering.
    animateZoom(context, endingView_, startingView_, startingViewForAnimation_, endingViewForAnimation_, nullptr,
                [self, ctx, chat, browser] {
                    if (auto v = chat->viewIfLoaded()) v->setHidden(false);
                    // On cancel the browser's view is shown again. Otherwise the chat's stored
                    // picture is cleared.
                    if (ctx->transitionWasCancelled()) {
                        if (auto v = browser->viewIfLoaded()) v->setHidden(false);
                    } else {
                        setSnapshot(*chat, nullptr);
                    }
                    self->completeTransitionWithTransitionContext(*ctx);
                });
}
