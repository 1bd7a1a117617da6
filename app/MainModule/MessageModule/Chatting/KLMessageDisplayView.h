#pragma once
// The text view of the full-screen review: read-only text whose edit menu offers only
// copy, select all and the page's "forwarding:" item, which it hands to its owner.
#include <functional>
#include <memory>
#include <string>

#include "ui/TextView.h"

class KLMessageDisplayView : public ui::TextView {
public:
    static constexpr const char* kForwardingAction = "forwarding:";

    explicit KLMessageDisplayView(gfx::Rect frame = {});

    // Called with the view when the menu's forward item is picked.
    std::function<void(KLMessageDisplayView&)> forwardingClickedHandle;

    bool canPerformAction(const std::string& action, ui::Responder* sender) override;
    void performAction(const std::string& action, ui::Responder* sender) override;
    void forwarding(ui::Responder* sender);
};
