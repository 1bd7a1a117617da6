#pragma once
// The one navigation delegate of pages with their own transitions. It asks the pushed
// page (push) or the popped page (pop) for its animator, and gives touches back to the
// navigation view once a page is shown, or once a push ends without showing its page, so
// that every push through it ends with touches on. It offers no interaction controller.
//
//   nav->setDelegate(DVNavigationControllerDelegate::defaultDelegate());
#include <memory>

#include "ui/NavigationController.h"

class DVNavigationControllerDelegate : public ui::NavigationControllerDelegate {
public:
    // Created on first use (which also installs the transition hooks); never released.
    static std::shared_ptr<DVNavigationControllerDelegate> defaultDelegate();

    std::shared_ptr<ui::AnimatedTransitioning> animationControllerForOperation(ui::NavigationController& nav,
                                                                               ui::NavigationOperation op,
                                                                               ui::ViewController& from,
                                                                               ui::ViewController& to) override;
    void didShowViewController(ui::NavigationController& nav, ui::ViewController& vc, bool animated) override;
    void didFailToShowViewController(ui::NavigationController& nav, ui::ViewController& vc, bool animated) override;
};
