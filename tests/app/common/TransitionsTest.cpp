// Page transitions: the push and will-disappear hooks, the shared delegate (who is asked,
// touches back on after every push), the animator factory, the fade and slide animations
// frame by frame, and the interactive pop.
#include <gtest/gtest.h>

#include "DVControllerTransitionAnimator.h"
#include "DVNavigationControllerDelegate.h"
#include "DVPopInteractionAnimator.h"
#include "DVSwipeInteractionAnimator.h"
#include "KLNavigationController.h"
#include "UIViewController+AnimatedTransition.h"
#include "platform/ui/UiTest.h"
#include "ui/Animation.h"

using uitest::UiTest;

namespace {

// A page that answers with the ready-made animators and records what it was asked.
class AnimatedPage : public ui::ViewController, public DVNavigationController {
public:
    // Operation codes in the order the page was asked: 1 for a push and 2 for a pop, as the pushes
    // and pops in APushAsksThePushedPageAndAPopThePoppedOne show.
    std::vector<int64_t> asked;
    std::shared_ptr<DVAnimatedTransitoning> animationTransitionOperationFromViewControllerToViewController(
        int64_t op, const std::shared_ptr<ui::ViewController>& from,
        const std::shared_ptr<ui::ViewController>& to) override {
        asked.push_back(op);
        // Hands the decision to the real factory, so the page gets the same fade or slide animator
        // the app would.
        return DVControllerTransitionAnimator::animatorWithTransitionOperationFromViewControllerToViewController(op, from,
                                                                                                                to);
    }
};

// An animator whose push is cancelled.
class CancellingAnimator : public DVAnimatedTransitoning {
public:
    using DVAnimatedTransitoning::DVAnimatedTransitoning;
    // Completes at once with false, so a push through this animator always ends as a cancelled
    // transition.
    void animateTransition(ui::TransitionContext& context) override { context.completeTransition(false); }
};
// Page whose pushes are always cancelled, used to check that touches come back on after a failed
// push.
class CancellingPage : public ui::ViewController, public DVNavigationController {
public:
    std::shared_ptr<DVAnimatedTransitoning> animationTransitionOperationFromViewControllerToViewController(
        int64_t, const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to) override {
        return std::make_shared<CancellingAnimator>(from, to);
    }
};

class Transitions : public UiTest {
protected:
    // The hooks are installed before the navigation controller exists, and drain() runs pending
    // work so the first show has settled before a test starts.
    void SetUp() override {
        UiTest::SetUp();
        DVInstallTransitionHooks();
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<KLNavigationController>(root);
        showWindow(nav);
        drain();
    }
    // Reads the navigation view's interaction flag, which the push hook turns off during a push
    // and turns back on afterwards.
    bool touchesOn() const { return nav->view()->isUserInteractionEnabled(); }
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<KLNavigationController> nav;
};

}  // namespace

TEST_F(Transitions, PushHookActsOnlyWithTheSharedDelegate) {
    auto other = std::make_shared<ui::NavigationControllerDelegate>();
    nav->setDelegate(other);
    nav->pushViewController(std::make_shared<ui::ViewController>(), true);
    // With any delegate other than the shared one, the hook does nothing: touches stay on and the
    // covered root gets no snapshot.
    EXPECT_TRUE(touchesOn());
    EXPECT_FALSE(snapshot(*root));
    // Lets the animated push finish before the delegate is swapped, so the next push starts from a
    // settled stack.
    advance(1);

    nav->setDelegate(DVNavigationControllerDelegate::defaultDelegate());
    auto covered = nav->topViewController();
    auto page = std::make_shared<ui::ViewController>();
    nav->pushViewController(page, true);
    EXPECT_FALSE(touchesOn());  // off until the page is shown
    auto shot = snapshot(*covered);
    ASSERT_TRUE(shot);
    // The snapshot of the covered page has the size of the navigation view's bounds.
    EXPECT_EQ(shot->frame().size, nav->view()->bounds().size);
    advance(1);
    EXPECT_TRUE(touchesOn());

    // A snapshot already held stays.
    nav->pushViewController(std::make_shared<ui::ViewController>(), true);
    EXPECT_NE(snapshot(*page), nullptr);
    auto held = snapshot(*page);
    advance(1);
    nav->popViewController(false);
    auto again = std::make_shared<ui::ViewController>();
    nav->pushViewController(again, true);
    EXPECT_EQ(snapshot(*page), held);
    advance(1);
}

