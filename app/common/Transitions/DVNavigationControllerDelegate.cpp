/*
 * Navigation events go through one shared instance. Animator requests are sent on to the page
 * involved, and touches are switched back on after a page is shown or fails to show.
 */
#include "DVNavigationControllerDelegate.h"

#include <mutex>

#include "UIViewController+AnimatedTransition.h"

std::shared_ptr<DVNavigationControllerDelegate> DVNavigationControllerDelegate::defaultDelegate() {
    // This function-local static is built once, even if the first calls come from several threads.
    // The hooks are installed before the delegate is handed out.
    static std::shared_ptr<DVNavigationControllerDelegate> shared = [] {
        DVInstallTransitionHooks();
        return std::make_shared<DVNavigationControllerDelegate>();
    }();
    return shared;
}

std::shared_ptr<ui::AnimatedTransitioning> DVNavigationControllerDelegate::animationControllerForOperation(
    ui::NavigationController& nav, ui::NavigationOperation op, ui::ViewController& from, ui::ViewController& to) {
    (void)nav;
    // Only Push asks the new page. Every other operation asks the page being removed.
    ui::ViewController& page = op == ui::NavigationOperation::Push ? to : from;
    auto fromPtr = from.sharedAs<ui::ViewController>();
    auto toPtr = to.sharedAs<ui::ViewController>();
    // The operation is passed on as a plain number, Push 1 and Pop 2, the same numbers the
    // factory's fade types use.
    return animationTransitionOperationFromViewControllerToViewController(page, static_cast<int64_t>(op), fromPtr,
                                                                          toPtr);
}

void DVNavigationControllerDelegate::didShowViewController(ui::NavigationController& nav, ui::ViewController& vc,
                                                           bool animated) {
    (void)vc; (void)animated;
    // viewIfLoaded keeps this from loading the navigation view just to turn touches on.
    if (auto view = nav.viewIfLoaded()) view->setUserInteractionEnabled(true);
}

void DVNavigationControllerDelegate::didFailToShowViewController(ui::NavigationController& nav,
                                                                 ui::ViewController& vc, bool animated) {
    // A failed show ends the same way, so touches are never left off.
    didShowViewController(nav, vc, animated);
}
