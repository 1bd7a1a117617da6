#pragma once
// The retained view tree: geometry in points, subview order, appearance (colour, alpha,
// corners, border, masks, transform), layout hooks, coordinate conversion, hit testing,
// gesture recognisers and layer-style property animations.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "ui/AnimValue.h"
#include "ui/Responder.h"
#include "ui/Transform.h"

namespace ui {

class Window;
class ViewController;
class GestureRecognizer;
class PropertyAnimation;
class Constraint;

// Corners that a corner radius rounds (any combination of the bits).
using gfx::Corner;
using gfx::CornerTopLeft;
using gfx::CornerTopRight;
using gfx::CornerBottomLeft;
using gfx::CornerBottomRight;
using gfx::CornerAll;

enum class ContentMode {
    ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center,
    Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,
};

// Where `content` of size `size` lands inside `box` for a content mode.
gfx::Rect rectForContentMode(ContentMode mode, gfx::Size size, const gfx::Rect& box);

// "No intrinsic size" on an axis.
inline constexpr double kNoIntrinsicMetric = -1;

class View : public Responder {
public:
    explicit View(gfx::Rect frame = {});
    ~View() override;

    template <class T = View, class... A>
    static std::shared_ptr<T> make(A&&... args) { return std::make_shared<T>(std::forward<A>(args)...); }

    // --- Geometry. The frame is derived from centre, bounds and transform.
    gfx::Rect frame() const;
    virtual void setFrame(const gfx::Rect& frame);
    gfx::Rect bounds() const { return bounds_; }
    virtual void setBounds(const gfx::Rect& bounds);
    gfx::Point center() const { return center_; }
    void setCenter(gfx::Point center);
    const Transform& transform() const { return transform_; }
    void setTransform(const Transform& t);

    // --- Hierarchy.
    // Null during the superview's construction (it is not yet owned by a shared_ptr).
    std::shared_ptr<View> superview() const;
    View* superviewPointer() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAt(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t i, size_t j);
    void removeFromSuperview();
    // True for the view itself and every view below it.
    bool isDescendantOf(const View* view) const;
    // Depth-first, the view itself first; null when no view has the tag.
    std::shared_ptr<View> viewWithTag(int64_t tag);
    // The window at the root of the tree, or null.
    std::shared_ptr<Window> window() const;
    Window* windowPointer() const;

    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }

