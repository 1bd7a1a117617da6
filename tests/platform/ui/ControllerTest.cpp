// Controllers: the life-cycle order of push, pop, present and dismiss (animated and not),
// the custom style that keeps the presenter on screen, chain dismissal, tabs, and custom
// and interactive navigation transitions.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TouchDriver.h"
#include "ui/Transition.h"

using namespace ui;
using uitest::LoggingController;
using uitest::UiTest;

namespace {

using Log = std::vector<std::string>;

// All controllers made by the fixture append to one shared log, so a test reads the interleaved
// life-cycle calls of several controllers in order.
class Controllers : public UiTest {
protected:
    // Each controller writes entries under its name. The number in an entry matches the animated
    // argument of the call that caused it: 1 for animated, 0 for not.
    std::shared_ptr<LoggingController> make(const std::string& name) {
        return std::make_shared<LoggingController>(name, log);
    }
    // Returns the entries since the last call and empties the log, so each expectation covers one
    // step only.
    Log take() {
        Log out = *log;
        log->clear();
        return out;
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

// Slides the new page in over the duration; reads cancellation at the end.
class SlideAnimator : public AnimatedTransitioning {
public:
    // This duration matches the 0.25 s animation below and the 0.25 s that the test advances.
    double transitionDuration(TransitionContext*) override { return 0.25; }
    void animateTransition(TransitionContext& ctx) override {
        auto to = ctx.viewForKey(TransitionKey::To);
        auto from = ctx.viewForKey(TransitionKey::From);
        gfx::Rect f = ctx.containerView()->bounds();
        // Puts the destination under the leaving page, so the slide uncovers it.
        ctx.containerView()->insertSubviewBelow(to, from.get());
        // The completion runs after this method returns, so it keeps the context alive through
        // shared_from_this and calls it through the raw pointer c. A captured reference to ctx
        // would no longer be valid by then.
        auto* c = &ctx;
        auto keep = ctx.shared_from_this();
        AnimationOptions o;
        o.curve = AnimationCurve::Linear;
        // The leaving page slides right by one container width. The completion puts its frame back
        // and reports completion unless the transition was cancelled, which is how a cancelled
        // interactive pop leaves the page in place.
        animate(0.25, o, [&] { from->setFrame(f.offset(f.width(), 0)); }, [c, keep, from, f](bool) {
            from->setFrame(f);
            c->completeTransition(!c->transitionWasCancelled());
        });
        // Counted so a test can check that the animator ran once per animated pop.
        ++runs;
    }
    // Records each end's completed flag. The interactive test expects false for the cancel, then
    // true.
    void animationEnded(bool completed) override { ended.push_back(completed); }
    int runs = 0;
    std::vector<bool> ended;
};

// This delegate hands out SlideAnimator for pops only and returns nullptr for any other operation.
// It also hands out whatever interaction object the test has set; while that is null, the pop is
// not interactive.
class NavDelegate : public NavigationControllerDelegate {
public:
    std::shared_ptr<SlideAnimator> animator = std::make_shared<SlideAnimator>();
    std::shared_ptr<PercentDrivenInteractiveTransition> interaction;
    std::vector<std::string> shown;
    // Logs the name of each page once it is shown. The cast assumes every page is a
    // LoggingController.
    void didShowViewController(NavigationController&, ViewController& vc, bool) override {
        shown.push_back(static_cast<LoggingController&>(vc).name());
    }
    std::shared_ptr<AnimatedTransitioning> animationControllerForOperation(NavigationController&, NavigationOperation op,
                                                                           ViewController&, ViewController&) override {
        return op == NavigationOperation::Pop ? animator : nullptr;
    }
    std::shared_ptr<InteractiveTransitioning> interactionControllerForAnimationController(
        NavigationController&, AnimatedTransitioning&) override {
        return interaction;
    }
};

}  // namespace

TEST_F(Controllers, PushAndPopCallTheAppearanceMethodsInOrder) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    showWindow(nav);
    // Showing the window loads and shows the root without animation.
    EXPECT_EQ(take(), (Log{"A.didLoad", "A.willAppear(0)", "A.didAppear(0)"}));
    EXPECT_EQ(a->navigationController(), nav);

