/*
 * Implements the base view: its geometry as center, bounds and transform, the subview tree and its
 * window-move notifications, first-responder handling, layout, coordinate conversion and property
 * animations. Two global counters drive redraw tracking. setNeedsDisplay takes a fresh display
 * serial, and every visible change stamps the view with the current drawing epoch and stamps its
 * ancestors through noteSubtreeChange. Layout marks climb to the root, and layoutIfNeeded then
 * walks down from it. Adding, removing and layoutIfNeeded assert that they run on the main thread.
 */
#include "ui/View.h"

#include "foundation/MainThread.h"
#include "ui/Unmodelled.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <typeindex>
#include <unordered_set>

#include "ui/Animation.h"
#include "ui/AnimationSystem.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayerCompositor.h"
#include "ui/Layout.h"
#include "ui/ScreenUpdates.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {

// For the scale modes, take box 100×50 and size 200×200. Fit uses s = min(0.5, 0.25) = 0.25,
// giving 50×50 at x + 25. Fill uses s = 0.5, giving 100×100 at y − 25. Other modes keep the size
// unchanged and only place it.
gfx::Rect rectForContentMode(ContentMode mode, gfx::Size size, const gfx::Rect& box) {
    double bw = box.width(), bh = box.height();
    double w = size.width, h = size.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return box;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        if (w <= 0 || h <= 0) return box;
        double sx = bw / w, sy = bh / h;
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double rw = w * s, rh = h * s;
        return {box.x() + (bw - rw) / 2, box.y() + (bh - rh) / 2, rw, rh};
    }
    default:
        break;
    }
    // Starts centered, which covers Center and any mode not listed below; each edge mode then
    // snaps one or both axes.
    double x = box.x() + (bw - w) / 2, y = box.y() + (bh - h) / 2;
    switch (mode) {
    case ContentMode::Top: y = box.y(); break;
    case ContentMode::Bottom: y = box.maxY() - h; break;
    case ContentMode::Left: x = box.x(); break;
    case ContentMode::Right: x = box.maxX() - w; break;
    case ContentMode::TopLeft: x = box.x(); y = box.y(); break;
    case ContentMode::TopRight: x = box.maxX() - w; y = box.y(); break;
    case ContentMode::BottomLeft: x = box.x(); y = box.maxY() - h; break;
    case ContentMode::BottomRight: x = box.maxX() - w; y = box.maxY() - h; break;
    default: break;
    }
    return {x, y, w, h};
}

namespace {
// Global across all views, so each serial taken by any view is unique; because of the "+ 1" in the
// callers, the first serial handed out is 1.
std::atomic<uint64_t> gDisplaySerial{0};

// The classes whose drawContent was found to be View's own. Only ever grows; a class
// joins the first time View's drawContent runs for one of its views.
struct NoContentClasses {
    std::mutex m;
    std::unordered_set<std::type_index> classes;
};
NoContentClasses& noContentClasses() {
    // Never freed, so it stays usable for views whose drawing runs during program exit.
    static auto* c = new NoContentClasses();
    return *c;
}
}  // namespace

void View::drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) {
    (void)canvas;
    (void)rect;
    // Reached only through a class that does not draw its own content (no class calls
    // View's from its own drawContent).
    auto& c = noContentClasses();
    std::lock_guard<std::mutex> lock(c.m);
    // typeid on *this gives the most-derived class, so the whole class is recorded, not just this
    // view.
    c.classes.insert(std::type_index(typeid(*this)));
}

bool View::drawsNoContent() const {
    auto& c = noContentClasses();
    std::lock_guard<std::mutex> lock(c.m);
    // False until View's own drawContent has run once for some view of the class.
    return c.classes.count(std::type_index(typeid(*this))) != 0;
}

namespace {
std::atomic<uint64_t> gDrawingEpoch{1};
}  // namespace

