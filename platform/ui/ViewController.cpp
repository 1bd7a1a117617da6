/*
 * Implements view controllers: a view loaded on first request, an appearance state machine
 * (appearing, appeared, disappearing, disappeared) that is passed on to child controllers whose
 * views lie in this one's view, parent and child containment, and modal presentation. present and
 * dismiss link a presented controller to the root ancestor of the presenter through presented_ and
 * presenting_, and begin appearance transitions at once. The matching ends run in a finish
 * callback that runTransition either calls at once or queues in a process-wide list of running
 * transitions. Both first call finishRunningTransitions, so at most one presentation change is
 * pending when they start. Disappear hooks are also kept process-wide.
 */
#include "ui/ViewController.h"

#include <algorithm>

#include "foundation/Logger.h"
#include "foundation/MainThread.h"
#include "foundation/Queue.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/InterfaceOrientation.h"
#include "ui/BarItems.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace ui {

// Styles that leave the presenter drawn beneath the presented view; every other resolved style
// (FullScreen among them) covers the presenter, which then disappears and leaves the window.
bool keepsPresenterOnScreen(ModalPresentationStyle style) {
    switch (style) {
    case ModalPresentationStyle::PageSheet:
    case ModalPresentationStyle::FormSheet:
    case ModalPresentationStyle::Custom:
    case ModalPresentationStyle::OverFullScreen:
    case ModalPresentationStyle::OverCurrentContext:
        return true;
    default:
        return false;
    }
}

namespace {

// Process-wide hooks called on every controller that begins to disappear, each paired with an id
// so it can be removed.
std::vector<std::pair<uint64_t, std::function<void(ViewController&, bool)>>>& disappearHooks() {
    static std::vector<std::pair<uint64_t, std::function<void(ViewController&, bool)>>> hooks;
    return hooks;
}
// Ids start at 1 and only grow, so none is handed out twice.
uint64_t gNextHook = 1;

// A transition that is waiting for its timer; done makes a late timer, or a second completion, do
// nothing.
struct RunningTransition {
    std::function<void()> finish;
    bool done = false;
};
std::vector<std::shared_ptr<RunningTransition>>& running() {
    static std::vector<std::shared_ptr<RunningTransition>> list;
    return list;
}
// Marks the transition done and drops it from the list before calling finish, so a finish that
// starts or drains transitions cannot run this one again; moving finish out also releases what it
// captured.
void completeTransition(const std::shared_ptr<RunningTransition>& t) {
    if (t->done) return;
    t->done = true;
    auto& l = running();
    l.erase(std::remove(l.begin(), l.end(), t), l.end());
    auto f = std::move(t->finish);
    if (f) f();
}

}  // namespace

ViewController::ViewController() = default;

// Clears back pointers that still name this controller, so children and the view are not left
// pointing at a destroyed object.
ViewController::~ViewController() {
    for (auto& c : children_)
        if (c->parent_ == this) c->parent_ = nullptr;
    if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
}

// parent_ is a plain pointer; this gives null when the parent is not owned by a shared_ptr (while
// it is built or destroyed).
std::shared_ptr<ViewController> ViewController::parent() const {
    if (!parent_) return nullptr;
    return std::dynamic_pointer_cast<ViewController>(parent_->weak_from_this().lock());
}

uint64_t ViewController::addViewWillDisappearHook(std::function<void(ViewController&, bool)> hook) {
    uint64_t id = gNextHook++;
    disappearHooks().emplace_back(id, std::move(hook));
    return id;
}

void ViewController::removeViewWillDisappearHook(uint64_t id) {
    auto& h = disappearHooks();
    h.erase(std::remove_if(h.begin(), h.end(), [&](auto& p) { return p.first == id; }), h.end());
}

// ---------------------------------------------------------------- view

std::shared_ptr<View> ViewController::view() {
    // loadingView_ stops recursion: a view() call made from inside loadView returns the still-null
    // view. If loadView set no view, one the size of the main screen is made. viewDidLoad runs
    // only after the flag is cleared, so view() inside it returns the loaded view.
    if (!view_ && !loadingView_) {
        fnd::assertMainThread("ViewController::view");
        loadingView_ = true;
        loadView();
        if (!view_) view_ = std::make_shared<View>(Screen::main().bounds());
        attachViewOwnership();
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // Clears the old view's back pointer only when it still names this controller.
    if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
    view_ = std::move(view);
    attachViewOwnership();
}

void ViewController::attachViewOwnership() {
    if (view_) view_->viewController_ = this;
}

void ViewController::loadView() { view_ = std::make_shared<View>(Screen::main().bounds()); }

// ---------------------------------------------------------------- appearance

uint64_t ViewController::supportedInterfaceOrientations() const { return InterfaceOrientationMaskAllButUpsideDown; }

int64_t ViewController::preferredInterfaceOrientationForPresentation() const {
    return Application::shared().statusBarOrientation();
}

void ViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    gfx::Size size, const std::shared_ptr<TransitionCoordinator>& coordinator) {
    for (auto& c : childrenForAppearance()) c->viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
    if (presented_) presented_->viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
}

