/*
 * Base for a presented page that wants its own animation. A subclass overrides the single hook,
 * which receives the operation and both pages; by default the hook ignores them and returns no
 * animator.
 */
#pragma once
#include <cstdint>
#include <memory>

#include "DVAnimatedTransitoning.h"
#include "ui/ViewController.h"

// The modal side (a page presented with its own animation).
class DVModalController {
public:
    // The virtual destructor lets a subclass be deleted through a pointer to this base.
    virtual ~DVModalController() = default;
    virtual std::shared_ptr<DVAnimatedTransitoning> animationTransitionOperationFromViewControllerToViewController(
        int64_t operation, const std::shared_ptr<ui::ViewController>& from,
        const std::shared_ptr<ui::ViewController>& to) {
        (void)operation; (void)from; (void)to;
        return nullptr;
    }
};