// Returns the epoch that was current before the call; changes made afterwards are stamped with the
// next value.
uint64_t View::advanceDrawingEpoch() { return gDrawingEpoch.fetch_add(1, std::memory_order_relaxed); }

void View::noteSubtreeChange() {
    const uint64_t e = gDrawingEpoch.load(std::memory_order_relaxed);
    // An ancestor already stamped in this epoch has its own ancestors stamped too.
    for (View* v = this; v && v->subtreeStamp_ < e; v = v->superview_) {
        v->subtreeStamp_ = e;
        // A mask stands outside the tree: what changes in it changes the view it masks.
        if (!v->superview_ && v->maskedView_) v->maskedView_->noteDrawingChange();
    }
}

// The old mask's back pointer is cleared only if it still points here, since the mask may have
// been given to another view since.
void View::setMaskView(std::shared_ptr<View> mask) {
    if (mask_ && mask_->maskedView_ == this) mask_->maskedView_ = nullptr;
    mask_ = std::move(mask);
    if (mask_) mask_->maskedView_ = this;
    noteDrawingChange();
}

void View::noteDrawingChange() {
    lookStamp_ = gDrawingEpoch.load(std::memory_order_relaxed);
    noteSubtreeChange();
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    // Takes a new serial on every call, even when needsDisplay_ is already set.
    displaySerial_ = gDisplaySerial.fetch_add(1, std::memory_order_relaxed) + 1;
    noteSubtreeChange();
}

// The frame is stored as its center, plus bounds with origin 0,0 and the frame's size.
View::View(gfx::Rect frame) {
    displaySerial_ = gDisplaySerial.fetch_add(1, std::memory_order_relaxed) + 1;
    lookStamp_ = subtreeStamp_ = gDrawingEpoch.load(std::memory_order_relaxed);
    center_ = {frame.midX(), frame.midY()};
    bounds_ = {0, 0, frame.width(), frame.height()};
}

View::~View() {
    // Compositors keep what they surveyed of a view from frame to frame.
    LayerCompositor::viewDestroyed(this);
    if (mask_ && mask_->maskedView_ == this) mask_->maskedView_ = nullptr;
    // The animations stay alive elsewhere, so they are flagged stopped rather than destroyed.
    for (auto& e : animations_) e.animation->stopped_ = true;
    for (auto& s : subviews_)
        if (s->superview_ == this) s->superview_ = nullptr;
    for (auto& r : recognizers_) r->attach(nullptr);
}

std::shared_ptr<View> View::superview() const {
    if (!superview_) return nullptr;
    // superview_ is a raw pointer. The lock yields null once the superview's owners have released
    // it, for example while it is being destroyed.
    return std::static_pointer_cast<View>(superview_->weak_from_this().lock());
}

std::shared_ptr<ViewController> View::viewController() const {
    if (!viewController_) return nullptr;
    return std::dynamic_pointer_cast<ViewController>(viewController_->weak_from_this().lock());
}

Window* View::windowPointer() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    // The root of the tree counts as a window only if it really is a Window; otherwise the result
    // is null.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// ---------------------------------------------------------------- geometry

gfx::Rect View::frame() const {
    double w = bounds_.width(), h = bounds_.height();
    // With a transform, the frame is the bounding box of the transformed bounds around the center.
    // For example, 100×50 rotated 90° gives a 50×100 frame.
    if (transform_.isIdentity()) return {center_.x - w / 2, center_.y - h / 2, w, h};
    gfx::Rect r = transform_.apply(gfx::Rect{-w / 2, -h / 2, w, h});
    return r.offset(center_.x, center_.y);
}

