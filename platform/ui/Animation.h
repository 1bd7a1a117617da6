#pragma once
// Animations. Block animations set their final state at once (the model), keep what the
// screen shows in between as property animations on the views (so a snapshot at a given
// time shows the state at that time) and run their completion on the main run loop after
// the duration; a newer animation of the same property of the same view replaces the
// older one, whose completion then gets finished = false. Property animations (basic,
// keyframe, rotation) are evaluated at a time in the view's local time.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/AnimValue.h"

namespace ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };
enum class FillMode { Removed, Forwards, Backwards, Both };

// Timing curve value at progress t (0..1).
double applyCurve(AnimationCurve curve, double t);

// Seconds on the animation clock (the monotonic clock, virtual in tests).
double mediaTime();

// The time drawing shows: a snapshot's time while it renders, else the animation clock.
double drawingTime();
class DrawingTimeScope {
public:
    explicit DrawingTimeScope(double t);
    ~DrawingTimeScope();
    DrawingTimeScope(const DrawingTimeScope&) = delete;
    DrawingTimeScope& operator=(const DrawingTimeScope&) = delete;
private:
    double prev_;
    bool hadPrev_;
};

inline constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

class PropertyAnimation {
public:
    // From one value to another.
    static std::shared_ptr<PropertyAnimation> basic(std::string keyPath, AnimValue from, AnimValue to,
                                                    double duration);
    // Several values at key times (0..1, evenly spaced when empty).
    static std::shared_ptr<PropertyAnimation> keyframes(std::string keyPath, std::vector<AnimValue> values,
                                                        std::vector<double> keyTimes, double duration);
    // A full turn about the z axis every `secondsPerTurn`, forever.
    static std::shared_ptr<PropertyAnimation> rotation(double secondsPerTurn);

    std::string keyPath;
    std::vector<AnimValue> values;
    std::vector<double> keyTimes;
    double duration = 0.25;
    // In the view's local time; 0 means the moment it is added.
    double beginTime = 0;
    // 0 plays once; kRepeatForever never ends.
    double repeatCount = 0;
    bool autoreverses = false;
    AnimationCurve curve = AnimationCurve::Linear;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    // Called once when the animation ends (true) or is removed or replaced (false).
    std::function<void(bool finished)> onStop;

    // Time from begin to end; infinite for endless animations.
    double activeDuration() const;
    // The value in effect at the view's local time, or nullopt when the animation has no
    // effect then (not begun without backwards fill, or over without forwards fill).
    std::optional<AnimValue> valueAt(double localTime) const;
    // Value at progress f (0..1) of one cycle, after the curve.
    AnimValue valueAtProgress(double f) const;
    // Seconds of the view's local time from `localTime` until the value in effect next
    // changes: 0 while it changes continuously, the rest of a stretch between two equal key
    // values (a blink's hold), infinity once it has ended. A host sleeps that long.
    double secondsUntilChange(double localTime) const;

    // Interactive transitions show captured animations at a fraction instead of a time.
    std::optional<double> scrub;

private:
    friend class View;
    friend struct AnimationSystem;
    bool stopped_ = false;
    bool captured_ = false;
    std::shared_ptr<bool> groupFinished_;
    uint64_t serial_ = 0;
    void stop(bool finished);
};

struct AnimationOptions {
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool allowUserInteraction = false;
};

// Block animations.
void animate(double duration, const std::function<void()>& animations,
             std::function<void(bool finished)> completion = nullptr);
void animate(double duration, const AnimationOptions& options, const std::function<void()>& animations,
             std::function<void(bool finished)> completion = nullptr);
// Spring parameters shape only the curve here (an ease-out).
void animateSpring(double duration, double delay, double damping, double initialVelocity,
                   const std::function<void()>& animations,
                   std::function<void(bool finished)> completion = nullptr);
// Keyframes: inside `animations`, call addKeyframe(relativeStart, relativeDuration, block).
void animateKeyframes(double duration, double delay, const std::function<void()>& animations,
                      std::function<void(bool finished)> completion = nullptr);
void addKeyframe(double relativeStart, double relativeDuration, const std::function<void()>& block);
// Changes inside `block` are not animated, also within an animation block.
void performWithoutAnimation(const std::function<void()>& block);
void setAnimationsEnabled(bool enabled);
bool areAnimationsEnabled();
// Changes the view's content inside `animations` with a cross-fade of `duration`.
void transitionWithView(const std::shared_ptr<View>& view, double duration,
                        const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = nullptr);

// Collects the block animations started while it is installed, shows them at a fraction
// and releases them on finish or cancel: the base of percent-driven transitions.
class AnimationCapture {
public:
    AnimationCapture();
    ~AnimationCapture();
    AnimationCapture(const AnimationCapture&) = delete;
    AnimationCapture& operator=(const AnimationCapture&) = delete;
    // Installs this capture for the block animations started inside `block`.
    void capture(const std::function<void()>& block);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // Ends the captured animations: their views keep their model values; completions run
    // on the main queue with finished = true.
    void release();
    bool isEmpty() const;
    struct Impl;  // internal
private:
    std::shared_ptr<Impl> impl_;
    double fraction_ = 0;
};

}  // namespace ui