// Only children whose views are inside this controller's view get appearance and size calls; empty
// when the view is not loaded.
std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
    std::vector<std::shared_ptr<ViewController>> out;
    if (!view_) return out;
    for (auto& c : children_)
        if (c->view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c);
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // Holds a strong reference so that a callback dropping the last owner does not destroy this
    // controller mid-call. A second request in the same direction while it is under way or done is
    // ignored.
    auto keep = weak_from_this().lock();
    if (appearing) {
        if (appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing) return;
        loadViewIfNeeded();
        appearance_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappeared || appearance_ == AppearanceState::Disappearing) return;
        appearance_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
        // The hooks are copied first, so a hook that adds or removes hooks does not disturb the
        // loop.
        auto hooks = disappearHooks();
        for (auto& h : hooks) h.second(*this, animated);
    }
    // forwarded_ records exactly the children begun here, so endAppearanceTransition ends those
    // even if the children change in between; nothing is recorded when forwarding is turned off.
    forwarded_.clear();
    if (!shouldAutomaticallyForwardAppearanceMethods()) return;
    for (auto& c : childrenForAppearance()) {
        forwarded_.push_back(c);
        c->beginAppearanceTransition(appearing, animated);
    }
}

// Does nothing unless a transition was begun; forwarded_ is moved out before recursing so a nested
// begin can fill it anew.
void ViewController::endAppearanceTransition() {
    auto keep = weak_from_this().lock();
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    auto fw = std::move(forwarded_);
    forwarded_.clear();
    for (auto& w : fw)
        if (auto c = w.lock()) c->endAppearanceTransition();
}

// ---------------------------------------------------------------- items

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    // Creates the navigation item if needed, but updates the tab bar item only if one exists.
    navigationItem()->setTitle(title);
    if (tabBarItem_) tabBarItem_->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<NavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) {
        tabBarItem_ = std::make_shared<TabBarItem>();
        tabBarItem_->setTitle(title_);
    }
    return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }

// ---------------------------------------------------------------- containment

void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
    // Ignores null, itself and a current child. A child of another controller is first taken from
    // it. Only willMoveToParent(this) is called here; didMoveToParent(this) is not.
    if (!child || child.get() == this) return;
    if (child->parent().get() == this) return;
    if (child->parent()) {
        child->willMoveToParent(nullptr);
        child->removeFromParent();
    }
    child->willMoveToParent(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParent() {
    if (!parent_) return;
    auto& c = parent_->children_;
    auto it = std::find_if(c.begin(), c.end(), [&](auto& e) { return e.get() == this; });
    // keep holds the child alive until didMoveToParent(nullptr) returns, since erasing it from the
    // parent's list may drop its last owner.
    std::shared_ptr<ViewController> keep;
    if (it != c.end()) {
        keep = *it;
        c.erase(it);
    }
    parent_ = nullptr;
    didMoveToParent(nullptr);
}

// The larger of the safe-area top and the navigation bar's bottom edge in this view's coordinates;
// for example a safe-area top of 47 and a bar ending at 91 give 91. The bar counts only when shown
// and the view is in a window.
double ViewController::contentTopBelowNavigationBar() const {
    if (!view_) return 0;
    double top = view_->safeAreaInsets().top;
    auto nav = navigationController();
    if (nav && !nav->isNavigationBarHidden() && view_->window()) {
        auto bar = nav->navigationBar();
        top = std::max(top, bar->convertRectTo(bar->bounds(), view_.get()).maxY());
    }
    return top;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // Nearest ancestor of that type; the controller itself is not checked.
    for (auto p = parent(); p; p = p->parent())
        if (auto n = std::dynamic_pointer_cast<NavigationController>(p)) return n;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent(); p; p = p->parent())
        if (auto t = std::dynamic_pointer_cast<TabBarController>(p)) return t;
    return nullptr;
}

