/*
 * Works the edit menu: for each action it walks the responder chain up from the key window's first
 * responder to the first responder that accepts it. The menu lists only items some responder
 * accepts, standard ones before the added ones. A tapped item hides the menu, then goes to its
 * target. Every change of visibility posts a will-notification before the flag changes and a
 * did-notification after. One shared instance holds the state.
 */
#include "ui/EditMenu.h"

#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/Responder.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

// Only responders that are EditActionResponder count, and the nearest one whose canPerformAction
// accepts wins; nullptr when none in the chain does.
std::shared_ptr<Responder> targetForAction(const std::shared_ptr<Responder>& start, const std::string& action,
                                           Responder* sender) {
    for (auto r = start; r; r = r->nextResponder()) {
        if (auto* e = dynamic_cast<EditActionResponder*>(r.get()); e && e->canPerformAction(action, sender)) return r;
    }
    return nullptr;
}

bool sendAction(const std::shared_ptr<Responder>& start, const std::string& action, Responder* sender) {
    auto target = targetForAction(start, action, sender);
    if (!target) return false;
    // The cast cannot yield null here, as targetForAction returns only responders that passed it.
    dynamic_cast<EditActionResponder*>(target.get())->performAction(action, sender);
    return true;
}

namespace {
std::shared_ptr<Responder> currentFirstResponder() {
    auto w = Application::shared().keyWindow();
    return w ? w->firstResponder() : nullptr;
}
}  // namespace

EditMenu& EditMenu::shared() {
    static EditMenu menu;
    return menu;
}

const std::vector<MenuItem>& EditMenu::standardItems() {
    // The phone's own titles in the app's interface language.
    static const std::vector<MenuItem> items{
        {"剪切", EditAction::Cut},   {"拷贝", EditAction::Copy},      {"粘贴", EditAction::Paste},
        {"选择", EditAction::Select}, {"全选", EditAction::SelectAll}, {"删除", EditAction::Delete},
    };
    return items;
}

void EditMenu::setTargetRect(const gfx::Rect& rect, const std::shared_ptr<View>& view) {
    targetRect_ = rect;
    targetView_ = view;
}

void EditMenu::showMenu(const std::shared_ptr<View>& view, const gfx::Rect& rect) {
    setTargetRect(rect, view);
    setMenuVisible(true, true);
}

void EditMenu::setMenuVisible(bool visible, bool) {
    if (visible == visible_) return;
    // Showing is refused while no item has a target, so visible_ stays false and no notification
    // is posted.
    if (visible && visibleItems().empty()) return;
    auto& nc = fnd::NotificationCenter::defaultCenter();
    nc.post(visible ? kEditMenuWillShowNotification : kEditMenuWillHideNotification);
    visible_ = visible;
    nc.post(visible ? kEditMenuDidShowNotification : kEditMenuDidHideNotification);
}

std::vector<MenuItem> EditMenu::visibleItems() const {
    std::vector<MenuItem> out;
    auto fr = currentFirstResponder();
    if (!fr) return out;
    for (auto& item : standardItems())
        if (targetForAction(fr, item.action)) out.push_back(item);
    for (auto& item : items_)
        if (targetForAction(fr, item.action)) out.push_back(item);
    return out;
}

bool EditMenu::tapItem(const std::string& titleOrAction) {
    if (!visible_) return false;
    for (auto& item : visibleItems()) {
        // An item matches by its title or its action name; the first visible match is taken.
        if (item.title != titleOrAction && item.action != titleOrAction) continue;
        // The first responder is read before the menu hides, and the action is sent from it.
        auto fr = currentFirstResponder();
        setMenuVisible(false, true);
        sendAction(fr, item.action);
        return true;
    }
    return false;
}

void EditMenu::resetForTesting() {
    items_.clear();
    targetRect_.reset();
    targetView_.reset();
    visible_ = false;
}

}  // namespace ui