    nav->pushViewController(b, true);
    // The new page loads first. The old page's willDisappear comes before the new page's
    // willAppear, and both did-calls wait for the transition to end.
    EXPECT_EQ(take(), (Log{"B.didLoad", "A.willDisappear(1)", "B.willAppear(1)"}));
    EXPECT_TRUE(b->isMovingToParent());
    advance(kNavigationTransitionDuration);
    EXPECT_EQ(take(), (Log{"A.didDisappear(1)", "B.didAppear(1)"}));
    EXPECT_EQ(nav->topViewController(), b);
    // Once the push ends, the covered page's view is taken out of the hierarchy.
    EXPECT_EQ(a->viewIfLoaded()->superview(), nullptr);

    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, b);
    EXPECT_TRUE(b->isMovingFromParent());
    EXPECT_EQ(take(), (Log{"B.willDisappear(1)", "A.willAppear(1)"}));
    advance(kNavigationTransitionDuration);
    EXPECT_EQ(take(), (Log{"B.didDisappear(1)", "A.didAppear(1)"}));
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(nav->popViewController(false), nullptr);  // the root stays
}

TEST_F(Controllers, PopToAndSetStackOnlyTheTopPagesAppear) {
    auto a = make("A"), b = make("B"), c = make("C"), d = make("D");
    auto nav = std::make_shared<NavigationController>(a);
    showWindow(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    take();
    // popToRoot returns the removed pages from bottom to top. Only C, which is on screen, gets
    // disappear calls; B was covered and gets none.
    auto removed = nav->popToRootViewController(false);
    EXPECT_EQ(removed, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(take(), (Log{"C.willDisappear(0)", "A.willAppear(0)", "C.didDisappear(0)", "A.didAppear(0)"}));
    // Replacing the top page ([A, B] -> [A, D]) shows D like a push.
    nav->pushViewController(b, false);
    take();
    nav->setViewControllers({a, d}, false);
    EXPECT_EQ(take(), (Log{"D.didLoad", "B.willDisappear(0)", "D.willAppear(0)", "B.didDisappear(0)", "D.didAppear(0)"}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a, d}));
    // B leaves the stack entirely, so its parent is cleared, and D is adopted by the same
    // controller.
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(d->navigationController(), nav);
}

TEST_F(Controllers, PresentAndDismissFullScreenCoverThePresenter) {
    auto a = make("A"), b = make("B");
    showWindow(a);
    take();
    int presented = 0, dismissed = 0;
    // Unlike a push, a full-screen presentation sends B's didAppear before A's didDisappear.
    a->present(b, true, [&] { ++presented; });
    EXPECT_EQ(take(), (Log{"B.didLoad", "A.willDisappear(1)", "B.willAppear(1)"}));
    EXPECT_TRUE(b->isBeingPresented());
    advance(kModalTransitionDuration);
    EXPECT_EQ(take(), (Log{"B.didAppear(1)", "A.didDisappear(1)"}));
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(b->presentingViewController(), a);
    EXPECT_EQ(a->viewIfLoaded()->window(), nullptr);  // taken off the screen

    b->dismiss(true, [&] { ++dismissed; });
    EXPECT_EQ(take(), (Log{"B.willDisappear(1)", "A.willAppear(1)"}));
    EXPECT_EQ(a->presentedViewController(), b);  // until the dismissal ends
    advance(kModalTransitionDuration);
    EXPECT_EQ(take(), (Log{"B.didDisappear(1)", "A.didAppear(1)"}));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    // After the dismissal, A's view is back in the test window.
    EXPECT_EQ(a->viewIfLoaded()->window(), window_);
}

TEST_F(Controllers, CustomAndPageSheetStylesKeepThePresenterOnScreen) {
    // Each case gives the style, the automatic-style flag and whether the presenter gets
    // appearance calls.
    struct Case {
        ModalPresentationStyle style;
        bool automaticOn;
        bool covers;
    };
    // Custom and OverFullScreen leave the presenter alone. Automatic covers the presenter only
    // while the automatic flag is on. FullScreen covers it even with the flag off.
    for (auto cs : {Case{ModalPresentationStyle::Custom, true, false}, Case{ModalPresentationStyle::OverFullScreen, true, false},
                    Case{ModalPresentationStyle::Automatic, false, false}, Case{ModalPresentationStyle::Automatic, true, true},
                    Case{ModalPresentationStyle::FullScreen, false, true}}) {
        auto a = make("A"), b = make("B");
        // Each case starts from a newly shown presenter and a new presented controller.
        showWindow(a);
        take();
        b->setModalPresentationStyle(cs.style);
        b->setAutomaticallySetsModalPresentationStyle(cs.automaticOn);
        a->present(b, false);
        Log expected = cs.covers ? Log{"B.didLoad", "A.willDisappear(0)", "B.willAppear(0)", "B.didAppear(0)", "A.didDisappear(0)"}
                                 : Log{"B.didLoad", "B.willAppear(0)", "B.didAppear(0)"};
        // Streaming the style's integer into the message names the failing case.
        EXPECT_EQ(take(), expected) << static_cast<int>(cs.style);
        b->dismiss(false);
        expected = cs.covers ? Log{"B.willDisappear(0)", "A.willAppear(0)", "B.didDisappear(0)", "A.didAppear(0)"}
                             : Log{"B.willDisappear(0)", "B.didDisappear(0)"};
        EXPECT_EQ(take(), expected) << static_cast<int>(cs.style);
    }
}

TEST_F(Controllers, DismissingFromTheBottomRemovesTheWholeChain) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto nav = std::make_shared<NavigationController>(b);
    showWindow(a);
    a->present(nav, false);
    nav->topViewController()->present(c, false);  // presented from a child: hosted by the container
    // The presentation is recorded on the container, not on the child that called present.
    EXPECT_EQ(nav->presentedViewController(), c);
    EXPECT_EQ(c->presentingViewController(), nav);
    take();
    int done = 0;
    a->dismiss(true, [&] { ++done; });
    // Only the top one is on screen to leave; the middle one was covered.
    EXPECT_EQ(take(), (Log{"C.willDisappear(1)", "A.willAppear(1)"}));
    advance(kModalTransitionDuration);
    EXPECT_EQ(take(), (Log{"C.didDisappear(1)", "A.didAppear(1)"}));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(nav->presentingViewController(), nullptr);
    // Once the whole chain is gone, only A's view remains in the window.
    EXPECT_EQ(window_->subviews().size(), 1u);
    // Presenting twice from the same controller is refused.
    auto e = make("E"), f = make("F");
    a->present(e, false);
    a->present(f, false);
    EXPECT_EQ(a->presentedViewController(), e);
}

