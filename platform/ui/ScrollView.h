#pragma once
// Scroll views: content of some size seen through the bounds, whose origin is the content
// offset; content and indicator insets; scroll, bounce and paging flags; and a pan
// recogniser that drags the content and lets it glide after a flick. The delegate hears a
// drag in the platform's order:
//
//   willBeginDragging, didScroll..., willEndDragging(velocity, target),
//   didEndDragging(decelerate), [willBeginDecelerating, didScroll..., didEndDecelerating]
//
// A release past an edge always decelerates (the bounce back). Animated offset changes
// report didScroll... and then didEndScrollingAnimation.
//
// Zooming: the delegate names the view that zooms (viewForZoomingInScrollView); the zoom
// scale is that view's scale transform, its frame keeps its origin, and the content size
// follows its zoomed frame. A zoom change reports didZoom (and didScroll when the offset
// moved); an animated one, a pinch or zoomToRect reports didZoom at every step and then
// didEndZooming with the final scale; a pinch also reports willBeginZooming first. Motion runs on a frame timer of
// 1/60 s on the main queue, so tests move it with the virtual clock.
//
// `isDragging` stays true while the content glides after a drag, as on the phone; it turns
// false when the glide ends (or at once after a release without one).
//
// Scroll indicators: a thin dark bar along the right (and bottom) edge for each axis the
// content overflows, as long as the visible part is of the whole, drawn while the content
// moves by itself or under the finger (not for an offset set without animation), then held
// kIndicatorHold seconds after the last move and faded out over kIndicatorFade.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/GestureRecognizer.h"
#include "ui/View.h"

namespace fnd {
class Timer;
}

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
    // `velocity` is the content offset's speed at release in points per second; the
    // delegate may move `targetContentOffset`, where the glide will stop.
    virtual void scrollViewWillEndDragging(ScrollView& scrollView, gfx::Point velocity,
                                           gfx::Point& targetContentOffset) {
        (void)scrollView; (void)velocity; (void)targetContentOffset;
    }
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {
        (void)scrollView; (void)willDecelerate;
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { (void)scrollView; return true; }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) { (void)scrollView; }
    // Zooming. No view (the default) means no zooming.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& scrollView) { (void)scrollView; return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView& scrollView, View* view) { (void)scrollView; (void)view; }
    virtual void scrollViewDidZoom(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {
        (void)scrollView; (void)view; (void)scale;
    }
};

// The scroll view's own pan: it fails when the first movement runs along an axis the
// scroll view cannot scroll, so that a scroll view around it can take the drag.
class ScrollPanGestureRecognizer : public PanGestureRecognizer {
public:
    explicit ScrollPanGestureRecognizer(ScrollView* owner) : owner_(owner) {}
protected:
    void touchesMoved(const TouchSet& touches, const Event& event) override;
private:
    friend class ScrollView;
    ScrollView* owner_;  // cleared by the scroll view when it goes
};

class ScrollView : public View {
public:
    // How much speed a glide keeps per millisecond.
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;
    // How far content follows the finger past an edge (per point of finger movement).
    static constexpr double kRubberBandFactor = 0.5;
    static constexpr double kAnimatedScrollDuration = 0.3;
    static constexpr double kBounceBackDuration = 0.35;
    // A release faster than this (points per second) turns a paging scroll view one page on.
    static constexpr double kPagingFlickVelocity = 300;
    static constexpr double kIndicatorHold = 0.5;
    static constexpr double kIndicatorFade = 0.3;
    static constexpr double kIndicatorThickness = 2.5;
    static constexpr double kIndicatorMinimumLength = 36;

    explicit ScrollView(gfx::Rect frame = {});
    ~ScrollView() override;

