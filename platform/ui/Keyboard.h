#pragma once
// The on-screen keyboard. It comes up when an editable text input becomes first responder
// and goes down when the last one resigns (moving between inputs keeps it up), with the
// height of the device profile's keyboard. Each move posts, on the default centre:
//   will-change-frame, will-show (or will-hide) at once, and
//   did-change-frame, did-show (or did-hide) kAnimationDuration later,
// with the frames in screen coordinates in the user info (read them with
// frameFromUserInfo). Keys typed on it go to the text input that brought it up.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Canvas.h"
#include "graphics/Geometry.h"
#include "ui/Screen.h"

namespace ui {

class Responder;
class TextInput;
class View;

inline constexpr const char* kKeyboardWillShowNotification = "ui.KeyboardWillShow";
inline constexpr const char* kKeyboardDidShowNotification = "ui.KeyboardDidShow";
inline constexpr const char* kKeyboardWillHideNotification = "ui.KeyboardWillHide";
inline constexpr const char* kKeyboardDidHideNotification = "ui.KeyboardDidHide";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "ui.KeyboardWillChangeFrame";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "ui.KeyboardDidChangeFrame";
// User info keys: frames as {"x","y","width","height"}, the duration in seconds, the curve.
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "frameBegin";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "frameEnd";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "animationDuration";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "animationCurve";

class Keyboard {
public:
    static constexpr double kAnimationDuration = 0.25;
    // The platform's keyboard animation curve number.
    static constexpr int kAnimationCurve = 7;

    static Keyboard& shared();

    // With the suggestion bar and, on phones with a home indicator, the strip below it:
    // 336 on the tall phone, 260 on the classic one, 253 on the compact one.
    static double heightForProfile(const DeviceProfile& profile);

    bool isVisible() const { return visible_; }
    // In screen coordinates; just below the screen while hidden.
    gfx::Rect frame() const;
    double height() const;
    // Another keyboard height (a different keyboard or a suggestion bar); a visible
    // keyboard moves to it with frame-change notifications only. Null returns to the
    // profile's height.
    void setHeightOverride(std::optional<double> height);

    // The input the keys go to, while the keyboard is up.
    TextInput* activeInput() const;
    std::shared_ptr<Responder> activeResponder() const { return active_.lock(); }

    // Keys (false when no input takes them); see TextInput for what each does.
    bool type(const std::string& text);
    bool setMarked(const std::string& text);
    bool commit(std::optional<std::string> finalText = std::nullopt);
    bool paste();
    bool deleteBackward();
    bool pressReturn();

    // Called by text inputs as they become and stop being first responder.
    void show(const std::shared_ptr<Responder>& input);
    void hide(const Responder* input);
    // While one exists, hides are held back: the first responder is moving to another
    // input, which shows the keyboard again (a hide still due at the end happens then).
    class ResponderSwitch {
    public:
        ResponderSwitch();
        ~ResponderSwitch();
        ResponderSwitch(const ResponderSwitch&) = delete;
        ResponderSwitch& operator=(const ResponderSwitch&) = delete;
    };

    // Draws the keyboard into `frame` (canvas coordinates) for the input's keyboard type.
    // Letters: the bar on top (the composing text while the input has marked text), three
    // rows of letters, the bottom row with the number key, the space bar and the return key
    // named by the input's return key type, and on phones with a home indicator the strip
    // below. Number, phone and decimal pads: digit keys 1-9 and 0 with delete (and "+*#" or
    // "." beside the zero) and no bar. Snapshots of the key window draw it while it is up.
    void draw(gfx::Canvas& canvas, const gfx::Rect& frame) const;
    static constexpr double kBarHeight = 44;  // suggestions, or the composing text

    static gfx::Rect frameFromUserInfo(const fnd::Json& userInfo, const char* key);
    static fnd::Json rectJson(const gfx::Rect& r);

    void resetForTesting();

private:
    Keyboard() = default;
    void move(bool visible, gfx::Rect begin, gfx::Rect end, bool announceShowHide);
    void doHide();

    bool visible_ = false;
    std::optional<double> heightOverride_;
    std::weak_ptr<Responder> active_;
    int switchDepth_ = 0;
    bool hideDeferred_ = false;
    uint64_t generation_ = 0;
};

// Follows the keyboard for one view (the keyboard-tracking component): every change of
// the keyboard's frame is reported in the view's coordinates, with whether the keyboard
// ends on screen (opening) or off it (closing). Reporting stops when the tracker goes.
class KeyboardTracker {
public:
    using Handler = std::function<void(gfx::Rect frameInView, bool opening, bool closing)>;
    KeyboardTracker(const std::shared_ptr<View>& view, Handler handler);
    ~KeyboardTracker() = default;
    KeyboardTracker(const KeyboardTracker&) = delete;
    KeyboardTracker& operator=(const KeyboardTracker&) = delete;

private:
    std::weak_ptr<View> view_;
    Handler handler_;
    fnd::ObserverToken token_;
};

}  // namespace ui