TEST_F(Transitions, EveryPushThroughTheSharedDelegateEndsWithTouchesOn) {
    nav->setDelegate(DVNavigationControllerDelegate::defaultDelegate());
    // A page already on the stack is refused before the hook runs.
    nav->pushViewController(root, true);
    EXPECT_TRUE(touchesOn());
    // A navigation controller off screen pushes at once and shows the page.
    auto offscreen = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    offscreen->setDelegate(DVNavigationControllerDelegate::defaultDelegate());
    // Loads the view so the flag can be read, although this controller is never put in a window.
    offscreen->view();
    offscreen->pushViewController(std::make_shared<ui::ViewController>(), true);
    drain();
    EXPECT_TRUE(offscreen->view()->isUserInteractionEnabled());
    // A push whose transition is cancelled ends with the failure report.
    auto cancelled = std::make_shared<CancellingPage>();
    nav->pushViewController(cancelled, true);
    drain();
    // The cancelled push leaves root on top and still turns touches back on.
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(touchesOn());
    // On an empty stack the hook only turns touches off (the push then shows the page).
    auto empty = std::make_shared<KLNavigationController>();
    empty->setDelegate(DVNavigationControllerDelegate::defaultDelegate());
    empty->view();
    auto first = std::make_shared<ui::ViewController>();
    // Calls the hook directly on an empty stack: it only turns touches off, and the real push that
    // follows turns them back on.
    swizzle_pushViewControllerAnimated(*empty, *first, false);
    EXPECT_FALSE(empty->view()->isUserInteractionEnabled());
    empty->pushViewController(first, false);
    EXPECT_TRUE(empty->view()->isUserInteractionEnabled());
}

TEST_F(Transitions, APushAsksThePushedPageAndAPopThePoppedOne) {
    nav->setDelegate(DVNavigationControllerDelegate::defaultDelegate());
    auto a = std::make_shared<AnimatedPage>();
    nav->pushViewController(a, true);
    // A push asks the pushed page, with operation 1.
    EXPECT_EQ(a->asked, std::vector<int64_t>{1});
    advance(1);
    auto b = std::make_shared<AnimatedPage>();
    nav->pushViewController(b, true);
    advance(1);
    nav->popViewController(true);
    EXPECT_EQ(b->asked, (std::vector<int64_t>{1, 2}));
    // The pop asked the page being popped (b, with operation 2), never the page it reveals.
    EXPECT_EQ(a->asked, std::vector<int64_t>{1});
    advance(1);
    EXPECT_EQ(nav->topViewController(), a);
    // A page that does not adopt the protocol gets the platform's animation.
    auto d = DVNavigationControllerDelegate::defaultDelegate();
    auto plain = std::make_shared<ui::ViewController>();
    // A null animator leaves the platform's default animation in place for pages that do not adopt
    // DVNavigationController.
    EXPECT_EQ(d->animationControllerForOperation(*nav, ui::NavigationOperation::Push, *root, *plain), nullptr);
}

TEST_F(Transitions, LeavingPagesPhotographTheirNavigationController) {
    auto page = std::make_shared<ui::ViewController>();
    nav->pushViewController(page, false);
    // Non-animated pushes still run the will-disappear hook, but a page that is only covered takes
    // no picture.
    EXPECT_FALSE(snapshot(*root));  // covered, not leaving
    nav->popViewController(false);
    EXPECT_TRUE(snapshot(*page));
    // Only a page leaving its parent takes a picture in the hook.
    auto child = std::make_shared<ui::ViewController>();
    auto held = std::make_shared<ui::View>();
    // child has no parent, so the hook must leave the snapshot it already holds untouched.
    setSnapshot(*child, held);
    swizzle_viewWillDisappear(*child, false);
    EXPECT_EQ(snapshot(*child), held);
}

