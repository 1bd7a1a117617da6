#pragma once
// What drives an interactive transition: the percent-driven transition it updates, the page
// it belongs to, and whether a gesture is driving it now.
#include <memory>

#include "ui/Transition.h"
#include "ui/ViewController.h"

class DVInteractionController {
public:
    virtual ~DVInteractionController() = default;
    virtual std::shared_ptr<ui::PercentDrivenInteractiveTransition> requireInteractiveTransition() = 0;
    virtual std::shared_ptr<ui::ViewController> viewController() const = 0;
    virtual std::shared_ptr<ui::PercentDrivenInteractiveTransition> interactiveTransition() const = 0;
    virtual bool interactionInProgress() const = 0;
    virtual bool enable() const = 0;
    virtual void setEnable(bool enable) = 0;
};
