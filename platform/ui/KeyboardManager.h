#pragma once
// The keyboard manager's switches: on or off, and whether a touch outside the editing
// view ends editing. A touch on a control never does: the control gets the whole touch
// (one tap on a button activates it while the keyboard is up), and a text field or a
// button that wants the keyboard gone ends editing itself.
namespace ui {

class KeyboardManager {
public:
    static KeyboardManager& shared();
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool shouldResignOnTouchOutside() const { return resignOnTouchOutside_; }
    void setShouldResignOnTouchOutside(bool v);
    void resetForTesting();
private:
    KeyboardManager() = default;
    void installHook();
    bool enabled_ = false;
    bool resignOnTouchOutside_ = false;
    bool hookInstalled_ = false;
};

}  // namespace ui
