#pragma once
// What a page's own push/pop animation is: the platform's animator with a duration and
// the two controllers it moves between (held weakly). The fade, the slide from the bottom
// and the media browser's zoom adopt it.
#include <memory>

#include "ui/Transition.h"
#include "ui/ViewController.h"

class DVAnimatedTransitoning : public ui::AnimatedTransitioning {
public:
    DVAnimatedTransitoning(const std::shared_ptr<ui::ViewController>& from,
                           const std::shared_ptr<ui::ViewController>& to)
        : from_(from), to_(to) {}
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    std::shared_ptr<ui::ViewController> fromViewController() const { return from_.lock(); }
    std::shared_ptr<ui::ViewController> toViewController() const { return to_.lock(); }
    // The duration, whatever the context.
    double transitionDuration(ui::TransitionContext* context) override {
        (void)context;
        return duration_;
    }

    static constexpr double kDefaultDuration = 0.25;

private:
    std::weak_ptr<ui::ViewController> from_, to_;
    double duration_ = kDefaultDuration;
};
