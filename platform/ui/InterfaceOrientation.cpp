/*
 * Keeps the transition coordinator's block lists and turns the interface for Device. The topmost
 * page must agree to the turn, and a block given to the coordinator after its phase has run is run
 * at once.
 */
#include "ui/InterfaceOrientation.h"

#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {

bool TransitionCoordinator::animateAlongsideTransitionCompletion(Block alongside, Block completion) {
    // A block added once its phase has run is called immediately; before that, it waits in its
    // list.
    if (alongside) {
        if (ranAlongside_) alongside(*this);
        else alongside_.push_back(std::move(alongside));
    }
    if (completion) {
        if (completed_) completion(*this);
        else completion_.push_back(std::move(completion));
    }
    return true;
}

void TransitionCoordinator::runAlongside() {
    ranAlongside_ = true;
    // Moving the list out first means a block added during the loop runs at once rather than
    // growing the vector being walked.
    auto blocks = std::move(alongside_);
    for (auto& b : blocks) b(*this);
}

void TransitionCoordinator::complete() {
    // Completion blocks run at most once, however often complete is called.
    if (completed_) return;
    completed_ = true;
    auto blocks = std::move(completion_);
    for (auto& b : blocks) b(*this);
}

namespace {

// Walks the presented pages to the last one, then each page's last child for appearance until a
// page has none.
std::shared_ptr<ViewController> topPage(const std::shared_ptr<ViewController>& root) {
    auto top = root;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    while (top) {
        auto shown = top->childrenForAppearance();
        if (shown.empty()) break;
        top = shown.back();
    }
    return top;
}

}  // namespace

bool Device::changeInterfaceOrientationTo(int64_t orientation) {
    // Only 1 (portrait) to 4 (landscape left) pass; unknown (0) fails.
    if (orientation < InterfaceOrientationPortrait || orientation > InterfaceOrientationLandscapeLeft) return false;
    auto& app = Application::shared();
    const int64_t current = app.statusBarOrientation();
    if (orientation == current) return false;
    auto window = app.keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (auto top = topPage(root)) {
        if (!top->shouldAutorotate()) return false;
        // Each orientation is a bit position, so landscape right (3) needs bit 8 in the mask. With
        // no root page, nothing is asked.
        if (!(top->supportedInterfaceOrientations() & (uint64_t(1) << orientation))) return false;
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    const fnd::Json info{{kApplicationStatusBarOrientationUserInfoKey, orientation}};
    center.post(kApplicationWillChangeStatusBarOrientationNotification, nullptr, info);
    app.setStatusBarOrientation(orientation);
    auto coordinator = std::make_shared<TransitionCoordinator>(kRotationDuration);
    if (window && isInterfaceOrientationLandscape(orientation) != isInterfaceOrientationLandscape(current)) {
        gfx::Rect f = window->frame();
        // Sides swap only between portrait and landscape: a 320×480 frame becomes 480×320 at the
        // same origin.
        const gfx::Size size{f.height(), f.width()};
        window->setFrame({f.x(), f.y(), size.width, size.height});
        if (root) root->viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
        // Pages presented over the root fill the turned window as well.
        for (auto p = root ? root->presentedViewController() : nullptr; p; p = p->presentedViewController())
            if (auto v = p->viewIfLoaded(); v && v->superview().get() == window.get()) v->setFrame(window->bounds());
        window->layoutIfNeeded();
    }
    coordinator->runAlongside();
    // The lambda keeps the coordinator alive until its completion blocks run.
    fnd::after(kRotationDuration, [coordinator] { coordinator->complete(); });
    center.post(kApplicationDidChangeStatusBarOrientationNotification, nullptr, info);
    return true;
}

}  // namespace ui