    // --- Appearance.
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    std::optional<gfx::Color> backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::optional<gfx::Color> color);
    std::optional<gfx::Color> tintColor() const;  // inherited from the superview when unset
    void setTintColor(std::optional<gfx::Color> color) { tintColor_ = color; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; noteDrawingChange(); }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; noteDrawingChange(); }
    unsigned maskedCorners() const { return maskedCorners_; }
    void setMaskedCorners(unsigned corners) { maskedCorners_ = corners; noteDrawingChange(); }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; noteDrawingChange(); }
    gfx::Color borderColor() const { return borderColor_; }
    void setBorderColor(gfx::Color color) { borderColor_ = color; noteDrawingChange(); }
    // Drawing of this view is masked by the alpha of `mask` drawn in this view's
    // coordinates (a shape view makes a shape mask). A change in the mask's subtree is a
    // change of this view's look.
    const std::shared_ptr<View>& maskView() const { return mask_; }
    void setMaskView(std::shared_ptr<View> mask);
    struct Shadow {
        gfx::Color color = gfx::Color::black();
        double opacity = 0;
        gfx::Size offset{0, -3};
        double radius = 3;
    };
    const Shadow& shadow() const { return shadow_; }
    void setShadow(const Shadow& s) { shadow_ = s; noteDrawingChange(); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; setNeedsDisplay(); }
    bool isOpaque() const { return opaque_; }
    // Kept only: drawing never relies on it (an opaque view is drawn like any other; said
    // once in the log).
    void setOpaque(bool opaque);

    // --- Interaction.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    virtual void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    // Off (the default): the view's own touch calls hear only the first of the touches on it
    // at a time; gesture recognisers still see every touch.
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    // Kept only: touches are not made exclusive (said once in the log).
    void setExclusiveTouch(bool exclusive);
    // A window's subview that lies over the keyboard (an alert with its dimming): the window
    // draws the keyboard beneath it instead of over everything.
    bool coversKeyboard() const { return coversKeyboard_; }
    void setCoversKeyboard(bool covers) { coversKeyboard_ = covers; }

    // Deepest visible, interactive view under `point` (in this view's coordinates).
    virtual std::shared_ptr<View> hitTest(gfx::Point point, const Event* event);
    virtual bool pointInside(gfx::Point point, const Event* event) const;

    virtual void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    virtual void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Asked before a recogniser of this view or of an ancestor begins for a touch that
    // hit this view; controls refuse single taps of their ancestors.
    virtual bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) {
        (void)recognizer; return true;
    }

    std::shared_ptr<Responder> nextResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    // Resigns the first responder in this view's subtree.
    bool endEditing(bool force);

    // --- Layout.
    // Default: applies the layout helper's constraints to the subviews.
    virtual void layoutSubviews();
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view (if marked) and then its subviews, top-down.
    void layoutIfNeeded();
    // Default: the current size.
    virtual gfx::Size sizeThatFits(gfx::Size size) const;
    void sizeToFit();
    // Default: no intrinsic size (kNoIntrinsicMetric on both axes).
    virtual gfx::Size intrinsicContentSize() const;
    // The natural size when the width is fixed at `width` (wrapping text); default intrinsic.
    virtual gfx::Size intrinsicContentSizeForWidth(double width) const;
    void invalidateIntrinsicContentSize();
    // Safe area insets of the window this view lies in, clipped to the view.
    gfx::EdgeInsets safeAreaInsets() const;

    // Constraints whose first item is this view (layout helper).
    const std::vector<std::shared_ptr<Constraint>>& constraints() const { return constraints_; }
    bool hasActiveConstraints() const;

    // --- Drawing.
    // Marks what drawContent draws as changed: a kept picture of it is drawn again.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // Moves on (unique across all views) with every setNeedsDisplay: a kept picture of the
    // content made at one serial shows the content while the serial stays the same.
    uint64_t displaySerial() const { return displaySerial_; }
    // Whether drawContent depends only on state whose every change calls setNeedsDisplay
    // (and on the bounds), so that a picture of it may be kept between frames. Default:
    // no, since a subclass that draws may not say when it changes.
    virtual bool keepsDrawnContent() const { return false; }
    // Changes reported up the tree, for a compositor that looks again only at what changed.
    // A change of the view's place, look (but its content), animations or subviews' order
    // stamps it with the current drawing epoch, and every change in its subtree (content
    // included) stamps the subtree; each setter a compositor reads calls noteDrawingChange.
    // A compositor moves the epoch on when it takes a frame: what carries a later stamp
    // than its last frame's epoch changed since.
    uint64_t lookStamp() const { return lookStamp_; }
    uint64_t subtreeStamp() const { return subtreeStamp_; }
    void noteDrawingChange();
    // The epoch now, moving it on (a compositor, main thread).
    static uint64_t advanceDrawingEpoch();
    // Where drawContent paints, in bounds coordinates, for a view that keeps its content
    // (asked when the picture is made again). Default: the bounds.
    virtual gfx::Rect drawnContentRect() const { return bounds(); }
    // The view's own content over its background, in its bounds coordinates (the Canvas
    // is already transformed and clipped). Subclasses draw here.
    virtual void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect);
    // True once this view's class was seen to draw no content of its own (its drawContent is
    // View's, which draws nothing): a compositor that redraws only what changed need not
    // redraw it for its content's sake.
    bool drawsNoContent() const;
    // Drawn over the subviews, in the same coordinates (a scroll view's indicators).
    virtual void drawOverlay(gfx::Canvas& canvas, const gfx::Rect& rect) { (void)canvas; (void)rect; }
    // A digest of everything drawOverlay draws at `mediaTime`, for a compositor that
    // redraws only what changed: equal digests, equal overlays; nullopt when it cannot be
    // told (the overlay is then taken as changed in every frame). A class that overrides
    // drawOverlay overrides this too. Default: 0 (View's overlay draws nothing).
    virtual std::optional<uint64_t> overlayDigest(double mediaTime) const { (void)mediaTime; return 0; }
    // A view that shows a picture of this view as it looks now.
    std::shared_ptr<View> snapshotView();

    // --- Coordinate conversion. A null view means window coordinates.
    gfx::Point convertPointTo(gfx::Point p, const View* to) const;
    gfx::Point convertPointFrom(gfx::Point p, const View* from) const;
    gfx::Rect convertRectTo(const gfx::Rect& r, const View* to) const;
    gfx::Rect convertRectFrom(const gfx::Rect& r, const View* from) const;
    // Screen coordinates (through the window's frame).
    gfx::Point convertPointToScreen(gfx::Point p) const;
    gfx::Point convertPointFromScreen(gfx::Point p) const;

    // --- Animations (layer level). Keys are unique per view; adding under a key in use
    // stops the earlier animation (not finished).
    void addAnimation(const std::shared_ptr<PropertyAnimation>& animation, const std::string& key);
    std::shared_ptr<PropertyAnimation> animationForKey(const std::string& key) const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    // Whether any animation is attached (presentation values then differ from the model's).
    bool hasAnimations() const { return !animations_.empty(); }
    // Layer timing: local time = (parent local time - beginTime) * speed + timeOffset.
    double speed() const { return speed_; }
    void setSpeed(double s) { speed_ = s; noteDrawingChange(); }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t) { timeOffset_ = t; noteDrawingChange(); }
    double layerBeginTime() const { return layerBeginTime_; }
    void setLayerBeginTime(double t) { layerBeginTime_ = t; noteDrawingChange(); }
    double localTime(double mediaTime) const;
    double localTimeNow() const;

    // Model value of an animatable key path ("position", "opacity", "transform.rotation.z",
    // "bounds", "backgroundColor"...); subclasses add their own keys.
    virtual std::optional<AnimValue> modelValue(const std::string& keyPath) const;
    // The value shown at `mediaTime` with every running animation applied.
    std::optional<AnimValue> presentationValue(const std::string& keyPath, double mediaTime) const;

    // The controller whose root view this is.
    std::shared_ptr<ViewController> viewController() const;

