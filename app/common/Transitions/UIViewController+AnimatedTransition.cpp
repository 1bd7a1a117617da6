/*
 * Keeps per-controller transition state as values attached to the controller under string keys,
 * and takes the snapshots the fade animators use. Two hooks feed the snapshots: the push hook
 * photographs the navigation view for the page about to be covered, and the disappear hook
 * photographs it again for a page leaving its parent, replacing any earlier picture. Neither takes
 * effect until DVInstallTransitionHooks has run.
 */
#include "UIViewController+AnimatedTransition.h"

#include <mutex>

#include "DVNavigationControllerDelegate.h"

namespace {
constexpr const char* kSnapshotKey = "snapshot";
constexpr const char* kAllowPopKey = "allowPopInteractive";
constexpr const char* kAllowCustomPopKey = "allowCustomPopInteractive";
constexpr const char* kInteractionKey = "presentionInteractionController";
}  // namespace

std::shared_ptr<DVAnimatedTransitoning> animationTransitionOperationFromViewControllerToViewController(
    ui::ViewController& page, int64_t operation, const std::shared_ptr<ui::ViewController>& from,
    const std::shared_ptr<ui::ViewController>& to) {
    auto* adopter = dynamic_cast<DVNavigationController*>(&page);
    if (!adopter) return nullptr;
    return adopter->animationTransitionOperationFromViewControllerToViewController(operation, from, to);
}

std::shared_ptr<ui::View> snapshot(const ui::ViewController& vc) {
    auto* s = vc.attached<std::shared_ptr<ui::View>>(kSnapshotKey);
    return s ? *s : nullptr;
}

void setSnapshot(ui::ViewController& vc, std::shared_ptr<ui::View> view) {
    // Compared by pointer: setting the view already held writes nothing, while setting null over a
    // held picture clears it.
    if (snapshot(vc) == view) return;
    vc.setAttached(kSnapshotKey, std::move(view));
}

bool allowPopInteractive(ui::ViewController& vc) {
    // The first read stores the default yes, so even reading writes to the controller and needs a
    // non-const one.
    if (!vc.hasAttached(kAllowPopKey)) vc.setAttached(kAllowPopKey, true);
    return *vc.attached<bool>(kAllowPopKey);
}
void setAllowPopInteractive(ui::ViewController& vc, bool allow) { vc.setAttached(kAllowPopKey, allow); }
bool allowCustomPopInteractive(const ui::ViewController& vc) {
    // An absent value and a stored no both read as no.
    auto* v = vc.attached<bool>(kAllowCustomPopKey);
    return v && *v;
}
void setAllowCustomPopInteractive(ui::ViewController& vc, bool allow) { vc.setAttached(kAllowCustomPopKey, allow); }

std::shared_ptr<DVInteractionController> presentionInteractionController(const ui::ViewController& vc) {
    auto* c = vc.attached<std::shared_ptr<DVInteractionController>>(kInteractionKey);
    return c ? *c : nullptr;
}
void setPresentionInteractionController(ui::ViewController& vc, std::shared_ptr<DVInteractionController> c) {
    vc.setAttached(kInteractionKey, std::move(c));
}

std::shared_ptr<ui::View> DVNavigationSnapshot(ui::NavigationController& nav) {
    auto view = nav.viewIfLoaded();
    return view ? view->snapshotView() : nullptr;
}

void swizzle_viewWillDisappear(ui::ViewController& vc, bool animated) {
    (void)animated;
    // Only a controller being removed from its parent is photographed; one that is merely covered
    // is left alone. Without a navigation controller null is stored, which clears any earlier
    // picture.
    if (!vc.isMovingFromParent()) return;
    auto nav = vc.navigationController();
    setSnapshot(vc, nav ? DVNavigationSnapshot(*nav) : nullptr);
}

void swizzle_pushViewControllerAnimated(ui::NavigationController& nav, ui::ViewController& pushed, bool animated) {
    (void)pushed; (void)animated;
    // A push through any other delegate is left untouched: no picture is taken and touches stay
    // on.
    if (nav.delegate() != DVNavigationControllerDelegate::defaultDelegate()) return;
    if (auto view = nav.viewIfLoaded()) view->setUserInteractionEnabled(false);
    auto top = nav.topViewController();
    // The picture is taken before the push, while the top page still shows; a picture the page
    // already holds is kept.
    if (top && !snapshot(*top)) setSnapshot(*top, DVNavigationSnapshot(nav));
}

void DVInstallTransitionHooks() {
    // call_once adds each hook only once, even when the install is called repeatedly or from
    // several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        ui::ViewController::addViewWillDisappearHook(&swizzle_viewWillDisappear);
        ui::NavigationController::addWillPushHook(&swizzle_pushViewControllerAnimated);
    });
}
