/*
 * Runs a set of child pages, of which only the selected page's view sits inside a container view,
 * above a TabBar whose items mirror the pages' tab bar items. The root view is a TabRootView that
 * calls back into layoutPages on each layout. That keeps the container filling the root and the
 * bar above the bottom safe area. Selection changes go through setSelectedIndex, which wraps
 * showSelected in appearance calls when the controller is visible. A tap on the bar reaches
 * selectByUser, which asks the delegate first. One filter shared by all tab bars can refuse any
 * hide or show.
 */
#include "ui/TabBarController.h"

#include "ui/NavigationController.h"

#include <algorithm>

#include "ui/Screen.h"

namespace ui {

namespace {
// A function-local static gives one filter shared by every tab bar. It stays empty until
// setHiddenFilter installs one.
std::function<bool(TabBar&, bool)>& hiddenFilter() {
    static std::function<bool(TabBar&, bool)> f;
    return f;
}
}  // namespace

class TabRootView : public View {
public:
    TabRootView(gfx::Rect frame, TabBarController* tbc) : View(frame), tbc_(tbc) {}
    void layoutSubviews() override {
        View::layoutSubviews();
        // Frames are set from the root view's layout, so they follow every resize of the root. A
        // null controller pointer skips this step.
        if (tbc_) tbc_->layoutPages();
    }
    TabBarController* tbc_;
};

// ---------------------------------------------------------------- bar

TabBar::TabBar() {}

void TabBar::setHiddenFilter(std::function<bool(TabBar&, bool)> filter) { hiddenFilter() = std::move(filter); }

void TabBar::setHidden(bool hidden) {
    // A filter that returns false swallows the request and leaves the hidden state as it was. With
    // no filter, every request passes.
    if (auto& f = hiddenFilter(); f && !f(*this, hidden)) return;
    View::setHidden(hidden);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
    // Only item views still attached to this bar are detached; a view since moved elsewhere is
    // left where it is.
    for (auto& i : items_)
        if (auto v = i->view(); v->superview().get() == this) v->removeFromSuperview();
    items_ = std::move(items);
    for (size_t i = 0; i < items_.size(); ++i) {
        auto v = items_[i]->view();
        addSubview(v);
        // Taps on an item select it.
        v->setUserInteractionEnabled(true);
    }
    setNeedsLayout();
}

void TabBar::setSelectedItem(const std::shared_ptr<TabBarItem>& item) {
    selected_ = item;
    // Items are compared by pointer, so passing an item not in the list leaves every item
    // unselected.
    for (auto& i : items_) i->setSelected(i == item);
}

void TabBar::layoutSubviews() {
    View::layoutSubviews();
    if (items_.empty()) return;
    // Items share the width equally. This pass also reapplies the tint and selected state to each
    // item.
    double w = bounds().width() / static_cast<double>(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        auto v = items_[i]->view();
        v->setFrame({w * static_cast<double>(i), 0, w, kBarHeight});
        v->setTintColor(tint_);
        items_[i]->setSelected(items_[i] == selected_);
    }
}

void TabBar::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.empty() || items_.empty() || !onSelect_) return;
    gfx::Point p = touches.front()->locationInView(this);
    if (!bounds().contains(p)) return;
    // The item is found from x alone. Example: a 320-wide bar with 4 items gives 80 per item, so x
    // = 250 selects item 3. std::min keeps an index that lands on the far edge from passing the
    // last item.
    auto i = static_cast<size_t>(p.x / (bounds().width() / static_cast<double>(items_.size())));
    onSelect_(std::min(i, items_.size() - 1));
}

void TabBar::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    gfx::Rect b = bounds();
    if (background_) canvas.drawImage(*background_, b);
    else canvas.fillRect(b, barTint_.value_or(gfx::Color::white(0.97)).withAlpha(translucent_ ? 0.94 : 1));
    if (shadow_) canvas.drawImage(*shadow_, {b.x(), b.y() - shadow_->size().height, b.width(), shadow_->size().height});
    else canvas.fillRect({b.x(), b.y(), b.width(), 0.5}, gfx::Color::white(0, 0.3));
}

// ---------------------------------------------------------------- controller

TabBarController::TabBarController() = default;

void TabBarController::loadView() {
    auto v = std::make_shared<TabRootView>(Screen::main().bounds(), this);
    v->setBackgroundColor(gfx::Color::white());
    container_ = std::make_shared<View>(v->bounds());
    v->addSubview(container_);
    // Calling tabBar() here creates the bar, with its current items and select handler, before it
    // is added above the container.
    tabBar();
    v->addSubview(tabBar_);
    setView(v);
}

std::shared_ptr<TabBar> TabBarController::tabBar() {
    if (!tabBar_) {
        tabBar_ = std::make_shared<TabBar>();
        // weak_from_this yields a Responder, so the handler casts it back. The weak capture keeps
        // the bar's handler from owning the controller.
        std::weak_ptr<Responder> w = weak_from_this();
        tabBar_->setSelectHandler([w](size_t i) {
            if (auto t = std::dynamic_pointer_cast<TabBarController>(w.lock())) t->selectByUser(i);
        });
        std::vector<std::shared_ptr<TabBarItem>> items;
        for (auto& p : pages_) items.push_back(p->tabBarItem());
        tabBar_->setItems(items);
        if (auto s = selectedViewController()) tabBar_->setSelectedItem(s->tabBarItem());
    }
    return tabBar_;
}

