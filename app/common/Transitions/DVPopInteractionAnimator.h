#pragma once
// The back swipe: it starts within 20 points of the left edge moving right, its progress is
// the horizontal distance over the page's width, and starting it pops the page. Finishing and
// cancelling follow DVSwipeInteractionAnimator.
#include "DVSwipeInteractionAnimator.h"

class DVPopInteractionAnimator : public DVSwipeInteractionAnimator {
public:
    static std::shared_ptr<DVPopInteractionAnimator> interactionControllerWithViewController(
        const std::shared_ptr<ui::ViewController>& vc);
    explicit DVPopInteractionAnimator(const std::shared_ptr<ui::ViewController>& vc)
        : DVSwipeInteractionAnimator(vc) {}
    // The band at the left edge where a back swipe may start.
    double horizontalOffset() const { return horizontalOffset_; }
    void setHorizontalOffset(double o) { horizontalOffset_ = o; }
    static constexpr double kDefaultHorizontalOffset = 20.0;

private:
    void configure();
    double horizontalOffset_ = kDefaultHorizontalOffset;
};