TEST_F(Controllers, TabsForwardAppearanceToTheSelectedPage) {
    auto a = make("A"), b = make("B");
    auto tabs = std::make_shared<TabBarController>();
    // Selection starts at index 0, so showing the tabs loads only A.
    tabs->setViewControllers({a, b});
    showWindow(tabs);
    EXPECT_EQ(take(), (Log{"A.didLoad", "A.willAppear(0)", "A.didAppear(0)"}));
    tabs->setSelectedIndex(1);
    // B loads on its first selection. Switching is not animated, so all four appearance calls
    // arrive at once, the way a non-animated replace sends them.
    EXPECT_EQ(take(), (Log{"B.didLoad", "A.willDisappear(0)", "B.willAppear(0)", "A.didDisappear(0)", "B.didAppear(0)"}));
    tabs->setSelectedIndex(3);  // no such tab
    // An index past the last tab is ignored and the selection stays 1.
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(a->tabBarController(), tabs);
    // A hook on every tab bar can refuse to show it again.
    TabBar::setHiddenFilter([](TabBar&, bool hidden) { return hidden; });
    tabs->tabBar()->setHidden(true);
    tabs->tabBar()->setHidden(false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
}

TEST_F(Controllers, ExtensionHooksSeePushesAndLeavingPages) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    showWindow(nav);
    std::vector<std::string> seen;
    // The push hook fires before the stack changes, so topViewController is still A when it runs.
    auto h1 = NavigationController::addWillPushHook([&](NavigationController& n, ViewController& vc, bool) {
        seen.push_back("push " + static_cast<LoggingController&>(vc).name() + " over " +
                       static_cast<LoggingController&>(*n.topViewController()).name());
    });
    // The disappear hook fires for both covered and leaving pages; isMovingFromParent tells them
    // apart.
    auto h2 = ViewController::addViewWillDisappearHook([&](ViewController& vc, bool) {
        seen.push_back(static_cast<LoggingController&>(vc).name() + (vc.isMovingFromParent() ? " leaves" : " covered"));
    });
    nav->pushViewController(b, false);
    nav->popViewController(false);
    // Both hooks are removed with the tokens their add calls returned, so they stop firing once
    // this test ends.
    NavigationController::removeWillPushHook(h1);
    ViewController::removeViewWillDisappearHook(h2);
    EXPECT_EQ(seen, (std::vector<std::string>{"push B over A", "A covered", "B leaves"}));
}

TEST_F(Controllers, DelegateAnimatorRunsThePopAndReportsItsEnd) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    auto d = std::make_shared<NavDelegate>();
    nav->setDelegate(d);
    showWindow(nav);
    nav->pushViewController(b, false);
    take();
    // The delegate's animator replaces the built-in pop, so the time to advance is its 0.25 s.
    nav->popViewController(true);
    EXPECT_EQ(d->animator->runs, 1);
    EXPECT_EQ(take(), (Log{"B.willDisappear(1)", "A.willAppear(1)"}));
    advance(0.25);
    EXPECT_EQ(take(), (Log{"B.didDisappear(1)", "A.didAppear(1)"}));
    // The animator's animationEnded is called once, with true.
    EXPECT_EQ(d->animator->ended, std::vector<bool>{true});
    // B is shown by the push and A after the pop.
    EXPECT_EQ(d->shown, (std::vector<std::string>{"B", "A"}));
    // Once the animator completes, only A's view is left in the container.
    EXPECT_EQ(nav->containerView()->subviews(), (std::vector<std::shared_ptr<View>>{a->view()}));
}