void View::setFrame(const gfx::Rect& f) {
    gfx::Size size = f.size;
    // A pure scale is divided back out: scale 2 with a frame 200 wide gives bounds 100 wide. Under
    // rotation or shear the bounds size is kept and only the center moves.
    if (!transform_.isIdentity()) {
        double sx = transform_.scaleX(), sy = transform_.scaleY();
        if (sx > 1e-9 && sy > 1e-9 && std::fabs(transform_.b) < 1e-9 && std::fabs(transform_.c) < 1e-9)
            size = {f.width() / sx, f.height() / sy};
        else
            size = bounds_.size;
    }
    gfx::Point c{f.x() + f.width() / 2, f.y() + f.height() / 2};
    if (c != center_) {
        willChangeAnimatable("position");
        center_ = c;
    }
    if (size != bounds_.size) {
        willChangeAnimatable("bounds");
        bounds_.size = size;
        setNeedsLayout();
        setNeedsDisplay();
    }
}

void View::setBounds(const gfx::Rect& b) {
    if (b == bounds_) return;
    willChangeAnimatable("bounds");
    bool sized = b.size != bounds_.size;
    bounds_ = b;
    setNeedsLayout();
    // A change of origin alone shifts the subviews, which needs layout but no redraw.
    if (sized) setNeedsDisplay();
}

void View::setCenter(gfx::Point c) {
    if (c == center_) return;
    willChangeAnimatable("position");
    center_ = c;
}

void View::setTransform(const Transform& t) {
    if (t == transform_) return;
    willChangeAnimatable("transform");
    transform_ = t;
}

gfx::Point View::toSuperview(gfx::Point p) const {
    // The point is taken relative to the bounds center, transformed, then offset by center_. With
    // bounds {0,0,100,50}, center (200,100) and the identity transform, (0,0) maps to (150,75).
    gfx::Point rel{p.x - bounds_.x() - bounds_.width() / 2, p.y - bounds_.y() - bounds_.height() / 2};
    gfx::Point q = transform_.isIdentity() ? rel : transform_.apply(rel);
    return {center_.x + q.x, center_.y + q.y};
}

gfx::Point View::fromSuperview(gfx::Point p) const {
    gfx::Point q{p.x - center_.x, p.y - center_.y};
    gfx::Point r = transform_.isIdentity() ? q : transform_.inverted().apply(q);
    return {r.x + bounds_.x() + bounds_.width() / 2, r.y + bounds_.y() + bounds_.height() / 2};
}

// ---------------------------------------------------------------- hierarchy

bool View::isDescendantOf(const View* view) const {
    if (!view) return false;
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

std::shared_ptr<Window> View::window() const {
    Window* w = windowPointer();
    if (!w) return nullptr;
    return std::static_pointer_cast<Window>(w->weak_from_this().lock());
}

namespace {
void collectWillMoveToWindow(View* v, Window* w) {
    v->willMoveToWindow(w);
    auto subs = v->subviews();
    for (auto& s : subs) collectWillMoveToWindow(s.get(), w);
}
void collectDidMoveToWindow(View* v) {
    v->didMoveToWindow();
    auto subs = v->subviews();
    for (auto& s : subs) collectDidMoveToWindow(s.get());
}
Window* windowOf(View* v) { return v->windowPointer(); }
}  // namespace

void View::attachSubview(const std::shared_ptr<View>& view, size_t index) {
    fnd::assertMainThread("View::addSubview");
    // Adding an ancestor of this view would make a cycle, so it is refused, as are null and this
    // view itself.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    noteDrawingChange();
    // Holds the view while it is out of every vector, since the old parent's vector may hold the
    // last reference.
    auto keep = view;
    View* old = view->superview_;
    if (old == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t cur = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later entries down. For cur = 1 and index = 3, the view lands at 2, which
        // is what 3 meant before the erase.
        if (index > cur) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
        setNeedsLayout();
        return;
    }
    Window* oldWindow = old ? windowOf(old) : nullptr;
    Window* newWindow = windowOf(this);
    if (!newWindow) newWindow = dynamic_cast<Window*>(this);
    // Every "will" callback runs before the tree changes and every "did" callback after, so
    // handlers see the old and new trees respectively.
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) collectWillMoveToWindow(view.get(), newWindow);
    if (old) {
        old->willRemoveSubview(view.get());
        auto& ss = old->subviews_;
        ss.erase(std::remove(ss.begin(), ss.end(), view), ss.end());
        old->noteDrawingChange();
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
    view->superview_ = this;
    if (oldWindow != newWindow) {
        // The first responder is dropped only when the subtree leaves all windows, not when it
        // moves between windows.
        if (oldWindow && !newWindow) {
            if (auto fr = oldWindow->firstResponder(); fr) {
                if (auto frv = std::dynamic_pointer_cast<View>(fr); frv && frv->isDescendantOf(view.get()))
                    oldWindow->setFirstResponder(nullptr);
            }
        }
        collectDidMoveToWindow(view.get());
    }
    view->didMoveToSuperview();
    didAddSubview(view.get());
    // The moved view and all its ancestors are marked, so the next pass lays out the new
    // arrangement from the root down.
    view->needsLayout_ = true;
    markSubtreeNeedsLayout();
    view->scheduleLayoutPass();
    setNeedsLayout();
}

void View::addSubview(const std::shared_ptr<View>& view) { attachSubview(view, subviews_.size()); }

void View::insertSubviewAt(const std::shared_ptr<View>& view, size_t index) { attachSubview(view, index); }

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == sibling) return attachSubview(view, i);
    addSubview(view);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == sibling) return attachSubview(view, i + 1);
    addSubview(view);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
    noteDrawingChange();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
    noteDrawingChange();
}

