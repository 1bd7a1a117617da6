#pragma once
// The base kit's block handler on controls.
#include <functional>

#include "ui/Control.h"

namespace ui {

// Runs `handler` for any of `events`; returns an id that Control::removeTarget takes.
inline uint64_t kl_addEventHandlerForControlEvents(Control& control, std::function<void(Control&)> handler,
                                                   unsigned events) {
    return control.addTarget(std::move(handler), events);
}

}  // namespace ui