TEST(TransitionValues, DefaultsAndTheFactoryTable) {
    auto vc = std::make_shared<ui::ViewController>();
    // Defaults for a plain page: system back-swipe allowed, no custom pop, no presentation
    // interaction controller.
    EXPECT_TRUE(allowPopInteractive(*vc));
    EXPECT_FALSE(allowCustomPopInteractive(*vc));
    EXPECT_FALSE(presentionInteractionController(*vc));

    auto from = std::make_shared<ui::ViewController>(), to = std::make_shared<ui::ViewController>();
    auto make = [&](int64_t t) {
        return DVControllerTransitionAnimator::animatorWithTransitionOperationFromViewControllerToViewController(t, from,
                                                                                                                to);
    };
    // Only codes 1 to 4 build animators; 0, 5 and -1 return null.
    for (int64_t none : {0, 5, -1}) EXPECT_FALSE(make(none)) << none;
    struct Row {
        int64_t type;
        bool fade, enter;
    };
    // Code 1 is fade in, 2 fade out, 3 slide from the bottom in and 4 slide out; every one lasts
    // 0.25 s and keeps both pages.
    for (auto row : {Row{1, true, true}, Row{2, true, false}, Row{3, false, true}, Row{4, false, false}}) {
        auto a = make(row.type);
        ASSERT_TRUE(a) << row.type;
        EXPECT_EQ(a->transitionDuration(nullptr), 0.25);
        EXPECT_EQ(a->fromViewController(), from);
        EXPECT_EQ(a->toViewController(), to);
        // The cast checks the concrete class the factory returns as well as its direction flag.
        if (row.fade) EXPECT_EQ(std::dynamic_pointer_cast<DVFadeTransitionAnimator>(a)->isEnterIn(), row.enter);
        else EXPECT_EQ(std::dynamic_pointer_cast<DVSlideFromBottomTransitionAnimator>(a)->isEnterIn(), row.enter);
    }
}

namespace {

// A stage for one animator: a container with two pages, and a context that records how
// the transition completed.
class Stage : public UiTest {
protected:
    // The container and both pages use a 320×480 frame, so their positions start at the centre
    // point (160, 240) and the animation end points can be worked out.
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        container = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 480});
        window_->addSubview(container);
        from = std::make_shared<ui::ViewController>();
        to = std::make_shared<ui::ViewController>();
        from->view()->setFrame(bounds);
        to->view()->setFrame(bounds);
    }
    // Each call makes a fresh context whose completion stores its result in completed.
    std::shared_ptr<ui::TransitionContext> context() {
        return std::make_shared<ui::TransitionContext>(container, from, to, true, bounds,
                                                       [this](bool done) { completed = done; });
    }
    // Samples the presentation position, the layer's centre, at absolute media time t, so frames
    // can be checked without running the clock.
    static double x(const ui::View& v, double t) { return v.presentationValue("position", t)->as<gfx::Point>().x; }
    static double y(const ui::View& v, double t) { return v.presentationValue("position", t)->as<gfx::Point>().y; }

    const gfx::Rect bounds{0, 0, 320, 480};
    std::shared_ptr<ui::View> container;
    std::shared_ptr<ui::ViewController> from, to;
    // Empty until the completion runs, so a transition that never completed can be told apart from
    // one that completed with false.
    std::optional<bool> completed;
};

}  // namespace