// Walks parent() up to the controller with no parent, starting from this one.
std::shared_ptr<ViewController> ViewController::rootAncestor() {
    auto c = self();
    while (c) {
        auto p = c->parent();
        if (!p) break;
        c = p;
    }
    return c;
}

std::shared_ptr<Window> ViewController::viewWindow() const { return view_ ? view_->window() : nullptr; }

// Responder chain: the view's superview, then the parent, then the presenter.
std::shared_ptr<Responder> ViewController::nextResponder() const {
    if (view_) {
        if (auto s = view_->superview()) return s;
    }
    if (auto p = parent()) return p;
    return presenting_.lock();
}

// ---------------------------------------------------------------- transitions

void ViewController::runTransition(bool animated, double seconds, std::function<void()> finish) {
    // Without animation, finish runs at once and synchronously; otherwise it runs after `seconds`,
    // or earlier if finishRunningTransitions drains the list.
    if (!animated) {
        if (finish) finish();
        return;
    }
    auto t = std::make_shared<RunningTransition>();
    t->finish = std::move(finish);
    running().push_back(t);
    fnd::after(seconds, [t] { completeTransition(t); });
}

void ViewController::finishRunningTransitions() {
    while (!running().empty()) completeTransition(running().front());
}

void ViewController::resetTransitionsForTesting() {
    // Marks pending transitions done so their timers do nothing, and drops them without calling
    // finish.
    for (auto& t : running()) t->done = true;
    running().clear();
}

// ---------------------------------------------------------------- presentation

ModalPresentationStyle ViewController::effectivePresentationStyle() const {
    // Automatic resolves through autoModalStyle_: on gives FullScreen, off gives PageSheet.
    if (modalStyle_ != ModalPresentationStyle::Automatic) return modalStyle_;
    return autoModalStyle_ ? ModalPresentationStyle::FullScreen : ModalPresentationStyle::PageSheet;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    // A child reports the presentation of its nearest ancestor that presents, so a container and
    // its children share one.
    if (presented_) return presented_;
    for (auto p = parent(); p; p = p->parent())
        if (p->presented_) return p->presented_;
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    if (auto p = presenting_.lock()) return p;
    for (auto p = parent(); p; p = p->parent())
        if (auto q = p->presenting_.lock()) return q;
    return nullptr;
}

namespace {
// The controllers on screen through `top`: itself, and the presenters below it for as
// long as each level was presented over its presenter.
std::vector<std::shared_ptr<ViewController>> visibleChain(const std::shared_ptr<ViewController>& top) {
    // For example, if A presented B as FullScreen and B presented C as OverFullScreen,
    // visibleChain(C) is [C, B]: it stops at B because FullScreen hid A. It also stops at any
    // controller that is a child.
    std::vector<std::shared_ptr<ViewController>> out{top};
    auto cur = top;
    while (true) {
        auto below = cur->presentingViewController();
        if (!below || cur->parent() || !keepsPresenterOnScreen(cur->effectivePresentationStyle())) break;
        out.push_back(below);
        cur = below;
    }
    return out;
}
}  // namespace

