#pragma once
// The shared edit menu (cut, copy, paste... and the app's own items over a selection) and
// edit actions: an action is a name ("copy:", or an app action such as
// "operationLineFeed:") that goes to the first responder able to perform it, walking up the
// responder chain from the key window's first responder.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

class Responder;
class View;

namespace EditAction {
inline constexpr const char* Cut = "cut:";
inline constexpr const char* Copy = "copy:";
inline constexpr const char* Paste = "paste:";
inline constexpr const char* Select = "select:";
inline constexpr const char* SelectAll = "selectAll:";
inline constexpr const char* Delete = "delete:";
}  // namespace EditAction

// Responders that take part in edit actions. The default answers no to every action.
class EditActionResponder {
public:
    virtual ~EditActionResponder() = default;
    // Whether this responder performs `action` now; no lets the responders after it answer.
    virtual bool canPerformAction(const std::string& action, Responder* sender) {
        (void)action; (void)sender; return false;
    }
    virtual void performAction(const std::string& action, Responder* sender) { (void)action; (void)sender; }
};

// The first responder from `start` up the chain that can perform `action`, or null.
std::shared_ptr<Responder> targetForAction(const std::shared_ptr<Responder>& start, const std::string& action,
                                           Responder* sender = nullptr);
// Performs `action` on that target; false when there is none.
bool sendAction(const std::shared_ptr<Responder>& start, const std::string& action, Responder* sender = nullptr);

// Posted on the default centre (object: none).
inline constexpr const char* kEditMenuWillShowNotification = "ui.EditMenuWillShow";
inline constexpr const char* kEditMenuDidShowNotification = "ui.EditMenuDidShow";
inline constexpr const char* kEditMenuWillHideNotification = "ui.EditMenuWillHide";
inline constexpr const char* kEditMenuDidHideNotification = "ui.EditMenuDidHide";

struct MenuItem {
    std::string title;
    std::string action;
    bool operator==(const MenuItem&) const = default;
};

class EditMenu {
public:
    static EditMenu& shared();

    // The app's own items, shown after the standard ones.
    const std::vector<MenuItem>& menuItems() const { return items_; }
    void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }

    // Where the menu points: a rect in `view`'s coordinates.
    void setTargetRect(const gfx::Rect& rect, const std::shared_ptr<View>& view);
    std::optional<gfx::Rect> targetRect() const { return targetRect_; }
    std::shared_ptr<View> targetView() const { return targetView_.lock(); }
    // Target and show at once.
    void showMenu(const std::shared_ptr<View>& view, const gfx::Rect& rect);
    // Showing with nothing to offer leaves the menu hidden.
    void setMenuVisible(bool visible, bool animated = true);
    void hideMenu() { setMenuVisible(false, true); }
    bool isMenuVisible() const { return visible_; }

    // What the menu offers now: the standard actions, then the app's items, each when a
    // responder from the key window's first responder up can perform its action.
    std::vector<MenuItem> visibleItems() const;
    // The user picks an entry (by title or action): its action runs and the menu hides.
    // False when the menu is hidden or offers no such entry.
    bool tapItem(const std::string& titleOrAction);

    // The standard entries with their titles.
    static const std::vector<MenuItem>& standardItems();

    void resetForTesting();

private:
    EditMenu() = default;
    std::vector<MenuItem> items_;
    std::optional<gfx::Rect> targetRect_;
    std::weak_ptr<View> targetView_;
    bool visible_ = false;
};

}  // namespace ui