    // Held weakly.
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly. Virtual, so that a table, collection or text view given its delegate
    // through a ScrollView& still hears its own calls (the delegate types share this base
    // virtually, and one object may serve several views).
    virtual void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) { delegate_ = delegate; }

    gfx::Size contentSize() const { return contentSize_; }
    virtual void setContentSize(gfx::Size size);
    gfx::Point contentOffset() const { return bounds().origin; }
    // Not animated: reports one didScroll when the offset changes and stops any glide or
    // animated scroll. Animated: glides there in kAnimatedScrollDuration.
    void setContentOffset(gfx::Point offset, bool animated = false);
    gfx::EdgeInsets contentInset() const { return contentInset_; }
    virtual void setContentInset(gfx::EdgeInsets insets);
    // The insets the offset limits use; nothing adds to the content inset here.
    gfx::EdgeInsets adjustedContentInset() const { return contentInset_; }
    gfx::EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(gfx::EdgeInsets insets) { indicatorInsets_ = insets; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool s) { showsVertical_ = s; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsHorizontal_ = s; }

    bool isScrollEnabled() const { return scrollEnabled_; }
    // Turning scrolling off ends a drag in progress.
    void setScrollEnabled(bool enabled);
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool p) { pagingEnabled_ = p; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double r) { decelerationRate_ = r; }

    // A finger is on the content (from touch down until release).
    bool isTracking() const { return tracking_; }
    // The user dragged the content; see the note at the top of this header.
    bool isDragging() const { return dragging_; }
    // The content glides after a release.
    bool isDecelerating() const { return decelerating_; }
    // An animated offset change is under way.
    bool isScrollAnimating() const { return motion_ == Motion::Animating; }

    const std::shared_ptr<ScrollPanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // Offsets the content can rest at (the bounce limits).
    gfx::Point minimumContentOffset() const;
    gfx::Point maximumContentOffset() const;
    gfx::Point clampedOffset(gfx::Point offset) const;
    // Whether a drag moves the content along an axis.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    // The least scroll that shows `rect` (content coordinates) inside the inset bounds.
    void scrollRectToVisible(gfx::Rect rect, bool animated);
    // Scrolls every scroll view that holds `view` so that `rect` (in `view`'s coordinates)
    // shows, innermost first: the caret being typed at stays in sight when its field sits
    // in a list that the keyboard has shortened.
    static void revealInEnclosingScrollViews(const View& view, gfx::Rect rect);
    // What a tap on the status bar does: asks the delegate, then glides to the top.
    bool scrollToTop();
    // Stops a glide or an animated scroll where it is, without their end calls.
    void stopScrolling();
    // Shows the indicators now, to fade as after a scroll.
    void flashScrollIndicators();
    // How much the indicators show at `mediaTime` (0 hidden .. 1), and their frames in the
    // view's bounds coordinates (empty when that axis shows none).
    double scrollIndicatorAlpha(double mediaTime) const;
    gfx::Rect verticalScrollIndicatorFrame() const;
    gfx::Rect horizontalScrollIndicatorFrame() const;
    // True while the indicators change with time (held or fading), for a host that redraws
    // only when something moves.
    bool scrollIndicatorsChangeAt(double mediaTime) const;

    // --- Zooming (see the note at the top).
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double scale) { minimumZoomScale_ = scale; updatePinch(); }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double scale) { maximumZoomScale_ = scale; updatePinch(); }
    // The two-finger zoom; there while the limits differ (the platform's pinch recogniser).
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }
    // 1 while no view zooms.
    double zoomScale() const;
    // Clamped to the limits. Not animated, the point at the centre of the bounds stays
    // there (as far as the content allows); animated, it glides in kAnimatedZoomDuration.
    void setZoomScale(double scale, bool animated = false);
    // Zooms so that `rect` (in the zooming view's own units) fills the bounds as far as
    // the limits allow, centred on the rectangle's centre.
    void zoomToRect(gfx::Rect rect, bool animated);
    // A pinch or a zoom animation is under way.
    bool isZooming() const { return zooming_; }
    static constexpr double kAnimatedZoomDuration = 0.3;

    // Observers of changes, with the old and the new value (as key-value observation of
    // "contentSize" and "contentOffset" reports them). The id removes them.
    uint64_t addContentSizeObserver(std::function<void(gfx::Size oldSize, gfx::Size newSize)> observer);
    uint64_t addContentOffsetObserver(std::function<void(gfx::Point oldOffset, gfx::Point newOffset)> observer);
    void removeObserver(uint64_t id);

    void setBounds(const gfx::Rect& bounds) override;
    void setFrame(const gfx::Rect& frame) override;
    void drawOverlay(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // Nothing while the indicators are faded out; while they show, they move with time.
    std::optional<uint64_t> overlayDigest(double mediaTime) const override;

protected:
    // Subclasses keep their content in step here; both run before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    virtual void boundsSizeDidChange() {}
    // The content offset a drag that ends with `velocity` comes to rest at.
    virtual gfx::Point restingOffsetForRelease(gfx::Point velocity) const;

private:
    friend class ScrollPanGestureRecognizer;
    enum class Motion { None, Decelerating, Animating };
    void handlePan(PanGestureRecognizer& pan);
    void beginDrag();
    void dragTo(gfx::Point translation);
    void endDrag(gfx::Point velocity);
    void startMotion(Motion kind, gfx::Point target, double duration);
    void motionTick();
    void finishMotion();
    void offsetChanged(gfx::Point oldOffset);
    void sizeChanged(gfx::Size oldSize);
    std::shared_ptr<View> zoomingView();
    // Sets the zoom view's scale and the content size; the offset goes to `offset`, clamped.
    void applyZoom(double scale, gfx::Point offset);
    gfx::Point offsetKeepingCentre(double fromScale, double toScale) const;
    void startZoomAnimation(double toScale, gfx::Point toOffset);
    void zoomTick();
    void finishZoom();
    void updatePinch();
    void handlePinch(PinchGestureRecognizer& pinch);

    std::weak_ptr<ScrollViewDelegate> delegate_;
    gfx::Size contentSize_;
    gfx::EdgeInsets contentInset_, indicatorInsets_;
    bool showsVertical_ = true, showsHorizontal_ = true;
    bool scrollEnabled_ = true, bounces_ = true;
    bool alwaysBounceVertical_ = false, alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false, scrollsToTop_ = true;
    double decelerationRate_ = kDecelerationRateNormal;
    bool tracking_ = false, dragging_ = false, decelerating_ = false;
    std::shared_ptr<ScrollPanGestureRecognizer> pan_;
    gfx::Point dragStartOffset_;

    Motion motion_ = Motion::None;
    gfx::Point motionFrom_, motionTo_;
    double motionStart_ = 0, motionDuration_ = 0;
    std::shared_ptr<fnd::Timer> motionTimer_;
    bool settingOffset_ = false;
    bool scrolledToTop_ = false;
    // Media time of the last move that shows the indicators; -infinity: never.
    double indicatorsShownAt_ = -std::numeric_limits<double>::infinity();

    double minimumZoomScale_ = 1, maximumZoomScale_ = 1, zoomScale_ = 1;
    bool zooming_ = false;
    double zoomFrom_ = 1, zoomTo_ = 1, zoomStart_ = 0;
    gfx::Point zoomOffsetFrom_, zoomOffsetTo_;
    std::shared_ptr<fnd::Timer> zoomTimer_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    double pinchStartScale_ = 1;
    gfx::Point pinchAnchor_;  // the zooming view's own point under the fingers

    struct Observer {
        uint64_t id;
        std::function<void(gfx::Size, gfx::Size)> size;
        std::function<void(gfx::Point, gfx::Point)> offset;
    };
    std::vector<Observer> observers_;
    uint64_t nextObserverId_ = 1;
};

using ScrollViewPtr = std::shared_ptr<ScrollView>;

}  // namespace ui
