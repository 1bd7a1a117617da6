#pragma once
// Custom transitions: an animator supplied by a navigation delegate animates a push or a
// pop inside a container view through a transition context; a percent-driven interactive
// transition shows the animator's animations at a fraction (a pan's progress) and then
// finishes or cancels them.
#include <functional>
#include <memory>

#include "graphics/Geometry.h"
#include "ui/Animation.h"

namespace ui {

class View;
class ViewController;
class TransitionContext;

class AnimatedTransitioning {
public:
    virtual ~AnimatedTransitioning() = default;
    virtual double transitionDuration(TransitionContext* context) = 0;
    virtual void animateTransition(TransitionContext& context) = 0;
    virtual void animationEnded(bool transitionCompleted) { (void)transitionCompleted; }
};

class InteractiveTransitioning {
public:
    virtual ~InteractiveTransitioning() = default;
    virtual void startInteractiveTransition(TransitionContext& context) = 0;
};

enum class TransitionKey { From, To };

class TransitionContext : public std::enable_shared_from_this<TransitionContext> {
public:
    TransitionContext(std::shared_ptr<View> container, std::shared_ptr<ViewController> from,
                      std::shared_ptr<ViewController> to, bool animated, gfx::Rect finalFrame,
                      std::function<void(bool completed)> onComplete);

    std::shared_ptr<View> containerView() const { return container_; }
    std::shared_ptr<ViewController> viewControllerForKey(TransitionKey key) const;
    std::shared_ptr<View> viewForKey(TransitionKey key) const;
    gfx::Rect initialFrameFor(const ViewController* vc) const;
    gfx::Rect finalFrameFor(const ViewController* vc) const;
    bool isAnimated() const { return animated_; }
    bool isInteractive() const { return interactive_; }
    bool transitionWasCancelled() const { return cancelled_; }

    // The animator reports the end; `didComplete` false keeps the old state.
    void completeTransition(bool didComplete);
    bool isCompleted() const { return completed_; }

    // Interactive reports (from the interaction controller).
    void updateInteractiveTransition(double percent) { percent_ = percent; }
    void finishInteractiveTransition() { cancelled_ = false; }
    void cancelInteractiveTransition() { cancelled_ = true; }
    double percentComplete() const { return percent_; }

    std::shared_ptr<AnimatedTransitioning> animator() const { return animator_; }
    void setAnimator(std::shared_ptr<AnimatedTransitioning> a) { animator_ = std::move(a); }
    void setInteractive(bool v) { interactive_ = v; }

private:
    std::shared_ptr<View> container_;
    std::weak_ptr<ViewController> from_, to_;
    bool animated_;
    gfx::Rect finalFrame_;
    std::function<void(bool)> onComplete_;
    std::shared_ptr<AnimatedTransitioning> animator_;
    bool interactive_ = false;
    bool cancelled_ = false;
    bool completed_ = false;
    double percent_ = 0;
};

// Drives the animator's animations by a fraction: update(p) as the finger moves, then
// finish() or cancel(). The animator's completions run after finish or cancel; they read
// transitionWasCancelled() and report completeTransition(!cancelled).
class PercentDrivenInteractiveTransition : public InteractiveTransitioning {
public:
    // A transition still held when this goes is cancelled, so its controller is not stuck.
    ~PercentDrivenInteractiveTransition() override;
    void startInteractiveTransition(TransitionContext& context) override;
    void updateInteractiveTransition(double percent);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();
    double percentComplete() const { return percent_; }
    double duration() const;
    bool isRunning() const { return context_ != nullptr; }
private:
    std::shared_ptr<TransitionContext> context_;
    AnimationCapture capture_;
    double percent_ = 0;
    // Reports that arrive before the transition starts are applied when it starts.
    enum class Pending { None, Finish, Cancel } pending_ = Pending::None;
};

}  // namespace ui
