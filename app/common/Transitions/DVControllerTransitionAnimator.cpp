/*
 * Builds a new animator on each call from a type number. An odd type sets the direction flag to
 * entering and an even type sets it to leaving.
 */
#include "DVControllerTransitionAnimator.h"

std::shared_ptr<DVAnimatedTransitoning>
DVControllerTransitionAnimator::animatorWithTransitionOperationFromViewControllerToViewController(
    int64_t type, const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::ViewController>& to) {
    switch (type) {
    case 1: return std::make_shared<DVFadeTransitionAnimator>(from, to, true);
    case 2: return std::make_shared<DVFadeTransitionAnimator>(from, to, false);
    case 3: return std::make_shared<DVSlideFromBottomTransitionAnimator>(from, to, true);
    case 4: return std::make_shared<DVSlideFromBottomTransitionAnimator>(from, to, false);
    // Zero, a negative number or anything above 4 returns null, so no custom animator is made.
    default: return nullptr;
    }
}
