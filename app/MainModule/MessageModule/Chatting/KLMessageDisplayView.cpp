/*
 * Restricts the text view's edit menu. The forwarding action is always offered and calls
 * forwardingClickedHandle with the view. Copy and select all are offered when the base text view
 * allows them. Every other action is refused and not performed.
 */
#include "KLMessageDisplayView.h"

#include "ui/EditMenu.h"

KLMessageDisplayView::KLMessageDisplayView(gfx::Rect frame) : ui::TextView(frame) {}

bool KLMessageDisplayView::canPerformAction(const std::string& action, ui::Responder* sender) {
    if (action == kForwardingAction) return true;
    if (action == ui::EditAction::Copy || action == ui::EditAction::SelectAll)
        return ui::TextView::canPerformAction(action, sender);
    return false;
}

void KLMessageDisplayView::performAction(const std::string& action, ui::Responder* sender) {
    if (action == kForwardingAction) forwarding(sender);
    else if (canPerformAction(action, sender)) ui::TextView::performAction(action, sender);
}

void KLMessageDisplayView::forwarding(ui::Responder*) {
    if (forwardingClickedHandle) forwardingClickedHandle(*this);
}
