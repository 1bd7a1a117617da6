/*
 * Base for a page that supplies its own push or pop animator. A subclass overrides the single
 * hook, which receives the operation number and both pages; by default the hook returns null for
 * every input.
 */
#pragma once
#include <cstdint>
#include <memory>

#include "DVAnimatedTransitoning.h"
#include "ui/ViewController.h"

// The navigation side of a page's transitions.
class DVNavigationController {
public:
    // The virtual destructor lets a subclass be deleted through a pointer to this base.
    virtual ~DVNavigationController() = default;
    virtual std::shared_ptr<DVAnimatedTransitoning> animationTransitionOperationFromViewControllerToViewController(
        int64_t operation, const std::shared_ptr<ui::ViewController>& from,
        const std::shared_ptr<ui::ViewController>& to) {
        (void)operation; (void)from; (void)to;
        return nullptr;
    }
};