void View::exchangeSubviews(size_t i, size_t j) {
    // Indices out of range swap nothing, but a drawing change is still noted.
    if (i < subviews_.size() && j < subviews_.size()) std::swap(subviews_[i], subviews_[j]);
    noteDrawingChange();
}

void View::detachFromSuperview(bool notify) {
    View* sup = superview_;
    if (!sup) return;
    // Keeps the superview alive through the callbacks below.
    auto supKeep = sup->weak_from_this().lock();
    auto self = std::static_pointer_cast<View>(weak_from_this().lock());
    // Null when no owner holds this view any more, for example during its destruction; nothing is
    // changed then.
    if (!self) return;
    Window* oldWindow = windowOf(this);
    // With notify false, the move callbacks are skipped, but the first responder is still cleared
    // and the view still detached.
    if (notify) {
        sup->willRemoveSubview(this);
        willMoveToSuperview(nullptr);
        if (oldWindow) collectWillMoveToWindow(this, nullptr);
    }
    if (oldWindow) {
        if (auto fr = oldWindow->firstResponder(); fr) {
            if (auto frv = std::dynamic_pointer_cast<View>(fr); frv && frv->isDescendantOf(this))
                oldWindow->setFirstResponder(nullptr);
        }
    }
    auto& ss = sup->subviews_;
    ss.erase(std::remove(ss.begin(), ss.end(), self), ss.end());
    superview_ = nullptr;
    sup->noteDrawingChange();
    if (notify) {
        if (oldWindow) collectDidMoveToWindow(this);
        didMoveToSuperview();
    }
    sup->setNeedsLayout();
}

void View::removeFromSuperview() {
    fnd::assertMainThread("View::removeFromSuperview");
    detachFromSuperview(true);
}

std::shared_ptr<View> View::viewWithTag(int64_t tag) {
    // Depth-first: this view first, then subviews from back to front, returning the first match.
    if (tag_ == tag) return std::static_pointer_cast<View>(shared_from_this());
    for (auto& s : subviews_)
        if (auto v = s->viewWithTag(tag)) return v;
    return nullptr;
}

// ---------------------------------------------------------------- appearance

void View::setHidden(bool hidden) {
    if (hidden != hidden_) noteDrawingChange();
    hidden_ = hidden;
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    willChangeAnimatable("opacity");
    alpha_ = alpha;
}

void View::setBackgroundColor(std::optional<gfx::Color> color) {
    if (color == backgroundColor_) return;
    willChangeAnimatable("backgroundColor");
    backgroundColor_ = color;
}

