/*
 * Implements the scroll view whose content offset is its bounds origin. A finger drag reaches
 * handlePan through the pan recogniser, and moves the content through beginDrag, dragTo and
 * endDrag. endDrag picks a resting offset and hands it to startMotion. Glides, animated scrolls
 * and zoom animations run on repeating 1/60 s timers that ease from a start to a target and step
 * the bounds. Every offset change, from any source, passes through setBounds and offsetChanged,
 * which notify the subclass hook, the observers and the delegate. settingOffset_ marks the view's
 * own steps, so those steps flash the indicators instead of cancelling the running motion.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "graphics/Canvas.h"
#include "ui/Animation.h"
#include "ui/ScreenUpdates.h"

namespace ui {

namespace {

// Both timers tick at this interval, but each tick reads the monotonic clock, so progress follows
// elapsed time rather than the number of ticks.
constexpr double kFrameInterval = 1.0 / 60;

// Starts at slope 3 and flattens to a stop. For example, t = 0.5 gives u = 0.5 and a result of 1 -
// 0.125 = 0.875. Glides use this curve.
double easeOutCubic(double t) {
    double u = 1 - t;
    return 1 - u * u * u;
}

// Symmetric ease used by animated scrolls and zooms. For example, t = 0.25 gives 0.0625 and t =
// 0.75 gives 1 - 0.5³/2 = 0.9375.
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

// A finger past an edge moves the content by a fraction of its own movement.
double rubberBand(double value, double lo, double hi, bool bounces) {
    // For example, with lo = 0, value = -40 and factor 0.5, the content sits at -20. Without
    // bounces it stops at lo.
    if (value < lo) return bounces ? lo - (lo - value) * ScrollView::kRubberBandFactor : lo;
    if (value > hi) return bounces ? hi + (value - hi) * ScrollView::kRubberBandFactor : hi;
    return value;
}

}  // namespace

// While the pan is still Possible, it decides the direction once the touch centroid has moved
// kHysteresis from the start. A dominant axis the owner cannot scroll fails the pan. For example,
// dx = 12 and dy = 5 is horizontal, so a view that scrolls only vertically fails. A null owner_
// skips the check.
void ScrollPanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    // A recogniser turned off and on again during a touch no longer follows that touch.
    if (activeTouches().empty()) return;
    if (state() == GestureState::Possible && owner_) {
        gfx::Point start = startLocationInView(nullptr);
        gfx::Point c = centroid();
        double dx = c.x - start.x, dy = c.y - start.y;
        if (std::hypot(dx, dy) >= kHysteresis) {
            bool horizontal = std::fabs(dx) > std::fabs(dy);
            if ((horizontal && !owner_->canScrollHorizontally()) || (!horizontal && !owner_->canScrollVertically())) {
                setState(GestureState::Failed);
                return;
            }
        }
    }
    // Reached only when the pan did not fail above, including before the hysteresis distance is
    // covered.
    PanGestureRecognizer::touchesMoved(touches, event);
}

// Clips the content to the bounds. The pan accepts at most two touches, and its target routes
// every state change to handlePan.
ScrollView::ScrollView(gfx::Rect frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<ScrollPanGestureRecognizer>(this);
    pan_->setMaximumNumberOfTouches(2);
    // The recogniser outlives nothing it points to: the view clears its pointer on the way out.
    pan_->addTarget([this](GestureRecognizer& g) { handlePan(static_cast<PanGestureRecognizer&>(g)); });
    pan_->setDelaysTouchesEnded(false);
    addGestureRecognizer(pan_);
}

// Clears the recogniser's owner and targets, which capture this, so no later touch calls into the
// destroyed view. The timers are invalidated as well; their callbacks also check a weak pointer.
ScrollView::~ScrollView() {
    pan_->owner_ = nullptr;
    pan_->removeAllTargets();
    if (motionTimer_) motionTimer_->invalidate();
    if (zoomTimer_) zoomTimer_->invalidate();
    if (pinch_) pinch_->removeAllTargets();
}

// ---------------------------------------------------------------- geometry

void ScrollView::setContentSize(gfx::Size size) {
    // An equal size reports nothing.
    if (size == contentSize_) return;
    gfx::Size old = contentSize_;
    contentSize_ = size;
    // Iterates over a copy, so an observer that adds or removes observers during its call does not
    // disturb the loop.
    auto obs = observers_;
    for (auto& o : obs)
        if (o.size) o.size(old, size);
}

// Neither re-clamps the current offset nor notifies anyone.
void ScrollView::setContentInset(gfx::EdgeInsets insets) { contentInset_ = insets; }

// The top-left limit is the negated insets. For example, a top inset of 20 lets the offset reach y
// = -20.
gfx::Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// The content end plus the far inset, minus the visible size, but never below the minimum. For
// example, content 1000 high in bounds 400 high gives 600. Content 300 high gives -100, which is
// lifted to the minimum of 0.
gfx::Point ScrollView::maximumContentOffset() const {
    gfx::Point lo = minimumContentOffset();
    gfx::Size b = bounds().size;
    return {std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height)};
}

gfx::Point ScrollView::clampedOffset(gfx::Point p) const {
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

// alwaysBounce counts only while bounces is on. Otherwise the content plus both insets must exceed
// the bounds strictly, so an exact fit cannot scroll.
bool ScrollView::canScrollHorizontally() const {
    if (!scrollEnabled_) return false;
    if (alwaysBounceHorizontal_ && bounces_) return true;
    return contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

bool ScrollView::canScrollVertically() const {
    if (!scrollEnabled_) return false;
    if (alwaysBounceVertical_ && bounces_) return true;
    return contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

// Size changes are reported before offset changes. Every content offset change (drag, glide, zoom
// or outside call) arrives here as an origin change.
void ScrollView::setBounds(const gfx::Rect& b) {
    gfx::Rect old = bounds();
    View::setBounds(b);
    if (b.size != old.size) sizeChanged(old.size);
    if (b.origin != old.origin) offsetChanged(old.origin);
}

// A new frame can resize the bounds without going through setBounds, so the size is compared here.
// The origin, which is the offset, is left alone.
void ScrollView::setFrame(const gfx::Rect& f) {
    gfx::Size old = bounds().size;
    View::setFrame(f);
    if (bounds().size != old) sizeChanged(old);
}

void ScrollView::sizeChanged(gfx::Size) { boundsSizeDidChange(); }

// Order: stop any outside-interrupted motion, flash, run the subclass hook, then call the
// observers and finally the delegate.
void ScrollView::offsetChanged(gfx::Point oldOffset) {
    // An offset set from outside stops the content's own motion (not our own steps).
    if (!settingOffset_ && motion_ != Motion::None) stopScrolling();
    // Our own steps (a drag, a glide, an animated scroll) show the indicators.
    if (settingOffset_) flashScrollIndicators();
    contentOffsetDidChange();
    gfx::Point now = contentOffset();
    auto obs = observers_;
    for (auto& o : obs)
        if (o.offset) o.offset(oldOffset, now);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

// Not clamped. stopScrolling runs first, so offsetChanged finds no motion to stop, and
// settingOffset_ stays false, so the indicators do not flash. An unchanged offset reports nothing.
void ScrollView::setContentOffset(gfx::Point offset, bool animated) {
    if (!animated) {
        stopScrolling();
        gfx::Rect b = bounds();
        b.origin = offset;
        setBounds(b);
        return;
    }
    // The target is not clamped.
    startMotion(Motion::Animating, offset, kAnimatedScrollDuration);
}

// Pushes down to reveal the bottom edge, then checks the top against the visible area shifted by
// that push, so the top edge wins for a rect taller than the view. For example, with the visible
// range 0..400, rect 350..450 gives an offset of 50. Rect 0..500 first pushes to 100, then returns
// to 0 for its top.
void ScrollView::scrollRectToVisible(gfx::Rect rect, bool animated) {
    gfx::Rect visible = bounds().inset(contentInset_);
    gfx::Point off = contentOffset();
    if (rect.maxY() > visible.maxY()) off.y += rect.maxY() - visible.maxY();
    if (rect.minY() < visible.minY() + (off.y - contentOffset().y)) off.y = rect.minY() - contentInset_.top;
    if (rect.maxX() > visible.maxX()) off.x += rect.maxX() - visible.maxX();
    if (rect.minX() < visible.minX() + (off.x - contentOffset().x)) off.x = rect.minX() - contentInset_.left;
    // Nothing is called when the clamped offset equals the current one.
    off = clampedOffset(off);
    if (off != contentOffset()) setContentOffset(off, animated);
}

// Walks outward through the superviews, skipping anything that is not an enabled scroll view. The
// rect is converted from `view` each time, so each outer view sees the position left by the inner
// views' scrolls. None of these scrolls is animated.
void ScrollView::revealInEnclosingScrollViews(const View& view, gfx::Rect rect) {
    for (auto up = view.superview(); up; up = up->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(up.get());
        if (!scroll || !scroll->isScrollEnabled()) continue;
        scroll->scrollRectToVisible(view.convertRectTo(rect, scroll), false);
    }
}

bool ScrollView::scrollToTop() {
    if (!scrollsToTop_) return false;
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
    gfx::Point top{contentOffset().x, minimumContentOffset().y};
    // startMotion clears scrolledToTop_, so the flag can only be set after this call.
    startMotion(Motion::Animating, top, kAnimatedScrollDuration);
    // The top is reported instead of the animation's end.
    scrolledToTop_ = true;
    return true;
}

// Both observer kinds draw ids from one counter starting at 1, and each entry holds just one of
// the two callbacks. Removing an unknown id does nothing.
uint64_t ScrollView::addContentSizeObserver(std::function<void(gfx::Size, gfx::Size)> observer) {
    observers_.push_back({nextObserverId_, std::move(observer), nullptr});
    return nextObserverId_++;
}

uint64_t ScrollView::addContentOffsetObserver(std::function<void(gfx::Point, gfx::Point)> observer) {
    observers_.push_back({nextObserverId_, nullptr, std::move(observer)});
    return nextObserverId_++;
}

void ScrollView::removeObserver(uint64_t id) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [id](auto& o) { return o.id == id; }),
                     observers_.end());
}

// Also switches the pan recogniser, so no new drag starts while scrolling is off.
void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

// ---------------------------------------------------------------- dragging

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    // Changed, Ended and Cancelled act only while tracking_ is set. The release velocity is
    // negated because a finger moving down lowers the offset, and it is zeroed on an axis that
    // cannot scroll. A cancel releases with no speed, so the content only bounces back if it is
    // past an edge.
    switch (pan.state()) {
    case GestureState::Began:
        beginDrag();
        dragTo(pan.translationInView(this));
        break;
    case GestureState::Changed:
        if (tracking_) dragTo(pan.translationInView(this));
        break;
    case GestureState::Ended: {
        if (!tracking_) break;
        gfx::Point v = pan.velocityInView(this);
        endDrag({canScrollHorizontally() ? -v.x : 0, canScrollVertically() ? -v.y : 0});
        break;
    }
    case GestureState::Cancelled:
        if (tracking_) endDrag({0, 0});
        break;
    default:
        break;
    }
}

// Catching a glide or animation stops it where it is. The translation of every later step is
// measured from this start offset.
void ScrollView::beginDrag() {
    if (motion_ != Motion::None) stopScrolling();
    tracking_ = true;
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

// Offset = start - translation, rubber-banded, and only on scrollable axes. For example, start y
// 100 and translation y 150 give -50, which becomes -25 past the top with bounces on. The flag
// marks the step as the view's own.
void ScrollView::dragTo(gfx::Point t) {
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    gfx::Point off = contentOffset();
    if (canScrollHorizontally()) off.x = rubberBand(dragStartOffset_.x - t.x, lo.x, hi.x, bounces_);
    if (canScrollVertically()) off.y = rubberBand(dragStartOffset_.y - t.y, lo.y, hi.y, bounces_);
    if (off == contentOffset()) return;
    settingOffset_ = true;
    gfx::Rect b = bounds();
    b.origin = off;
    setBounds(b);
    settingOffset_ = false;
}

// With paging, each axis settles on a multiple of the bounds size, at most one page from the page
// the drag began on.
gfx::Point ScrollView::restingOffsetForRelease(gfx::Point v) const {
    gfx::Point off = contentOffset();
    if (pagingEnabled_) {
        gfx::Size page = bounds().size;
        auto settle = [](double offset, double start, double velocity, double size) {
            if (size <= 0) return offset;
            double startPage = std::round(start / size);
            double page = std::round(offset / size);
            // For example, with page 320 and a start at 640 (page 2), a release at 700 with
            // velocity 500 goes to page 3 (960). With velocity 100 it rounds 2.19 to page 2 (640).
            if (velocity > kPagingFlickVelocity) page = startPage + 1;
            else if (velocity < -kPagingFlickVelocity) page = startPage - 1;
            // One page per swipe at most.
            page = std::clamp(page, startPage - 1, startPage + 1);
            return page * size;
        };
        return clampedOffset({settle(off.x, dragStartOffset_.x, v.x, page.width),
                              settle(off.y, dragStartOffset_.y, v.y, page.height)});
    }
    // The distance a glide covers before the per-millisecond rate has eaten its speed.
    double reach = decelerationRate_ / (1 - decelerationRate_) / 1000;
    return clampedOffset({off.x + v.x * reach, off.y + v.y * reach});
}

// The delegate may move the target, so it is clamped again afterwards. A release past an edge
// clamps to a different offset and therefore decelerates, which is the bounce back. dragging_
// stays set through the glide.
void ScrollView::endDrag(gfx::Point velocity) {
    tracking_ = false;
    gfx::Point target = restingOffsetForRelease(velocity);
    if (auto d = delegate()) d->scrollViewWillEndDragging(*this, velocity, target);
    target = clampedOffset(target);
    bool decelerate = target != contentOffset();
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
    if (!decelerate) {
        dragging_ = false;
        return;
    }
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    if (!decelerating_) return;  // the delegate stopped it
    double dist = std::hypot(target.x - contentOffset().x, target.y - contentOffset().y);
    double speed = std::hypot(velocity.x, velocity.y);
    // easeOutCubic's slope at 0 is 3, so a duration of 3·dist/speed starts the glide at the
    // release speed. For example, 499 points at 1000 pt/s takes about 1.5 s. Near-zero speed, such
    // as a bounce back from rest, uses the fixed duration.
    double duration = speed > 1 ? std::clamp(3 * dist / speed, 0.3, 2.5) : kBounceBackDuration;
    startMotion(Motion::Decelerating, target, duration);
}

// ---------------------------------------------------------------- motion

void ScrollView::startMotion(Motion kind, gfx::Point target, double duration) {
    // Replaces any running timer. The motion starts from wherever the content is now. The timer
    // keeps only a weak pointer and touches this only after locking it.
    if (motionTimer_) motionTimer_->invalidate();
    // A glide replaced by an animated scroll has ended, as if stopped: left set, the view
    // would read as decelerating for good, since only a glide's own end clears it.
    if (motion_ == Motion::Decelerating && kind != Motion::Decelerating) {
        decelerating_ = false;
        dragging_ = false;
    }
    motion_ = kind;
    scrolledToTop_ = false;
    motionFrom_ = contentOffset();
    motionTo_ = target;
    motionStart_ = fnd::Clock::monotonic();
    motionDuration_ = duration;
    auto weak = std::weak_ptr<Responder>(weak_from_this());
    motionTimer_ = fnd::Timer::schedule(kFrameInterval, true, [weak, this] {
        if (auto keep = weak.lock()) motionTick();
    });
}

// Progress comes from elapsed time, so late ticks skip ahead. A zero duration finishes on the
// first tick. The exact target is set only by finishMotion.
void ScrollView::motionTick() {
    if (motion_ == Motion::None) return;
    double t = motionDuration_ > 0 ? (fnd::Clock::monotonic() - motionStart_) / motionDuration_ : 1;
    if (t >= 1) {
        finishMotion();
        return;
    }
    double f = motion_ == Motion::Decelerating ? easeOutCubic(t) : easeInOut(t);
    gfx::Point p{motionFrom_.x + (motionTo_.x - motionFrom_.x) * f, motionFrom_.y + (motionTo_.y - motionFrom_.y) * f};
    settingOffset_ = true;
    gfx::Rect b = bounds();
    b.origin = p;
    setBounds(b);
    settingOffset_ = false;
}

// The kind and top flag are read before they are reset. The state is cleared before the delegate
// call, so the delegate sees the view at rest and may start new motion. A scroll to the top
// reports didScrollToTop instead of didEndScrollingAnimation.
void ScrollView::finishMotion() {
    Motion kind = motion_;
    bool toTop = scrolledToTop_;
    if (motionTimer_) motionTimer_->invalidate();
    motionTimer_.reset();
    settingOffset_ = true;
    gfx::Rect b = bounds();
    b.origin = motionTo_;
    setBounds(b);
    settingOffset_ = false;
    motion_ = Motion::None;
    scrolledToTop_ = false;
    auto d = delegate();
    if (kind == Motion::Decelerating) {
        decelerating_ = false;
        dragging_ = false;
        if (d) d->scrollViewDidEndDecelerating(*this);
    } else if (toTop) {
        if (d) d->scrollViewDidScrollToTop(*this);
    } else if (d) {
        d->scrollViewDidEndScrollingAnimation(*this);
    }
}

// Leaves the content where it is and calls no delegate. dragging_ is cleared only when a glide was
// running.
void ScrollView::stopScrolling() {
    if (motionTimer_) motionTimer_->invalidate();
    motionTimer_.reset();
    if (motion_ == Motion::Decelerating) dragging_ = false;
    motion_ = Motion::None;
    decelerating_ = false;
    scrolledToTop_ = false;
}

// ---------------------------------------------------------------- zooming

std::shared_ptr<View> ScrollView::zoomingView() {
    auto d = delegate();
    return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

// const_cast because the delegate method takes a non-const view. The stored scale is reported only
// while a view zooms.
double ScrollView::zoomScale() const {
    auto d = delegate();
    if (!d) return 1;
    auto v = d->viewForZoomingInScrollView(const_cast<ScrollView&>(*this));
    return v ? zoomScale_ : 1;
}

// Scales the content point at the bounds centre by the scale ratio. For example, with bounds 400
// wide at offset 0 going from scale 1 to 2, the centre 200 becomes 400 and the offset becomes 200.
// A non-positive fromScale keeps the ratio at 1.
gfx::Point ScrollView::offsetKeepingCentre(double fromScale, double toScale) const {
    gfx::Size b = bounds().size;
    gfx::Point off = contentOffset();
    double k = fromScale > 0 ? toScale / fromScale : 1;
    return {(off.x + b.width / 2) * k - b.width / 2, (off.y + b.height / 2) * k - b.height / 2};
}

// The centre is shifted by the difference between the old and new frame origin, so the frame keeps
// its origin under the new transform. The content size is set before the offset is clamped, so the
// clamp uses the new limits. didZoom comes after the offset.
void ScrollView::applyZoom(double scale, gfx::Point offset) {
    auto view = zoomingView();
    if (!view) return;
    zoomScale_ = scale;
    gfx::Point origin = view->frame().origin;
    view->setTransform(Transform::scale(scale, scale));
    gfx::Rect f = view->frame();
    view->setCenter({view->center().x + origin.x - f.x(), view->center().y + origin.y - f.y()});
    setContentSize(view->frame().size);
    gfx::Point target = clampedOffset(offset);
    if (target != contentOffset()) {
        settingOffset_ = true;
        gfx::Rect b = bounds();
        b.origin = target;
        setBounds(b);
        settingOffset_ = false;
    }
    if (auto d = delegate()) d->scrollViewDidZoom(*this);
}

// The lower bound is the smaller limit, keeping std::clamp's lo ≤ hi even when the limits are
// inverted. The offset is derived from the current scale before any change. A running zoom
// animation is first finished, reporting its end.
void ScrollView::setZoomScale(double scale, bool animated) {
    if (!zoomingView()) return;
    double lo = std::min(minimumZoomScale_, maximumZoomScale_);
    scale = std::clamp(scale, lo, maximumZoomScale_);
    gfx::Point offset = offsetKeepingCentre(zoomScale_, scale);
    if (animated) {
        startZoomAnimation(scale, offset);
        return;
    }
    if (zoomTimer_) finishZoom();
    applyZoom(scale, offset);
}

// The negated tests also reject NaN sizes. The scale is the smaller fit ratio. For example, bounds
// 400×300 and a 100×100 rect give min(4, 3) = 3 before the limits. The rect's centre, zoomed and
// shifted by the view origin, is placed at the bounds centre, and applyZoom clamps the offset.
void ScrollView::zoomToRect(gfx::Rect rect, bool animated) {
    auto view = zoomingView();
    if (!view || !(rect.width() > 0) || !(rect.height() > 0)) return;
    gfx::Size b = bounds().size;
    double lo = std::min(minimumZoomScale_, maximumZoomScale_);
    double s = std::clamp(std::min(b.width / rect.width(), b.height / rect.height()), lo, maximumZoomScale_);
    gfx::Point origin = view->frame().origin;
    gfx::Point centre{origin.x + (rect.x() + rect.width() / 2) * s, origin.y + (rect.y() + rect.height() / 2) * s};
    gfx::Point offset{centre.x - b.width / 2, centre.y - b.height / 2};
    if (animated) {
        startZoomAnimation(s, offset);
        return;
    }
    if (zoomTimer_) finishZoom();
    applyZoom(s, offset);
    if (auto d = delegate()) d->scrollViewDidEndZooming(*this, view.get(), s);
}

// Stops any glide or animated scroll, and eases from the current scale and offset. zooming_ stays
// set until finishZoom.
void ScrollView::startZoomAnimation(double toScale, gfx::Point toOffset) {
    if (zoomTimer_) zoomTimer_->invalidate();
    stopScrolling();
    zooming_ = true;
    zoomFrom_ = zoomScale_;
    zoomTo_ = toScale;
    zoomOffsetFrom_ = contentOffset();
    zoomOffsetTo_ = toOffset;
    zoomStart_ = fnd::Clock::monotonic();
    auto weak = std::weak_ptr<Responder>(weak_from_this());
    zoomTimer_ = fnd::Timer::schedule(kFrameInterval, true, [weak, this] {
        if (auto keep = weak.lock()) zoomTick();
    });
}

// Each step goes through applyZoom, so every frame reports didZoom.
void ScrollView::zoomTick() {
    double t = (fnd::Clock::monotonic() - zoomStart_) / kAnimatedZoomDuration;
    if (t >= 1) {
        finishZoom();
        return;
    }
    double f = easeInOut(t);
    applyZoom(zoomFrom_ + (zoomTo_ - zoomFrom_) * f, {zoomOffsetFrom_.x + (zoomOffsetTo_.x - zoomOffsetFrom_.x) * f,
                                                      zoomOffsetFrom_.y + (zoomOffsetTo_.y - zoomOffsetFrom_.y) * f});
}

// Made at most once, the first time the limits differ.
void ScrollView::updatePinch() {
    if (pinch_ || minimumZoomScale_ == maximumZoomScale_) return;
    pinch_ = std::make_shared<PinchGestureRecognizer>();
    // As with the pan: the view clears the target on its way out.
    pinch_->addTarget([this](GestureRecognizer& g) { handlePinch(static_cast<PinchGestureRecognizer&>(g)); });
    addGestureRecognizer(pinch_);
}

// On Began, a running zoom animation is finished and the point under the fingers is stored in the
// zooming view's unzoomed units. The case falls through so that the first frame zooms too.
void ScrollView::handlePinch(PinchGestureRecognizer& pinch) {
    auto view = zoomingView();
    if (!view) return;
    const gfx::Point at = pinch.locationInView(this);
    switch (pinch.state()) {
    case GestureState::Began: {
        if (zoomTimer_) finishZoom();
        stopScrolling();
        zooming_ = true;
        pinchStartScale_ = zoomScale_;
        const gfx::Point origin = view->frame().origin;
        pinchAnchor_ = {(at.x - origin.x) / zoomScale_, (at.y - origin.y) / zoomScale_};
        if (auto d = delegate()) d->scrollViewWillBeginZooming(*this, view.get());
        [[fallthrough]];
    }
    case GestureState::Changed: {
        const double lo = std::min(minimumZoomScale_, maximumZoomScale_);
        const double s = std::clamp(pinchStartScale_ * pinch.scale(), lo, maximumZoomScale_);
        // The point under the fingers stays under them.
        const gfx::Point visible{at.x - bounds().x(), at.y - bounds().y()};
        const gfx::Point origin = view->frame().origin;
        // Offset = origin + anchor·s - finger position within the bounds. For example, with origin
        // 0, anchor 100, s = 2 and the finger 150 from the bounds' edge, the offset is 50.
        applyZoom(s, {origin.x + pinchAnchor_.x * s - visible.x, origin.y + pinchAnchor_.y * s - visible.y});
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        // The zooming_ guard reports didEndZooming once per pinch.
        if (!zooming_) break;
        zooming_ = false;
        if (auto d = delegate()) d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
        break;
    default:
        break;
    }
}

// Jumps straight to the animation's end values. It runs both when the animation ends and when
// another zoom interrupts it.
void ScrollView::finishZoom() {
    if (zoomTimer_) zoomTimer_->invalidate();
    zoomTimer_.reset();
    applyZoom(zoomTo_, zoomOffsetTo_);
    zooming_ = false;
    auto view = zoomingView();
    if (auto d = delegate()) d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
}

}  // namespace ui

namespace ui {

// ---------------------------------------------------------------- indicators

void ScrollView::flashScrollIndicators() {
    // Records the time of the move and asks for this view and the screen to be redrawn, so the
    // fade can run.
    indicatorsShownAt_ = mediaTime();
    setNeedsDisplay();
    ScreenUpdates::setNeedsRedraw();
}

// Full while a finger tracks or motion runs. A negative or NaN time since the flash gives 0. The
// initial -infinity gives +infinity and also ends at 0. For example, 0.65 s after a flash gives 1
// - 0.15 / 0.3 = 0.5.
double ScrollView::scrollIndicatorAlpha(double now) const {
    if (tracking_ || motion_ != Motion::None) return 1;
    const double since = now - indicatorsShownAt_;
    if (!(since >= 0)) return 0;
    if (since < kIndicatorHold) return 1;
    if (since < kIndicatorHold + kIndicatorFade) return 1 - (since - kIndicatorHold) / kIndicatorFade;
    return 0;
}

// Same hold-and-fade window as the alpha, without the tracking or motion case.
bool ScrollView::scrollIndicatorsChangeAt(double now) const {
    const double since = now - indicatorsShownAt_;
    return since >= 0 && since < kIndicatorHold + kIndicatorFade;
}

namespace {

// Along one axis: where the bar starts within its track and how long it is. The visible
// share of the whole sets the length; pulling past an end shortens it by the overshoot.
std::pair<double, double> indicatorSpan(double offset, double visible, double content, double insetBefore,
                                        double insetAfter, double track) {
    // For example, visible 400, content 1000 and track 394 give length max(36, 157.6) = 157.6 and
    // travel 600. Offset 300 then starts the bar at 0.5 × 236.4 = 118.2. Offset -50 overshoots by
    // 50, giving length 107.6 starting at 0.
    const double whole = insetBefore + content + insetAfter;
    // No overflow or no room gives a zero length, which the callers turn into an empty rect.
    if (!(whole > visible) || track <= 0) return {0, 0};
    double length = std::max(ScrollView::kIndicatorMinimumLength, track * visible / whole);
    const double travel = whole - visible;
    const double scrolled = offset + insetBefore;
    const double overshoot = scrolled < 0 ? -scrolled : std::max(0.0, scrolled - travel);
    length = std::max(2 * ScrollView::kIndicatorThickness, length - overshoot);
    length = std::min(length, track);
    const double fraction = std::clamp(scrolled / travel, 0.0, 1.0);
    return {fraction * (track - length), length};
}

constexpr double kIndicatorMargin = 3;

}  // namespace

// Built in bounds coordinates, which include the offset, so the bar stays fixed on screen while
// the content moves under it.
gfx::Rect ScrollView::verticalScrollIndicatorFrame() const {
    if (!showsVertical_) return {};
    const gfx::Rect b = bounds();
    const double top = b.y() + indicatorInsets_.top + kIndicatorMargin;
    const double track = b.height() - indicatorInsets_.top - indicatorInsets_.bottom - 2 * kIndicatorMargin;
    auto [start, length] = indicatorSpan(b.y(), b.height(), contentSize_.height, contentInset_.top,
                                         contentInset_.bottom, track);
    if (length <= 0) return {};
    return {b.maxX() - indicatorInsets_.right - kIndicatorMargin - kIndicatorThickness, top + start,
            kIndicatorThickness, length};
}

// Same as the vertical bar along x, starting from the left inset and margin.
gfx::Rect ScrollView::horizontalScrollIndicatorFrame() const {
    if (!showsHorizontal_) return {};
    const gfx::Rect b = bounds();
    const double left = b.x() + indicatorInsets_.left + kIndicatorMargin;
    // Leaves the corner to a vertical bar.
    const double track = b.width() - indicatorInsets_.left - indicatorInsets_.right - 3 * kIndicatorMargin -
                         kIndicatorThickness;
    auto [start, length] = indicatorSpan(b.x(), b.width(), contentSize_.width, contentInset_.left,
                                         contentInset_.right, track);
    if (length <= 0) return {};
    return {left + start, b.maxY() - indicatorInsets_.bottom - kIndicatorMargin - kIndicatorThickness, length,
            kIndicatorThickness};
}

// A fixed 0 while the indicators are hidden. While they show, no digest is given, because their
// alpha changes with time.
std::optional<uint64_t> ScrollView::overlayDigest(double mediaTime) const {
    if (scrollIndicatorAlpha(mediaTime) <= 0) return 0;
    return std::nullopt;
}

// Black at 35% scaled by the alpha. The corner radius is half the thickness, which rounds the ends
// fully. Empty frames are skipped.
void ScrollView::drawOverlay(gfx::Canvas& canvas, const gfx::Rect&) {
    const double alpha = scrollIndicatorAlpha(drawingTime());
    if (alpha <= 0) return;
    const gfx::Color color = gfx::Color::black().withAlpha(0.35 * alpha);
    for (const gfx::Rect& r : {verticalScrollIndicatorFrame(), horizontalScrollIndicatorFrame()})
        if (r.width() > 0 && r.height() > 0) canvas.fillRoundedRect(r, kIndicatorThickness / 2, color);
}

}  // namespace ui
