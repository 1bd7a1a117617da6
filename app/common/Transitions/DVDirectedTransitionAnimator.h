#pragma once
#include <memory>
#include <optional>

#include "DVAnimatedTransitoning.h"
#include "ui/Animation.h"

// An animator with an entering (push) and a leaving (pop) direction.
class DVDirectedTransitionAnimator : public DVAnimatedTransitoning {
public:
    DVDirectedTransitionAnimator(const std::shared_ptr<ui::ViewController>& from,
                                 const std::shared_ptr<ui::ViewController>& to, bool isEnterIn)
        : DVAnimatedTransitoning(from, to), isEnterIn_(isEnterIn) {}
    bool isEnterIn() const { return isEnterIn_; }
    void setIsEnterIn(bool e) { isEnterIn_ = e; }
    // The entering animation when isEnterIn, else the leaving one.
    void animateTransition(ui::TransitionContext& context) override {
        if (isEnterIn_) animateEnter(context);
        else animateLeave(context);
    }

protected:
    // The two pages and the container of a transition.
    struct Parties {
        std::shared_ptr<ui::ViewController> from, to;
        std::shared_ptr<ui::View> container;
        std::shared_ptr<ui::View> fromView() const { return from->view(); }
        std::shared_ptr<ui::View> toView() const { return to->view(); }
    };
    // The parties; when one of them is gone the transition ends at once (completed with
    // `completeWith`), as the animation would have ended it.
    static std::optional<Parties> partiesOf(ui::TransitionContext& context, bool completeWith);
    static ui::AnimationOptions curve(ui::AnimationCurve c);

    virtual void animateEnter(ui::TransitionContext& context) = 0;
    virtual void animateLeave(ui::TransitionContext& context) = 0;

private:
    bool isEnterIn_;
};