std::optional<gfx::Color> View::tintColor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->tintColor_) return v->tintColor_;
    // With no tint set on this view or any ancestor, a fixed default color is returned.
    return gfx::Color::rgb(0, 122, 255);
}

// ---------------------------------------------------------------- interaction

std::shared_ptr<View> View::hitTest(gfx::Point point, const Event* event) {
    // Views under 0.01 alpha count as invisible. A point outside this view's bounds never reaches
    // its subviews, even ones that stick out.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    // Iterates a copy from the last (front-most) subview, so the front-most hit wins, and changes
    // made to subviews_ during the walk do not disturb the loop.
    auto subs = subviews_;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        gfx::Point p = (*it)->fromSuperview(point);
        if (auto hit = (*it)->hitTest(p, event)) return hit;
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

bool View::pointInside(gfx::Point point, const Event*) const { return bounds_.contains(point); }

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer already on another view is moved here; adding one already present changes
    // nothing.
    if (View* old = recognizer->viewPointer(); old && old != this) old->removeGestureRecognizer(recognizer);
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizers_.push_back(recognizer);
    recognizer->attach(this);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    auto keep = *it;
    recognizers_.erase(it);
    keep->attach(nullptr);
}

std::shared_ptr<Responder> View::nextResponder() const {
    // The view controller comes before the superview in the responder chain.
    if (auto vc = viewController()) return vc;
    return superview();
}

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto w = window();
    if (!w) return false;
    auto self = shared_from_this();
    auto cur = w->firstResponder();
    if (cur == self) return true;
    // A current responder that refuses to resign blocks the change.
    if (cur && !cur->resignFirstResponder()) return false;
    w->setFirstResponder(self);
    return true;
}

bool View::resignFirstResponder() {
    auto w = window();
    if (w && w->firstResponder().get() == this) w->setFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const {
    auto w = window();
    return w && w->firstResponder().get() == this;
}

bool View::endEditing(bool force) {
    auto w = window();
    if (!w) return true;
    auto fr = std::dynamic_pointer_cast<View>(w->firstResponder());
    // Nothing to end unless the first responder lies in this view's subtree.
    if (!fr || !fr->isDescendantOf(this)) return true;
    if (!force && !fr->canResignFirstResponder()) return false;
    fr->resignFirstResponder();
    // Clears the window's responder even if resignFirstResponder left it set.
    if (w->firstResponder() == fr) w->setFirstResponder(nullptr);
    return true;
}

// ---------------------------------------------------------------- layout

void View::layoutSubviews() { LayoutEngine::layoutSubviewsOf(*this); }

void View::setNeedsLayout() {
    // Changes a view makes to itself while it lays out are part of that layout.
    if (inLayout_) return;
    // Requested even when needsLayout_ is already set.
    ScreenUpdates::setNeedsRedraw();
    needsLayout_ = true;
    if (superview_) superview_->markSubtreeNeedsLayout();
    scheduleLayoutPass();
}

void View::markSubtreeNeedsLayout() {
    // An ancestor already marked has its own ancestors marked (or is walking down to it).
    for (View* v = this; v && !v->subtreeNeedsLayout_; v = v->superview_) v->subtreeNeedsLayout_ = true;
}

void View::scheduleLayoutPass() {
    if (Window* w = windowPointer()) w->scheduleLayoutPass();
}

void View::layoutIfNeeded() {
    fnd::assertMainThread("View::layoutIfNeeded");
    if (inLayout_) return;
    // Nothing marked here or below: nothing to walk.
    if (!needsLayout_ && !subtreeNeedsLayout_) return;
    // Cleared before the walk, so new marks made during it can climb through this view again.
    subtreeNeedsLayout_ = false;
    auto self = weak_from_this().lock();
    // This view lays itself out before its subviews, so they are laid out with the frames it just
    // gave them.
    if (needsLayout_) {
        needsLayout_ = false;
        inLayout_ = true;
        auto vc = viewController();
        if (vc) vc->viewWillLayoutSubviews();
        layoutSubviews();
        if (vc) vc->viewDidLayoutSubviews();
        inLayout_ = false;
    }
    // Iterates a copy, since layout may add or remove subviews.
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
    // Marks made while walking, below a subview already laid out, wait for the next pass.
    subtreeNeedsLayout_ = std::any_of(subviews_.begin(), subviews_.end(),
                                      [](const auto& s) { return s->needsLayout_ || s->subtreeNeedsLayout_; });
}

gfx::Size View::sizeThatFits(gfx::Size) const { return bounds_.size; }

void View::sizeToFit() {
    gfx::Rect f = frame();
    gfx::Size s = sizeThatFits(f.size);
    // Keeps the frame's origin and applies the fitted size.
    setFrame({f.x(), f.y(), s.width, s.height});
}

gfx::Size View::intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }

gfx::Size View::intrinsicContentSizeForWidth(double) const { return intrinsicContentSize(); }

void View::invalidateIntrinsicContentSize() {
    // The superview relays out too, since its layout may depend on this view's size.
    if (auto s = superview()) s->setNeedsLayout();
    setNeedsLayout();
}

bool View::hasActiveConstraints() const {
    for (auto& c : constraints_)
        if (c->isActive()) return true;
    return false;
}

gfx::EdgeInsets View::safeAreaInsets() const {
    auto w = window();
    if (!w) return {};
    gfx::EdgeInsets wi = w->windowSafeAreaInsets();
    if (w.get() == this) return wi;
    gfx::Rect r = convertRectTo(bounds_, w.get());
    gfx::Rect wb = w->bounds();
    // Each inset is the window's inset minus this view's distance from that window edge, floored
    // at 0. With a top inset of 44, a view at y = 30 gets 14, and one at y = 60 gets 0.
    return {std::max(0.0, wi.top - (r.minY() - wb.minY())), std::max(0.0, wi.left - (r.minX() - wb.minX())),
            std::max(0.0, wi.bottom - (wb.maxY() - r.maxY())), std::max(0.0, wi.right - (wb.maxX() - r.maxX()))};
}

// ---------------------------------------------------------------- conversion

namespace {
struct RootPoint {
    const View* root;
    gfx::Point p;
};
}  // namespace

// Climbs to the root, converting one level at a time; the point ends up in the root's own
// coordinates.
static RootPoint upToRoot(const View* v, gfx::Point p) {
    const View* cur = v;
    while (View* s = cur->superviewPointer()) {
        p = cur->convertPointTo(p, s);
        cur = s;
    }
    return {cur, p};
}

gfx::Point View::convertPointTo(gfx::Point p, const View* to) const {
    // One step up is the common case (and the base of the general one).
    if (to && superview_ == to) return toSuperview(p);
    if (to == this) return p;
    // Up to this view's root.
    gfx::Point q = p;
    const View* cur = this;
    while (cur->superview_) {
        q = cur->toSuperview(q);
        cur = cur->superview_;
    }
    if (!to) return q;  // window (root) coordinates
    // Path from `to` up to its root.
    std::vector<const View*> chain;
    const View* t = to;
    while (true) {
        chain.push_back(t);
        if (!t->superview_) break;
        t = t->superview_;
    }
    // When the two views have different roots, the point goes up through this root's superview
    // space and back down through the other root's.
    if (t != cur) {
        // Different trees: through the screen.
        q = cur->toSuperview(q);
        q = t->fromSuperview(q);
    }
    // Skips the root, whose space q is already in, then descends level by level to `to`.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) q = (*it)->fromSuperview(q);
    return q;
}

gfx::Point View::convertPointFrom(gfx::Point p, const View* from) const {
    if (!from) {
        // From window coordinates of this view's tree.
        std::vector<const View*> chain;
        const View* t = this;
        while (true) {
            chain.push_back(t);
            if (!t->superview_) break;
            t = t->superview_;
        }
        // Skips the root, since window coordinates are the root's own.
        for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
        return p;
    }
    return from->convertPointTo(p, this);
}