void TabBarController::viewDidLoad() { showSelected(); }

void TabBarController::updateBottomBarForStack() {
    if (!tabBar_) return;
    bool hide = false;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController())) {
        const auto& stack = nav->viewControllers();
        // Only pages above the stack's root count; any one of them that hides the bottom bar hides
        // it.
        for (size_t i = 1; i < stack.size(); ++i) hide = hide || stack[i]->hidesBottomBarWhenPushed();
    }
    // setHidden is called only when the need changes, so the filter sees one request per change.
    if (hide == hiddenForPush_) return;
    hiddenForPush_ = hide;
    tabBar_->setHidden(hide);
}

void TabBarController::layoutPages() {
    auto v = viewIfLoaded();
    if (!v) return;
    gfx::Rect b = v->bounds();
    container_->setFrame(b);
    // The bar grows by the bottom safe-area inset. Example: inset 34 on an 812-high root gives a
    // bar from y = 729 to 812, 83 points tall.
    double bottom = Screen::main().profile().safeAreaInsets.bottom;
    tabBar_->setFrame({0, b.height() - TabBar::kBarHeight - bottom, b.width(), TabBar::kBarHeight + bottom});
    for (auto& sv : container_->subviews()) sv->setFrame(container_->bounds());
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // With no pages, or an index past the end, the result is null.
    return selected_ < pages_.size() ? pages_[selected_] : nullptr;
}

void TabBarController::showSelected() {
    if (!container_) return;
    auto s = selectedViewController();
    for (auto& sv : container_->subviews()) {
        // viewIfLoaded avoids loading a page just to compare it. Every container subview other
        // than the selected page's view is removed.
        if (!s || sv != s->viewIfLoaded()) sv->removeFromSuperview();
    }
    if (s) {
        auto v = s->view();
        v->setFrame(container_->bounds());
        if (v->superview() != container_) container_->addSubview(v);
        tabBar()->setSelectedItem(s->tabBarItem());
    }
    // The newly selected page may be a navigation stack with another depth, so bar hiding is
    // rechecked here.
    updateBottomBarForStack();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
    // `old` is captured before the pages change, so the page that stops being selected still gets
    // its disappearance calls.
    auto old = selectedViewController();
    bool visible = isViewLoaded() && isVisible();
    for (auto& p : pages_) {
        // Pages kept in the new list keep their parent link. Dropped ones get
        // willMoveToParent(nullptr) before being removed.
        if (std::find(vcs.begin(), vcs.end(), p) != vcs.end()) continue;
        p->willMoveToParent(nullptr);
        p->removeFromParent();
    }
    for (auto& p : vcs) {
        if (p->parent().get() == this) continue;
        addChild(p);
        p->didMoveToParent(this);
    }
    pages_ = std::move(vcs);
    // An index still in range is kept, otherwise selection falls back to the first page. Example:
    // with tab 2 selected, replacing three pages by two selects tab 0.
    if (selected_ >= pages_.size()) selected_ = 0;
    if (tabBar_) {
        std::vector<std::shared_ptr<TabBarItem>> items;
        for (auto& p : pages_) items.push_back(p->tabBarItem());
        tabBar_->setItems(items);
    }
    auto now = selectedViewController();
    // Appearance begins before the view swap and ends after it, only when the controller is on
    // screen and the selected page actually changed.
    if (visible && old != now) {
        if (old) old->beginAppearanceTransition(false, false);
        if (now) now->beginAppearanceTransition(true, false);
    }
    showSelected();
    if (visible && old != now) {
        if (old) old->endAppearanceTransition();
        if (now) now->endAppearanceTransition();
    }
}

void TabBarController::setSelectedIndex(size_t index) {
    if (index >= pages_.size() || index == selected_) return;
    auto old = selectedViewController();
    selected_ = index;
    auto now = selectedViewController();
    bool visible = isViewLoaded() && isVisible();
    // The new page's view is loaded only if ours is loaded. Otherwise it loads later, when
    // viewDidLoad calls showSelected.
    if (isViewLoaded()) now->loadViewIfNeeded();
    if (visible) {
        if (old) old->beginAppearanceTransition(false, false);
        now->beginAppearanceTransition(true, false);
    }
    showSelected();
    if (visible) {
        if (old) old->endAppearanceTransition();
        now->endAppearanceTransition();
    }
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& vc) {
    auto it = std::find(pages_.begin(), pages_.end(), vc);
    if (it != pages_.end()) setSelectedIndex(static_cast<size_t>(it - pages_.begin()));
}

void TabBarController::selectByUser(size_t index) {
    if (index >= pages_.size()) return;
    auto target = pages_[index];
    // A refusing delegate leaves the selection unchanged and gets no did-select call.
    if (auto d = delegate(); d && !d->shouldSelectViewController(*this, *target)) return;
    setSelectedIndex(index);
    // This is reported even when the tapped tab was already selected, in which case
    // setSelectedIndex did nothing.
    if (auto d = delegate()) d->didSelectViewController(*this, *target);
}

}  // namespace ui