TEST_F(Stage, FadeEnterSlidesThePageInOverTheDimmedPicture) {
    auto shot = std::make_shared<ui::View>(bounds);
    setSnapshot(*from, shot);
    auto ctx = context();
    DVFadeTransitionAnimator animator(from, to, true);
    double t0 = ui::mediaTime();
    animator.animateTransition(*ctx);
    auto& toView = *to->view();
    EXPECT_TRUE(from->view()->isHidden());
    EXPECT_EQ(shot->superview(), container);
    EXPECT_EQ(container->subviews().back(), to->view());
    // The animation lasts 0.25 s, so t = 0.125 is the curve at 0.5; e.g. the entering page sits at
    // 160 + 320 × (1 − mid).
    const double mid = ui::applyCurve(ui::AnimationCurve::EaseOut, 0.5);
    struct Frame {
        double t, toX, shotX, dim;
    };
    // The entering page moves from one width right of centre (480) to 160, the picture moves from
    // 160 to 0, and the dim layer goes from 0 to 1.
    for (auto f : {Frame{0, 160 + 320, 160, 0}, Frame{0.125, 160 + 320 * (1 - mid), 160 - 160 * mid, mid},
                   Frame{0.25, 160, 0, 1}}) {
        EXPECT_NEAR(x(toView, t0 + f.t), f.toX, 1e-6) << f.t;
        EXPECT_NEAR(x(*shot, t0 + f.t), f.shotX, 1e-6) << f.t;
        // The dimming is the opacity of the picture's first subview.
        EXPECT_NEAR(shot->subviews().front()->presentationValue("opacity", t0 + f.t)->number(), f.dim, 1e-6) << f.t;
    }
    advance(0.25);
    EXPECT_EQ(completed, std::optional<bool>(true));
    // Once the transition completes, the from view is shown again and the picture and its dim
    // layer are removed.
    EXPECT_FALSE(from->view()->isHidden());
    EXPECT_EQ(shot->superview(), nullptr);
    EXPECT_TRUE(shot->subviews().empty());
}

TEST_F(Stage, FadeEnterWithoutAPictureStillCompletes) {
    auto ctx = context();
    DVFadeTransitionAnimator(from, to, true).animateTransition(*ctx);
    advance(0.25);
    EXPECT_EQ(completed, std::optional<bool>(true));
    // Without a picture, the entering page still ends exactly on the container bounds.
    EXPECT_EQ(to->view()->frame(), bounds);
}

TEST_F(Stage, FadeLeaveFramesAndItsTwoEndings) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        completed.reset();
        auto fromShot = std::make_shared<ui::View>(bounds), toShot = std::make_shared<ui::View>(bounds);
        setSnapshot(*from, fromShot);
        setSnapshot(*to, toShot);
        auto ctx = context();
        double t0 = ui::mediaTime();
        DVFadeTransitionAnimator(from, to, false).animateTransition(*ctx);
        EXPECT_TRUE(from->view()->isHidden());
        EXPECT_TRUE(to->view()->isHidden());
        // The target's picture goes first in the subview list, under the leaving picture.
        EXPECT_EQ(container->subviews().front(), toShot);
        // Linear frames: the target picture goes from 0 to 160 and the leaving one from 160 to
        // 480, one width off to the right.
        for (auto [t, toX, fromX] : {std::tuple{0.0, 0.0, 160.0}, {0.125, 80.0, 320.0}, {0.25, 160.0, 480.0}}) {
            EXPECT_NEAR(x(*toShot, t0 + t), toX, 1e-6) << t;
            EXPECT_NEAR(x(*fromShot, t0 + t), fromX, 1e-6) << t;
        }
        // Cancelling before the clock runs out makes the completion report false.
        if (cancel) ctx->cancelInteractiveTransition();
        advance(0.25);
        EXPECT_EQ(completed, std::optional<bool>(!cancel));
        EXPECT_EQ(from->view()->isHidden(), !cancel);
        EXPECT_FALSE(to->view()->isHidden());
        // A finished leave clears the target's snapshot; a cancelled one keeps it for the next
        // attempt.
        EXPECT_EQ(snapshot(*to), cancel ? toShot : nullptr);
        EXPECT_EQ(toShot->superview(), nullptr);
        EXPECT_EQ(fromShot->superview(), nullptr);
        // Unhides the from view so the second pass starts from the same state as the first.
        from->view()->setHidden(false);
    }
    // Without pictures the leave still ends.
    completed.reset();
    setSnapshot(*from, nullptr);
    setSnapshot(*to, nullptr);
    auto ctx = context();
    DVFadeTransitionAnimator(from, to, false).animateTransition(*ctx);
    advance(0.25);
    EXPECT_EQ(completed, std::optional<bool>(true));
}