gfx::Rect View::convertRectTo(const gfx::Rect& r, const View* to) const {
    // All four corners are converted and their bounding box returned, so under rotation the
    // rectangle grows.
    gfx::Point a = convertPointTo({r.minX(), r.minY()}, to), b = convertPointTo({r.maxX(), r.minY()}, to);
    gfx::Point c = convertPointTo({r.minX(), r.maxY()}, to), d = convertPointTo({r.maxX(), r.maxY()}, to);
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

gfx::Rect View::convertRectFrom(const gfx::Rect& r, const View* from) const {
    gfx::Point a = convertPointFrom({r.minX(), r.minY()}, from), b = convertPointFrom({r.maxX(), r.minY()}, from);
    gfx::Point c = convertPointFrom({r.minX(), r.maxY()}, from), d = convertPointFrom({r.maxX(), r.maxY()}, from);
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

gfx::Point View::convertPointToScreen(gfx::Point p) const {
    RootPoint rp = upToRoot(this, p);
    // One step beyond the root: the root's own center and transform place it on the screen.
    return rp.root->toSuperview(rp.p);
}

gfx::Point View::convertPointFromScreen(gfx::Point p) const {
    std::vector<const View*> chain;
    const View* t = this;
    while (true) {
        chain.push_back(t);
        if (!t->superview_) break;
        t = t->superview_;
    }
    // Unlike convertPointFrom, the root is included here, undoing its placement on the screen.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

// ---------------------------------------------------------------- animations

void View::willChangeAnimatable(const char* keyPath) {
    // Each setter calls this before assigning, so AnimationSystem::record sees the value still in
    // place.
    noteDrawingChange();
    AnimationSystem::record(*this, keyPath);
}

void View::addAnimation(const std::shared_ptr<PropertyAnimation>& animation, const std::string& key) {
    if (!animation) return;
    // A copy is stored, so the caller's animation object can be reused without affecting this one.
    auto copy = std::make_shared<PropertyAnimation>(*animation);
    copy->stopped_ = false;
    // A beginTime of 0 means "now" in this view's local time.
    if (copy->beginTime == 0) copy->beginTime = localTimeNow();
    // An empty key gets a generated unique key, so unnamed animations never replace each other; a
    // named key replaces any animation under it.
    std::string k = key.empty() ? "ui.unnamed." + std::to_string(AnimationSystem::nextSerial()) : key;
    removeAnimation(k);
    copy->serial_ = AnimationSystem::nextSerial();
    animations_.push_back({k, copy});
    noteDrawingChange();
    AnimationSystem::scheduleEnd(*this, k, copy);
}

std::shared_ptr<PropertyAnimation> View::animationForKey(const std::string& key) const {
    for (auto& e : animations_)
        if (e.key == key) return e.animation;
    return nullptr;
}

void View::removeAnimation(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& e) { return e.key == key; });
    if (it == animations_.end()) return;
    auto anim = it->animation;
    animations_.erase(it);
    noteDrawingChange();
    anim->stop(false);
}

void View::removeAllAnimations() {
    // The list is moved out first, so stop handlers that add animations do not disturb this loop.
    auto all = std::move(animations_);
    animations_.clear();
    noteDrawingChange();
    for (auto& e : all) e.animation->stop(false);
}

std::vector<std::string> View::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& e : animations_) keys.push_back(e.key);
    return keys;
}

double View::localTime(double t) const {
    double parent = superview_ ? superview_->localTime(t) : t;
    // Applied from the root down. With parent time 10, layerBeginTime_ 2, speed_ 2 and timeOffset_
    // 1, the result is (10 − 2) × 2 + 1 = 17.
    return (parent - layerBeginTime_) * speed_ + timeOffset_;
}

double View::localTimeNow() const { return localTime(mediaTime()); }

