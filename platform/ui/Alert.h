#pragma once
// Alerts. AlertController: a presented controller with a title and message or a custom
// header view (or a whole custom alert view) above its actions, over a dimmed screen; it
// is presented with the custom style, so the page beneath stays on screen. AlertView and
// ActionSheet: the system's window-level alert and sheet with indexed buttons.
// Tests find and tap actions and buttons by title.
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/ViewController.h"

namespace ui {

class Button;
class Window;

enum class AlertStyle { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle { Default, Cancel, Destructive };

class AlertController;

// While an alert or a sheet is up, the screen beneath it is dimmed: views that show a tint
// (link colours) take their dimmed look, as the platform's tint adjustment does. Posted on
// the main thread, object nil, when the screen becomes dimmed or clear again.
inline constexpr const char* kScreenDimmingDidChangeNotification = "ui.ScreenDimmingDidChange";
// Main thread.
bool isScreenDimmedByAlert();

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    static std::shared_ptr<AlertAction> create(const std::string& title, AlertActionStyle style, Handler handler = nullptr);
    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    const Handler& handler() const { return handler_; }
    // The title's colour and font on the action's button (unset: by style).
    const std::optional<gfx::Color>& titleColor() const { return titleColor_; }
    void setTitleColor(std::optional<gfx::Color> c) { titleColor_ = c; }
    const std::optional<gfx::Font>& titleFont() const { return titleFont_; }
    void setTitleFont(std::optional<gfx::Font> f) { titleFont_ = std::move(f); }
private:
    std::optional<gfx::Color> titleColor_;
    std::optional<gfx::Font> titleFont_;
    std::string title_;
    AlertActionStyle style_ = AlertActionStyle::Default;
    Handler handler_;
    bool enabled_ = true;
};

class AlertController : public ViewController {
public:
    AlertController(std::string title, std::string message, AlertStyle style);
    static std::shared_ptr<AlertController> create(const std::string& title, const std::string& message,
                                                   AlertStyle style = AlertStyle::Alert);
    // The header view replaces the title and message; the actions follow below it.
    static std::shared_ptr<AlertController> withCustomHeader(std::shared_ptr<View> header, AlertStyle style,
                                                             int animationType = 0);
    // The whole dialog is the caller's view (it brings its own buttons).
    static std::shared_ptr<AlertController> withCustomAlertView(std::shared_ptr<View> alertView, AlertStyle style,
                                                                int animationType = 0);

    const std::string& alertTitle() const { return alertTitle_; }
    const std::string& message() const { return message_; }
    AlertStyle preferredStyle() const { return style_; }
    int animationType() const { return animationType_; }
    std::shared_ptr<View> customHeaderView() const { return header_; }
    std::shared_ptr<View> customAlertView() const { return alertView_; }

    void addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    std::shared_ptr<AlertAction> actionWithTitle(const std::string& title) const;

    // A tap on the dimmed background closes the alert (and runs the cancel action).
    bool tapBackgroundToDismiss() const { return tapBackgroundToDismiss_; }
    void setTapBackgroundToDismiss(bool v) { tapBackgroundToDismiss_ = v; }
    // Smallest distance between the dialog and the screen's sides.
    double minDistanceToEdges() const { return minEdge_; }
    void setMinDistanceToEdges(double d) { minEdge_ = d; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    // The dialog is drawn over a blur of the screen (extra-light) instead of a flat white.
    bool needDialogBlur() const { return blur_; }
    void setNeedDialogBlur(bool b);

    // Test API: taps the enabled action with this title: the alert is dismissed, then the
    // action's handler runs. False when no such action exists.
    bool tapActionWithTitle(const std::string& title);
    void tapAction(const std::shared_ptr<AlertAction>& action);
    // A tap on the dimmed background; true when it closed the alert.
    bool tapBackground();

    // The dialog (header or custom view with the action buttons).
    std::shared_ptr<View> dialogView();
    std::shared_ptr<Button> buttonForAction(const AlertAction& action) const;

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void buildDialog();
    bool dimming_ = false;
    std::string alertTitle_, message_;
    AlertStyle style_;
    int animationType_ = 0;
    std::shared_ptr<View> header_, alertView_, dialog_, dim_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<Button>> buttons_;
    bool tapBackgroundToDismiss_;
    double minEdge_ = 20, cornerRadius_ = 13;
    bool blur_ = false;
    bool built_ = false;
};

// The system alert view (and, as ActionSheet, the sheet): shown in its own window above
// every other (the alert level); one button index per button.
class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    using ClickHandler = std::function<void(AlertView&, int buttonIndex)>;
    AlertView(std::string title, std::string message, std::string cancelButtonTitle,
              std::vector<std::string> otherButtonTitles, ClickHandler onClick = nullptr);
    virtual ~AlertView();

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    // -1 when there is none.
    int cancelButtonIndex() const { return cancelIndex_; }
    int firstOtherButtonIndex() const { return firstOther_; }

    void show();
    bool isVisible() const { return visible_; }
    // Closes it as if button `index` was chosen, without reporting a click.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // Called whenever the alert goes away (click or dismissal), with the button index.
    void setDismissHandler(std::function<void(AlertView&, int)> h) { onDismiss_ = std::move(h); }

    // Test API: a user tap on a button (reports the click, then closes the alert).
    bool tapButtonWithTitle(const std::string& title);
    void tapButtonAtIndex(int index);

    std::shared_ptr<Window> window() const { return window_; }
    // Alert views and sheets on screen, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static void resetForTesting();

protected:
    AlertView() = default;
    virtual void build();
    std::string title_, message_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1, firstOther_ = -1;
    ClickHandler onClick_;
    std::function<void(AlertView&, int)> onDismiss_;
    bool visible_ = false;
    bool sheet_ = false;
    std::shared_ptr<Window> window_;
};

// The system action sheet: the destructive button first, then the others, the cancel
// button last.
class ActionSheet : public AlertView {
public:
    ActionSheet(std::string title, std::string cancelButtonTitle, std::string destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles, ClickHandler onClick = nullptr);
    int destructiveButtonIndex() const { return destructiveIndex_; }
    // Shown over the view's window.
    void showInView(const std::shared_ptr<View>& view);
private:
    int destructiveIndex_ = -1;
};

}  // namespace ui