TEST_F(Stage, SlideFromTheBottomInAndOut) {
    auto ctx = context();
    double t0 = ui::mediaTime();
    DVSlideFromBottomTransitionAnimator(from, to, true).animateTransition(*ctx);
    const double mid = ui::applyCurve(ui::AnimationCurve::EaseIn, 0.5);
    // Sliding in moves the page's centre from 240 + 480 (one height below) up to 240 on the
    // ease-in curve.
    EXPECT_NEAR(y(*to->view(), t0), 240 + 480, 1e-6);
    EXPECT_NEAR(y(*to->view(), t0 + 0.125), 240 + 480 * (1 - mid), 1e-6);
    EXPECT_NEAR(y(*to->view(), t0 + 0.25), 240, 1e-6);
    advance(0.25);
    EXPECT_EQ(completed, std::optional<bool>(true));

    for (bool cancel : {false, true}) {
        completed.reset();
        auto back = context();
        double t1 = ui::mediaTime();
        DVSlideFromBottomTransitionAnimator(from, to, false).animateTransition(*back);
        // Sliding out puts the target view at the bottom and moves the leaving view's centre down
        // to 720.
        EXPECT_EQ(container->subviews().front(), to->view());
        EXPECT_NEAR(y(*from->view(), t1 + 0.25), 240 + 480, 1e-6);
        if (cancel) back->cancelInteractiveTransition();
        advance(0.25);
        EXPECT_EQ(completed, std::optional<bool>(!cancel));
        // Whether finished or cancelled, the leaving view's frame ends back on the bounds.
        EXPECT_EQ(from->view()->frame(), bounds);
    }
}

namespace {

class Swipe : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_shared<ui::ViewController>();
        // A 320-wide page, so a 160-point drag is half the width.
        page->view()->setFrame({0, 0, 320, 480});
    }
    std::shared_ptr<ui::ViewController> page;
};

}  // namespace

TEST_F(Swipe, BackSwipeStartsAtTheLeftEdgeMovingRight) {
    auto pop = DVPopInteractionAnimator::interactionControllerWithViewController(page);
    EXPECT_EQ(pop->horizontalOffset(), 20.0);
    // The animator's pan recognizer is the one added last to the page's view.
    EXPECT_EQ(page->view()->gestureRecognizers().back(), pop->panGestureRecognizer());
    struct Case {
        gfx::Point location, velocity;
        double allowed;
    };
    // A swipe is allowed only when it starts strictly left of the 20-point edge (19.9 yes, 20.0
    // no) and moves rightward; a vertical or leftward velocity is refused.
    for (auto c : {Case{{19.9, 200}, {30, 0}, 1}, Case{{20.0, 200}, {30, 0}, 0}, Case{{5, 200}, {0, 40}, 0},
                   Case{{5, 200}, {-30, 0}, 0}}) {
        EXPECT_EQ(pop->allowSwipe()(c.location, c.velocity), c.allowed) << c.location.x << ", " << c.velocity.x;
    }
    pop->setHorizontalOffset(40);
    // Widening the edge to 40 lets a start at x = 30 through.
    EXPECT_EQ(pop->allowSwipe()({30, 0}, {1, 0}), 1);

    struct Progress {
        double translation, progress;
    };
    // Matching translation over width: 160 gives 0.5, 400 gives 1.25 and is clamped to 1, and −50
    // is clamped to 0.
    for (auto p : {Progress{160, 0.5}, Progress{400, 1}, Progress{-50, 0}}) {
        EXPECT_EQ(DVSwipeInteractionAnimator::clampProgress(pop->progress()({0, 0}, {p.translation, 0}, {0, 0})),
                  p.progress)
            << p.translation;
    }
    // The callbacks do not keep the animator alive.
    std::weak_ptr<DVPopInteractionAnimator> weak = pop;
    pop.reset();
    // The pointer expires as soon as the last shared owner is reset, so the stored callbacks hold
    // no strong reference to the animator.
    EXPECT_TRUE(weak.expired());
}

