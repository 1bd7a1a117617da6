#pragma once
// The keyboard manager's switches: on or off, and whether a touch outside the editing
// view ends editing.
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