std::optional<AnimValue> View::modelValue(const std::string& k) const {
    if (k == "position") return AnimValue(center_);
    if (k == "position.x") return AnimValue(center_.x);
    if (k == "position.y") return AnimValue(center_.y);
    if (k == "bounds") return AnimValue(bounds_);
    if (k == "bounds.size") return AnimValue(bounds_.size);
    if (k == "opacity") return AnimValue(alpha_);
    if (k == "transform") return AnimValue(transform_);
    if (k == "transform.rotation.z" || k == "transform.rotation") return AnimValue(transform_.rotationAngle());
    if (k == "transform.scale" || k == "transform.scale.x") return AnimValue(transform_.scaleX());
    if (k == "transform.scale.y") return AnimValue(transform_.scaleY());
    if (k == "transform.translation.x") return AnimValue(transform_.tx);
    if (k == "transform.translation.y") return AnimValue(transform_.ty);
    if (k == "backgroundColor") return AnimValue(backgroundColor_.value_or(gfx::Color::clear()));
    if (k == "cornerRadius") return AnimValue(cornerRadius_);
    if (k == "borderWidth") return AnimValue(borderWidth_);
    // For an unknown key, presentationValue returns nothing as well.
    return std::nullopt;
}

namespace {
Transform withComponent(const Transform& t, const std::string& sub, double v) {
    double rot = t.rotationAngle(), sx = t.scaleX(), sy = t.scaleY(), tx = t.tx, ty = t.ty;
    if (sub == "rotation.z" || sub == "rotation") rot = v;
    else if (sub == "scale") sx = sy = v;
    else if (sub == "scale.x") sx = v;
    else if (sub == "scale.y") sy = v;
    else if (sub == "translation.x") tx = v;
    else if (sub == "translation.y") ty = v;
    // Rebuilds the transform as scale then rotation, replacing one component and keeping the
    // others, then sets the translation.
    Transform r = Transform::scale(sx, sy).concat(Transform::rotation(rot));
    r.tx = tx;
    r.ty = ty;
    return r;
}
}  // namespace

std::optional<AnimValue> View::presentationValue(const std::string& keyPath, double t) const {
    auto value = modelValue(keyPath);
    if (!value || animations_.empty()) return value;
    double local = localTime(t);
    // Animations apply in the order they were added: each one that yields a value overrides the
    // ones before it, and one that yields nothing leaves the value as it was.
    for (auto& e : animations_) {
        const auto& a = *e.animation;
        if (a.keyPath == keyPath) {
            if (auto v = a.valueAt(local)) value = *v;
            continue;
        }
        // Sub-keys of a compound value.
        if (keyPath == "transform" && a.keyPath.rfind("transform.", 0) == 0) {
            if (auto v = a.valueAt(local); v && v->is<double>())
                value = AnimValue(withComponent(value->as<Transform>(), a.keyPath.substr(10), v->number()));
        } else if (keyPath == "position" && (a.keyPath == "position.x" || a.keyPath == "position.y")) {
            if (auto v = a.valueAt(local); v && v->is<double>()) {
                gfx::Point p = value->as<gfx::Point>();
                (a.keyPath == "position.x" ? p.x : p.y) = v->number();
                value = AnimValue(p);
            }
        } else if (keyPath == "bounds" && a.keyPath == "bounds.size") {
            if (auto v = a.valueAt(local); v && v->is<gfx::Size>()) {
                gfx::Rect r = value->as<gfx::Rect>();
                r.size = v->as<gfx::Size>();
                value = AnimValue(r);
            }
        }
    }
    return value;
}

void View::setOpaque(bool opaque) {
    opaque_ = opaque;
    // The flag is stored, but drawing does not use it.
    if (opaque) noteNotModelled("opaque views (drawing neither skips what they cover nor relies on them)");
}

void View::setExclusiveTouch(bool exclusive) {
    if (exclusive) noteNotModelled("exclusive touch (other views still get their touches)");
    exclusiveTouch_ = exclusive;
}

}  // namespace ui