TEST_F(Swipe, GesturesFinishAboveAQuarterAndCancelOtherwise) {
    auto a = DVSwipeInteractionAnimator::interactionControllerWithViewController(page);
    // With no allowSwipe set, the gesture never begins; with one returning a nonzero value, it
    // does.
    EXPECT_FALSE(a->gestureRecognizerShouldBegin(*a->panGestureRecognizer()));  // no allowSwipe: never
    a->setAllowSwipe([](gfx::Point, gfx::Point) { return 0.5; });
    EXPECT_TRUE(a->gestureRecognizerShouldBegin(*a->panGestureRecognizer()));
    ui::PanGestureRecognizer stranger;
    // A recognizer that is not the animator's own is always refused.
    EXPECT_FALSE(a->gestureRecognizerShouldBegin(stranger));

    std::vector<std::string> log;
    std::shared_ptr<ui::PercentDrivenInteractiveTransition> begun;
    a->setBegin([&](const auto& t) { begun = t; log.push_back("begin"); });
    a->setUpdate([&](const auto&, double p) { log.push_back("update " + std::to_string(p)); });
    a->setEnd([&](const auto& t, bool finished) {
        // The end callback receives the same transition object that begin produced.
        EXPECT_EQ(t, begun);
        log.push_back(finished ? "finish" : "cancel");
    });
    double progress = 0;
    a->setProgress([&](gfx::Point, gfx::Point, gfx::Point) { return progress; });
    struct Case {
        double progress;
        ui::GestureState ending;
        const char* outcome;
    };
    // Progress must be strictly above 0.25: exactly 0.25 cancels and 0.2501 finishes; a cancelled
    // gesture at 0.3 still finishes, and NaN cancels because the comparison fails.
    for (auto c : {Case{0.25, ui::GestureState::Ended, "cancel"}, Case{0.2501, ui::GestureState::Ended, "finish"},
                   Case{0.3, ui::GestureState::Cancelled, "finish"}, Case{NAN, ui::GestureState::Ended, "cancel"}}) {
        log.clear();
        a->handlePanState(ui::GestureState::Began, {}, {}, {});
        EXPECT_TRUE(a->interactionInProgress());
        EXPECT_EQ(a->interactiveTransition(), begun);
        progress = c.progress;
        a->handlePanState(ui::GestureState::Changed, {}, {}, {});
        a->handlePanState(c.ending, {}, {}, {});
        // Every gesture logs exactly begin, one update and an outcome, and the in-progress state
        // and transition are cleared afterwards.
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log.back(), c.outcome) << c.progress;
        EXPECT_FALSE(a->interactionInProgress());
        EXPECT_FALSE(a->interactiveTransition());
    }
    // Without a progress callback every gesture finishes.
    a->setProgress(nullptr);
    log.clear();
    a->handlePanState(ui::GestureState::Began, {}, {}, {});
    a->handlePanState(ui::GestureState::Ended, {}, {}, {});
    EXPECT_EQ(log.back(), "finish");

    a->setEnable(false);
    EXPECT_FALSE(a->enable());
    // Turning the animator off also turns off its pan recognizer.
    EXPECT_FALSE(a->panGestureRecognizer()->isEnabled());
}

TEST_F(Swipe, AFinishedBackSwipePopsThePage) {
    auto root = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<KLNavigationController>(root);
    showWindow(nav);
    auto top = std::make_shared<ui::ViewController>();
    nav->pushViewController(top, false);
    auto pop = DVPopInteractionAnimator::interactionControllerWithViewController(top);
    // The gesture begins at x = 5, inside the 20-point edge, moving right at 50; advancing one
    // second lets the interactive pop finish.
    pop->handlePanState(ui::GestureState::Began, {5, 100}, {}, {50, 0});
    advance(1);
    EXPECT_EQ(nav->topViewController(), root);
}