protected:
    // Called by setters so the surrounding block animation (if any) can animate the change.
    void willChangeAnimatable(const char* keyPath);

private:
    friend class ViewController;
    friend class Window;
    friend class Constraint;
    friend struct LayoutEngine;
    void attachSubview(const std::shared_ptr<View>& view, size_t index);
    void detachFromSuperview(bool notify);
    void moveToWindow(Window* oldWindow, Window* newWindow);
    void scheduleLayoutPass();
    // Parent-to-local mapping for points (includes bounds origin and transform).
    gfx::Point toSuperview(gfx::Point p) const;
    gfx::Point fromSuperview(gfx::Point p) const;

    gfx::Point center_;
    gfx::Rect bounds_;
    Transform transform_;
    // Plain pointers, cleared by the owner when it goes, so that views can build their
    // subviews in their constructors.
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    ViewController* viewController_ = nullptr;
    int64_t tag_ = 0;
    bool hidden_ = false;
    double alpha_ = 1;
    std::optional<gfx::Color> backgroundColor_;
    std::optional<gfx::Color> tintColor_;
    bool clipsToBounds_ = false;
    double cornerRadius_ = 0;
    unsigned maskedCorners_ = CornerAll;
    double borderWidth_ = 0;
    gfx::Color borderColor_ = gfx::Color::black();
    std::shared_ptr<View> mask_;
    View* maskedView_ = nullptr;  // the view this one masks, if any
    Shadow shadow_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool opaque_ = false;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    bool coversKeyboard_ = false;
    bool needsLayout_ = true;
    bool subtreeNeedsLayout_ = true;  // a view below needs layout
    void markSubtreeNeedsLayout();
    bool needsDisplay_ = true;
    uint64_t displaySerial_ = 0;
    uint64_t lookStamp_ = 0, subtreeStamp_ = 0;
    void noteSubtreeChange();
    bool inLayout_ = false;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::vector<std::shared_ptr<Constraint>> constraints_;
    struct AnimationEntry {
        std::string key;
        std::shared_ptr<PropertyAnimation> animation;
    };
    std::vector<AnimationEntry> animations_;
    double speed_ = 1, timeOffset_ = 0, layerBeginTime_ = 0;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace ui