void ViewController::present(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion) {
    fnd::assertMainThread("ViewController::present");
    if (!controller) return;
    // Presents from the root ancestor, which may present one controller at a time; a controller
    // already presented, already a child, or the owner itself is refused with a warning.
    finishRunningTransitions();
    auto owner = rootAncestor();
    if (owner->presented_) {
        fnd::Logger::shared().log(fnd::LogLevel::Warning, "present: a controller is already presented; ignored");
        return;
    }
    if (controller->presenting_.lock() || controller->parent() || controller == owner) {
        fnd::Logger::shared().log(fnd::LogLevel::Warning, "present: the controller is already shown; ignored");
        return;
    }
    auto window = owner->viewWindow();
    if (!window) {
        fnd::Logger::shared().log(fnd::LogLevel::Warning, "present: the presenter is not in a window; ignored");
        return;
    }
    ModalPresentationStyle style = controller->effectivePresentationStyle();
    // The style in use is recorded so dismiss acts on it even if the controller's style changes
    // later.
    controller->usedStyle_ = style;
    owner->presented_ = controller;
    controller->presenting_ = owner;
    controller->presentationWindow_ = window;
    // The view is loaded only after the links are set, so viewDidLoad can already see the
    // presenter.
    auto v = controller->view();
    gfx::Rect full = window->bounds();
    window->addSubview(v);
    std::vector<std::shared_ptr<ViewController>> covered;
    // Only a covering style makes the owner's visible chain disappear.
    if (!keepsPresenterOnScreen(style)) covered = visibleChain(owner);
    controller->beingPresented_ = true;
    for (auto& c : covered) c->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    if (animated) {
        // Set without animation, the view starts one window height lower (for an 844-point-tall
        // window its top is at 844), then animates up into place.
        performWithoutAnimation([&] { v->setFrame(full.offset(0, full.height())); });
        animate(kModalTransitionDuration, [&] { v->setFrame(full); });
    } else {
        v->setFrame(full);
    }
    // Captures by value; the appearance ends and the removal of covered views wait for the
    // transition to finish.
    runTransition(animated, kModalTransitionDuration, [controller, covered, completion] {
        controller->beingPresented_ = false;
        controller->endAppearanceTransition();
        for (auto& c : covered) {
            c->endAppearanceTransition();
            // A full-screen presentation takes the covered views off the screen.
            if (c->view_) c->view_->removeFromSuperview();
        }
        if (completion) completion();
    });
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    fnd::assertMainThread("ViewController::dismiss");
    finishRunningTransitions();
    auto owner = rootAncestor();
    std::shared_ptr<ViewController> base;
    // When the root presents something, that presentation is dismissed; otherwise the root is
    // itself presented and is dismissed from its presenter.
    if (owner->presented_) base = owner;
    else base = owner->presenting_.lock();
    if (!base) {
        // With nothing presented the completion still runs, at once.
        if (completion) completion();
        return;
    }
    std::vector<std::shared_ptr<ViewController>> removed;
    // Every controller stacked on base, bottom to top; dismissing base's presentation removes all
    // of them.
    for (auto c = base->presented_; c; c = c->presented_) removed.push_back(c);
    auto top = removed.back();
    std::vector<std::shared_ptr<ViewController>> disappearing;
    // The controllers now visible from the top down to base, base excluded, are the ones that
    // disappear.
    for (auto& c : visibleChain(top)) {
        if (c == base) break;
        disappearing.push_back(c);
    }
    // A covering first presentation had taken base's visible chain out of the window, so those
    // views must go back in.
    bool baseCovered = !keepsPresenterOnScreen(removed.front()->usedStyle_);
    std::vector<std::shared_ptr<ViewController>> reappearing;
    auto window = removed.front()->presentationWindow_.lock();
    if (baseCovered) {
        reappearing = visibleChain(base);
        // Put the views back where the dismissed ones began, bottom first.
        size_t index = 0;
        if (window && removed.front()->view_) {
            auto& subs = window->subviews();
            auto it = std::find(subs.begin(), subs.end(), removed.front()->view_);
            index = it == subs.end() ? 0 : static_cast<size_t>(it - subs.begin());
        }
        if (window) {
            for (auto it = reappearing.rbegin(); it != reappearing.rend(); ++it) {
                auto v = (*it)->view();
                if (v->window() == window) continue;
                v->setFrame(window->bounds());
                window->insertSubviewAt(v, index++);
            }
        }
    }
    for (auto& r : removed) r->beingDismissed_ = true;
    for (auto& d : disappearing) d->beginAppearanceTransition(false, animated);
    for (auto& a : reappearing) a->beginAppearanceTransition(true, animated);
    // Only the top view slides down by its own height; the views below it are removed when the
    // transition ends.
    if (animated && top->view_) {
        auto tv = top->view_;
        gfx::Rect f = tv->frame();
        animate(kModalTransitionDuration, [&] { tv->setFrame(f.offset(0, f.height())); });
    }
    runTransition(animated, kModalTransitionDuration, [base, removed, disappearing, reappearing, completion] {
        for (auto& d : disappearing) d->endAppearanceTransition();
        // Walks from the top down, removing each view and clearing its links; base->presented_ is
        // cleared only after all of them, and the reappearing controllers end last.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
            auto& r = *it;
            // Controllers in the middle of the chain were off screen: they end up disappeared.
            if (r->appearance_ != AppearanceState::Disappeared) {
                r->beginAppearanceTransition(false, false);
                r->endAppearanceTransition();
            }
            if (r->view_) r->view_->removeFromSuperview();
            r->presented_.reset();
            r->presenting_.reset();
            r->beingDismissed_ = false;
        }
        base->presented_.reset();
        for (auto& a : reappearing) a->endAppearanceTransition();
        if (completion) completion();
    });
}

}  // namespace ui