TEST_F(Controllers, InteractivePopFollowsTheFingerAndCanBeCancelled) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    auto d = std::make_shared<NavDelegate>();
    nav->setDelegate(d);
    showWindow(nav);
    nav->pushViewController(b, false);
    take();
    // Let go early: the page stays.
    d->interaction = std::make_shared<PercentDrivenInteractiveTransition>();
    nav->popViewController(true);
    // presentationValue reads the in-flight value at the current media time. At 20 % progress, B's
    // centre x is 375 / 2 + 0.2 × 375 = 187.5 + 75 = 262.5.
    d->interaction->updateInteractiveTransition(0.2);
    auto bv = b->view();
    double x = bv->presentationValue("position", mediaTime())->as<gfx::Point>().x;
    EXPECT_NEAR(x, 375 * 0.2 + 375 / 2.0, 1e-6);  // shown at 20 %
    advance(5);
    EXPECT_EQ(take(), (Log{"B.willDisappear(1)", "A.willAppear(1)"}));  // held while the finger is down
    // Cancelling sends the reverse calls without animation: A disappears and B appears again. The
    // animator's completion has put B's frame back at x 0.
    d->interaction->cancelInteractiveTransition();
    drain();
    EXPECT_EQ(take(), (Log{"A.willDisappear(0)", "A.didDisappear(0)", "B.willAppear(0)", "B.didAppear(0)"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->parent(), nav);
    EXPECT_EQ(bv->frame().x(), 0);
    // Carried through: popped.
    d->interaction = std::make_shared<PercentDrivenInteractiveTransition>();
    nav->popViewController(true);
    d->interaction->updateInteractiveTransition(0.6);
    // Finishing from 60 % runs the rest of the pop, so one drain delivers all four calls. ended
    // gains true after the earlier false.
    d->interaction->finishInteractiveTransition();
    drain();
    EXPECT_EQ(take(), (Log{"B.willDisappear(1)", "A.willAppear(1)", "B.didDisappear(1)", "A.didAppear(1)"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(d->animator->ended, (std::vector<bool>{false, true}));
}

TEST_F(Controllers, TheBarShowsThePagesItemAndFollowsItsHiddenFlag) {
    auto a = make("A"), b = make("B");
    a->setTitle("首页");
    auto custom = Button::create(ButtonType::Custom, {0, 0, 40, 44});
    int rightTaps = 0;
    auto right = BarButtonItem::withTitle("清空", [&] { ++rightTaps; });
    b->navigationItem()->setTitle("消息中心");
    b->navigationItem()->setRightBarButtonItem(right);
    auto nav = std::make_shared<NavigationController>(a);
    // The left item is set after the navigation controller is made and still shows once drain has
    // run the layout.
    a->navigationItem()->setLeftBarButtonItem(BarButtonItem::withCustomView(custom));
    showWindow(nav);
    drain();
    auto bar = nav->navigationBar();
    // The bar is 375 wide and 88 high. Its items sit in the lower 44 points, so the custom view
    // lands at x 8, y 44.
    EXPECT_EQ(bar->frame(), (gfx::Rect{0, 0, 375, 44 + 44}));
    EXPECT_EQ(bar->titleLabel()->text(), "首页");
    EXPECT_EQ(custom->superview(), bar);
    EXPECT_EQ(custom->frame(), (gfx::Rect{8, 44, 40, 44}));
    EXPECT_EQ(bar->backButton(), nullptr);  // the first page has none
    nav->pushViewController(b, false);
    drain();
    EXPECT_EQ(bar->titleLabel()->text(), "消息中心");
    ASSERT_NE(bar->backButton(), nullptr);
    // Tapping the right item's view runs that item's action once.
    drive::tap(*right->view());
    EXPECT_EQ(rightTaps, 1);
    // Back pops the page.
    drive::tap(*bar->backButton());
    advance(kNavigationTransitionDuration);
    EXPECT_EQ(nav->topViewController(), a);
    // A page that prefers no bar hides it while it is on top.
    auto full = make("Full");
    // The bar's hidden state follows the top page's preference on both push and pop.
    full->setPrefersNavigationBarHidden(true);
    nav->pushViewController(full, false);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(bar->isHidden());
    nav->popViewController(false);
    EXPECT_FALSE(bar->isHidden());
}
