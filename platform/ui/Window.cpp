/*
 * Keeps a top-level view that starts hidden and holds a root view controller, whose view fills the
 * window's bounds as its bottom subview. Showing and hiding tell the Application the window became
 * visible or hidden and run non-animated appearance callbacks on the root. Replacing the root on a
 * visible window makes the old root and everything it presents disappear before the new root
 * appears. Layout passes are posted to the main run loop at most one at a time and are posted
 * again while any view in the tree is still marked.
 */
#include "ui/Window.h"

#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

namespace ui {

Window::Window() : Window(Screen::main().bounds()) {}

// Hidden through View::setHidden directly, so the Application hears of no visible window and the
// root gets no appearance callbacks until the window is shown.
Window::Window(gfx::Rect frame) : View(frame) { View::setHidden(true); }

Window::~Window() = default;

void Window::setWindowLevel(double level) { level_ = level; }

void Window::rootAppearance(bool appearing) {
    // A non-animated begin/end pair; with no root there is nothing to notify.
    if (!root_) return;
    root_->beginAppearanceTransition(appearing, false);
    root_->endAppearanceTransition();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    fnd::assertMainThread("Window::setRootViewController");
    if (controller == root_) return;
    ViewController::finishRunningTransitions();
    auto old = root_;
    // Read once, so the old root's disappearance and the new root's appearance match the window's
    // state at the start of the call.
    bool visible = !isHidden();
    if (old) {
        // The old root leaves with whatever it presents.
        std::vector<std::shared_ptr<ViewController>> chain;
        for (auto p = old->presentedViewController(); p; p = p->presentedViewController()) chain.push_back(p);
        if (visible) {
            // Disappearance begins at the topmost presented controller and works down to the old
            // root; the ends below keep that same order.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, false);
            old->beginAppearanceTransition(false, false);
        }
        // Each presented controller's view leaves its superview and its presented/presenting links
        // are cleared, so no presentation chain outlives the old root.
        for (auto& p : chain) {
            if (p->viewIfLoaded()) p->viewIfLoaded()->removeFromSuperview();
            p->presented_.reset();
            p->presenting_.reset();
        }
        old->presented_.reset();
        // The old root's view is removed only while this window is still its superview.
        if (auto v = old->viewIfLoaded(); v && v->superview().get() == this) v->removeFromSuperview();
        if (visible) {
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->endAppearanceTransition();
            old->endAppearanceTransition();
        }
    }
    root_ = std::move(controller);
    if (root_) {
        auto v = root_->view();
        v->setFrame(bounds());
        // Index 0 keeps the root's view beneath any other subviews of the window.
        insertSubviewAt(v, 0);
        if (visible) rootAppearance(true);
    }
    setNeedsLayout();
}

void Window::makeKeyAndVisible() {
    fnd::assertMainThread("Window::makeKeyAndVisible");
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() { Application::shared().makeKey(this); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
    // A repeated call with the same value reaches neither the Application nor the root's
    // appearance callbacks.
    if (hidden == isHidden()) return;
    View::setHidden(hidden);
    if (!hidden) {
        Application::shared().windowBecameVisible(this);
        setNeedsLayout();
        // Layout runs before the root appears, so its view already has the window's bounds when
        // its appearance callbacks run.
        layoutIfNeeded();
        rootAppearance(true);
    } else {
        Application::shared().windowBecameHidden(this);
        rootAppearance(false);
    }
}

gfx::EdgeInsets Window::windowSafeAreaInsets() const {
    // The screen's insets where the window reaches the screen's edges.
    const DeviceProfile& p = Screen::main().profile();
    gfx::Rect f = frame();
    gfx::Rect s = Screen::main().bounds();
    gfx::EdgeInsets in = p.safeAreaInsets;
    // E.g. a top inset of 47 with the window 20 points below the screen's top gives max(0, 47 -
    // 20) = 27; a window 100 points down gives 0.
    return {std::max(0.0, in.top - (f.minY() - s.minY())), std::max(0.0, in.left - (f.minX() - s.minX())),
            std::max(0.0, in.bottom - (s.maxY() - f.maxY())), std::max(0.0, in.right - (s.maxX() - f.maxX()))};
}

std::shared_ptr<Responder> Window::nextResponder() const { return Application::sharedPtr(); }

void Window::layoutSubviews() {
    View::layoutSubviews();
    if (root_ && root_->viewIfLoaded() && root_->viewIfLoaded()->superview().get() == this)
        root_->viewIfLoaded()->setFrame(bounds());
}

void Window::scheduleLayoutPass() {
    // One posted pass at a time; later requests are covered by the one already queued.
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    std::weak_ptr<Responder> w = weak_from_this();
    // Expired when no shared_ptr owns the window; the flag is cleared so that a later call can
    // still post.
    if (w.expired()) {
        layoutScheduled_ = false;
        return;
    }
    fnd::RunLoop::main().post([w] {
        // The task holds only a weak pointer: a window destroyed before it runs gets no pass.
        if (auto s = std::dynamic_pointer_cast<Window>(w.lock())) s->runLayoutPass();
    });
}

namespace {
bool treeNeedsLayout(const View& v) {
    if (v.needsLayout()) return true;
    for (auto& s : v.subviews())
        if (treeNeedsLayout(*s)) return true;
    return false;
}
}  // namespace

void Window::runLayoutPass() {
    // Views marked during the pass are laid out by it when it reaches them; what it had
    // passed already waits for the next pass.
    layoutIfNeeded();
    // Cleared only after the pass, so marks made during it hit the flag instead of posting; the
    // check below posts one new pass if any view is still marked.
    layoutScheduled_ = false;
    if (treeNeedsLayout(*this)) scheduleLayoutPass();
}

}  // namespace ui
