#pragma once
// Per-page transitions on the navigation stack.
//
// A page that wants its own push or pop animation adopts DVNavigationController and
// answers animationTransitionOperation (1 push, 2 pop) with an animator, or null for the
// platform's animation; pages that do not adopt it always get the platform's animation.
// The shared DVNavigationControllerDelegate asks the pushed page on a push and the popped
// page on a pop.
//
// Every controller may hold a snapshot: a picture of its navigation controller's whole
// view, taken when a push through the shared delegate is about to cover it (only when it
// holds none) and whenever it starts to leave its parent. The fade animators slide and
// dim these pictures; a completed fade leave clears the lower page's.
//
// The two taking points are hooks of the platform's base classes (after every
// viewWillDisappear, before every push), installed once by DVInstallTransitionHooks().
#include <cstdint>
#include <memory>

#include "DVAnimatedTransitoning.h"
#include "DVModalController.h"
#include "DVNavigationController.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

class DVInteractionController;

// The page's answer: its own when it adopts DVNavigationController, else null.
std::shared_ptr<DVAnimatedTransitoning> animationTransitionOperationFromViewControllerToViewController(
    ui::ViewController& page, int64_t operation, const std::shared_ptr<ui::ViewController>& from,
    const std::shared_ptr<ui::ViewController>& to);

std::shared_ptr<ui::View> snapshot(const ui::ViewController& vc);
// Stores only when `view` is not the one already held.
void setSnapshot(ui::ViewController& vc, std::shared_ptr<ui::View> view);
// Flags offered to pages (yes and no by default); no transition reads them.
bool allowPopInteractive(ui::ViewController& vc);
void setAllowPopInteractive(ui::ViewController& vc, bool allow);
bool allowCustomPopInteractive(const ui::ViewController& vc);
void setAllowCustomPopInteractive(ui::ViewController& vc, bool allow);
std::shared_ptr<DVInteractionController> presentionInteractionController(const ui::ViewController& vc);
void setPresentionInteractionController(ui::ViewController& vc, std::shared_ptr<DVInteractionController> c);

// A picture of the navigation controller's whole view as it looks now; null when it has
// no view yet.
std::shared_ptr<ui::View> DVNavigationSnapshot(ui::NavigationController& nav);

// After each controller's viewWillDisappear: a controller leaving its parent photographs
// its navigation controller (no navigation controller: no snapshot).
void swizzle_viewWillDisappear(ui::ViewController& vc, bool animated);
// Before each push: with the shared delegate, touches go off on the navigation view and
// the page about to be covered gets a snapshot unless it holds one.
void swizzle_pushViewControllerAnimated(ui::NavigationController& nav, ui::ViewController& pushed, bool animated);

// Installs the two hooks once per process.
void DVInstallTransitionHooks();
