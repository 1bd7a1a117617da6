#pragma once
// Gesture recognisers: tap (taps and touches required), long press, pan (translation,
// velocity), swipe; a delegate (should begin, should receive touch, simultaneous);
// require-failure; touches of a recognised gesture are cancelled in the view.
//
// Rules between recognisers that share touches: when one begins (or recognises), every
// other one still possible fails unless a delegate allows both at once, or the one that
// won cannot prevent it (a tap never prevents a tap that needs more taps). A recogniser
// that requires another to fail waits while that one is still possible.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/Touch.h"

namespace ui {

class View;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr GestureState GestureRecognized = GestureState::Ended;
const char* toString(GestureState s);

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { (void)recognizer; return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
        (void)recognizer; (void)touch; return true;
    }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& recognizer,
                                                                GestureRecognizer& other) {
        (void)recognizer; (void)other; return false;
    }
    // `recognizer` waits for `other` (sharing its touches) to fail.
    virtual bool gestureRecognizerShouldRequireFailureOf(GestureRecognizer& recognizer, GestureRecognizer& other) {
        (void)recognizer; (void)other; return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action);
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Target-action: every action runs on each state change that reports (began, changed,
    // ended/recognised, cancelled).
    uint64_t addTarget(Action action);
    void removeTarget(uint64_t id);
    void removeAllTargets();
    size_t targetCount() const { return targets_.size(); }

    GestureState state() const { return state_; }
    std::shared_ptr<View> view() const;
    View* viewPointer() const { return view_; }
    bool isEnabled() const { return enabled_; }
    // Disabling cancels a gesture in progress.
    void setEnabled(bool enabled);

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& d) { delegate_ = d; }

    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool v) { cancelsTouchesInView_ = v; }
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool v) { delaysTouchesEnded_ = v; }

    // This recogniser recognises only after `other` has failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // Centroid of the current touches (or of the last ones once they ended).
    gfx::Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }
    gfx::Point locationOfTouch(size_t index, const View* view) const;

    virtual bool canPrevent(const GestureRecognizer& other) const { (void)other; return true; }
    virtual bool canBePreventedBy(const GestureRecognizer& other) const { (void)other; return true; }

    // Called by the touch delivery.
    void deliver(TouchPhase phase, const TouchSet& touches, const Event& event);
    // Back to Possible, forgetting touches; subclasses clear their own state.
    virtual void reset();
    // Received touches since the last reset.
    bool isEngaged() const { return engaged_; }
    bool hasSeen(const Touch* t) const;
    bool hasSeenSerial(uint64_t serial) const;

protected:
    virtual void touchesBegan(const TouchSet& touches, const Event& event) { (void)touches; (void)event; }
    virtual void touchesMoved(const TouchSet& touches, const Event& event) { (void)touches; (void)event; }
    virtual void touchesEnded(const TouchSet& touches, const Event& event) { (void)touches; (void)event; }
    virtual void touchesCancelled(const TouchSet& touches, const Event& event) { (void)touches; (void)event; }
    // Moves the state machine (subclasses call it).
    void setState(GestureState s);
    const TouchSet& activeTouches() const { return touches_; }
    // Centroid of the active touches in window coordinates.
    gfx::Point centroid() const;
    // A delayed call that is dropped when the recogniser resets or cancelDelayed() runs.
    void afterDelay(double seconds, std::function<void(GestureRecognizer&)> fn);
    void cancelDelayed() { ++timerGeneration_; }

private:
    friend class View;
    friend struct GestureArena;
    void attach(View* view) { view_ = view; }
    void transitionNow(GestureState s);
    void sendActions();

    View* view_ = nullptr;  // the view owns its recognisers and clears this when it goes
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<std::pair<uint64_t, Action>> targets_;
    uint64_t nextTarget_ = 1;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesEnded_ = true;
    bool engaged_ = false;
    std::optional<GestureState> pending_;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    TouchSet touches_;
    std::vector<uint64_t> seen_;  // serials of the touches received since the reset
    std::vector<std::weak_ptr<View>> hitViews_;
    gfx::Point lastLocation_;
    uint64_t timerGeneration_ = 0;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }
    bool canPrevent(const GestureRecognizer& other) const override;
    void reset() override;
    // Longest pause between the taps of one gesture, and the movement a tap tolerates.
    static constexpr double kMaxTapInterval = 0.35;
    static constexpr double kAllowableMovement = 10;
protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
private:
    int tapsRequired_ = 1, touchesRequired_ = 1;
    int taps_ = 0;
    size_t peakTouches_ = 0;
    gfx::Point start_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double s) { minimumPressDuration_ = s; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double p) { allowableMovement_ = p; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }
    void reset() override;
protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    int touchesRequired_ = 1;
    gfx::Point start_;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // Movement since the touches went down (or since setTranslation), in `view`'s axes.
    gfx::Point translationInView(const View* view) const;
    void setTranslation(gfx::Point translation, const View* view);
    // Points per second, from the last movement.
    gfx::Point velocityInView(const View* view) const;
    // Where the touches went down.
    gfx::Point startLocationInView(const View* view) const;
    size_t minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(size_t n) { minTouches_ = n; }
    size_t maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(size_t n) { maxTouches_ = n; }
    void reset() override;
    // Movement before a pan begins.
    static constexpr double kHysteresis = 10;
protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
private:
    gfx::Point vectorToView(gfx::Point v, const View* view) const;
    size_t minTouches_ = 1, maxTouches_ = SIZE_MAX;
    gfx::Point start_;       // window coordinates
    gfx::Point origin_;      // translation base
    gfx::Point last_;
    double lastTime_ = 0;
    gfx::Point velocity_;
};

enum RectEdge : unsigned { RectEdgeNone = 0, RectEdgeTop = 1, RectEdgeLeft = 2, RectEdgeBottom = 4, RectEdgeRight = 8 };

// A pan that begins only when the touch goes down within kEdgeWidth of one of `edges` of the
// view it is attached to.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    unsigned edges() const { return edges_; }
    void setEdges(unsigned e) { edges_ = e; }
    static constexpr double kEdgeWidth = 20;
protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
private:
    unsigned edges_ = RectEdgeLeft;
};

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }
    void reset() override;
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;
protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
private:
    unsigned direction_ = SwipeRight;
    int touchesRequired_ = 1;
    gfx::Point start_;
    double startTime_ = 0;
};

// Two fingers moving apart or together. scale() is the distance between the fingers over
// their distance when the second one went down; velocity() is its change per second from
// the last movement. It begins once the distance has changed by kHysteresis points and
// ends when a finger lifts.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double scale() const { return scale_; }
    // Rebases the gesture so that the current spread reads `scale`.
    void setScale(double scale);
    double velocity() const { return velocity_; }
    void reset() override;
    static constexpr double kHysteresis = 8;
protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
private:
    double span() const;
    double startSpan_ = 0;  // 0 until two fingers are down
    double baseSpan_ = 0;   // the spread that reads scale 1
    double scale_ = 1;
    double velocity_ = 0;
    double lastTime_ = 0;
};

template <class T>
std::shared_ptr<T> makeGesture(std::function<void(T&)> action) {
    auto g = std::make_shared<T>();
    g->addTarget([action](GestureRecognizer& r) { action(static_cast<T&>(r)); });
    return g;
}

}  // namespace ui
