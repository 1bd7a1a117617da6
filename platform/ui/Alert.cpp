/*
 * Builds and runs the alerts declared in Alert.h. An AlertController builds its dialog when its
 * view loads: title and message labels, a caller's header, or a caller's whole alert view, with
 * one button per action under the built-in content. It rebuilds the dialog when an action is added
 * or the blur setting changes, and places it centred or as a bottom sheet on each layout. Each
 * action tap goes through tapAction, which dismisses the controller and then runs the handler.
 * AlertView and ActionSheet build their own alert-level window on show(), and a static list keeps
 * each shown instance alive until it is dismissed. Both kinds share one count of alerts on screen,
 * which drives the dimming notification.
 */
#include "ui/Alert.h"

#include "foundation/NotificationCenter.h"
#include "ui/Unmodelled.h"
#include "ui/VisualEffectView.h"

#include <algorithm>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace ui {

namespace {

// Width of an alert-style dialog, and the fallback width for a caller's view that reports none.
constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;

// Destructive actions get a red title and all other styles get blue, unless the action sets its
// own colour.
gfx::Color actionColor(AlertActionStyle s) {
    return s == AlertActionStyle::Destructive ? gfx::Color::rgb(255, 59, 48) : gfx::Color::rgb(0, 122, 255);
}

// Size of a caller's view: what its constraints need, else its frame.
gfx::Size naturalSizeOf(const View& v, double maxWidth) {
    // A negative fitting dimension counts as unknown, and the view's bounds are used instead. The
    // width is capped at maxWidth before the height is fitted, so a wrapping view gets its height
    // for the width it will actually have. For example, on a 375-pt screen with the default 20-pt
    // edge, a view that asks for 400 gets 335.
    gfx::Size fit = Layout::fittingSize(v);
    double w = fit.width >= 0 ? fit.width : v.bounds().width();
    if (w <= 0) w = kAlertWidth;
    w = std::min(w, maxWidth);
    gfx::Size h = Layout::fittingSizeForWidth(v, w);
    double height = h.height >= 0 ? h.height : v.bounds().height();
    return {w, height};
}

// A tap on the dim layer.
class DimView : public View {
public:
    std::function<void()> onTap;
    // Any finished touch on the dim layer counts as a tap; the touch's position is not checked.
    void touchesEnded(const TouchSet&, const Event&) override {
        if (onTap) onTap();
    }
};

// A centred, wrapping label across the dialog at `y`, 16 pt in from each side; returns
// its height.
double addCentredLabel(View& dialog, const std::shared_ptr<Label>& label, double width, double y) {
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setNumberOfLines(0);
    // A height of 0 in the size leaves the height open; the text wraps within width minus 16 pt on
    // each side.
    const double h = label->sizeThatFits({width - 32, 0}).height;
    label->setFrame({16, y, width - 32, h});
    dialog.addSubview(label);
    return h;
}

}  // namespace

std::shared_ptr<AlertAction> AlertAction::create(const std::string& title, AlertActionStyle style, Handler handler) {
    auto a = std::make_shared<AlertAction>();
    a->title_ = title;
    a->style_ = style;
    a->handler_ = std::move(handler);
    return a;
}

// ---------------------------------------------------------------- alert controller

namespace {

// Alert controllers and alert views currently on screen, counted together.
int gDimmers = 0;

// One more (or one fewer) alert up; the screen's look changes with the first and the last.
void changeDimming(int delta) {
    // Only a change between zero and non-zero posts. For example, 0→1 posts, 1→2 and 2→1 do not,
    // and 1→0 posts. The count is clamped at 0, so an extra decrement cannot make it negative.
    const bool before = gDimmers > 0;
    gDimmers = std::max(0, gDimmers + delta);
    if ((gDimmers > 0) != before)
        fnd::NotificationCenter::defaultCenter().post(kScreenDimmingDidChangeNotification);
}

}  // namespace

bool isScreenDimmedByAlert() { return gDimmers > 0; }

void AlertController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The flag pairs each appearance with exactly one decrement in viewDidDisappear, so a repeated
    // viewWillAppear does not count the controller twice.
    if (dimming_) return;
    dimming_ = true;
    changeDimming(+1);
}

void AlertController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (!dimming_) return;
    dimming_ = false;
    changeDimming(-1);
}

AlertController::AlertController(std::string title, std::string message, AlertStyle style)
    : alertTitle_(std::move(title)), message_(std::move(message)), style_(style),
      tapBackgroundToDismiss_(style == AlertStyle::ActionSheet) {
    // The custom presentation style keeps the presenting page on screen beneath the dim layer.
    setModalPresentationStyle(ModalPresentationStyle::Custom);
}

std::shared_ptr<AlertController> AlertController::create(const std::string& title, const std::string& message,
                                                         AlertStyle style) {
    return std::make_shared<AlertController>(title, message, style);
}

std::shared_ptr<AlertController> AlertController::withCustomHeader(std::shared_ptr<View> header, AlertStyle style,
                                                                   int animationType) {
    auto a = std::make_shared<AlertController>("", "", style);
    a->header_ = std::move(header);
    a->animationType_ = animationType;
    // Any non-zero type is stored and reported by animationType(), but the default presentation is
    // still used.
    if (animationType != 0) noteNotModelled("alert presentation animation types (alerts use the default one)");
    return a;
}

std::shared_ptr<AlertController> AlertController::withCustomAlertView(std::shared_ptr<View> alertView,
                                                                      AlertStyle style, int animationType) {
    auto a = std::make_shared<AlertController>("", "", style);
    a->alertView_ = std::move(alertView);
    a->animationType_ = animationType;
    if (animationType != 0) noteNotModelled("alert presentation animation types (alerts use the default one)");
    return a;
}

void AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    if (!action) return;
    actions_.push_back(action);
    // Before the view loads, the new action waits for loadView's build. Once the dialog exists,
    // clearing built_ forces buildDialog to replace it with one that includes the new button.
    if (built_) {
        built_ = false;
        buildDialog();
        if (auto v = viewIfLoaded()) v->setNeedsLayout();
    }
}

std::shared_ptr<AlertAction> AlertController::actionWithTitle(const std::string& title) const {
    // The first action with a matching title wins when titles repeat.
    for (auto& a : actions_)
        if (a->title() == title) return a;
    return nullptr;
}

std::shared_ptr<Button> AlertController::buttonForAction(const AlertAction& action) const {
    // Buttons are built in the same order as actions_, so the index pairs them. With a custom
    // alert view no buttons are built and the result is null.
    for (size_t i = 0; i < actions_.size() && i < buttons_.size(); ++i)
        if (actions_[i].get() == &action) return buttons_[i];
    return nullptr;
}

bool AlertController::tapActionWithTitle(const std::string& title) {
    auto a = actionWithTitle(title);
    if (!a || !a->isEnabled()) return false;
    tapAction(a);
    return true;
}

void AlertController::tapAction(const std::shared_ptr<AlertAction>& action) {
    if (!action || !action->isEnabled()) return;
    // Holds a strong reference to the controller until this call returns, even if the dismissal
    // drops the presenter's reference.
    auto keep = sharedAs<AlertController>();
    auto a = action;
    // The handler runs in dismiss's completion, so it sees the alert already closing. The action
    // is captured by strong pointer, so it lives until then.
    dismiss(false, [a] {
        if (a->handler()) a->handler()(*a);
    });
}

bool AlertController::tapBackground() {
    if (!tapBackgroundToDismiss_) return false;
    std::shared_ptr<AlertAction> cancel;
    // The last Cancel-style action is used when there are several. With none, the alert closes
    // without running any handler.
    for (auto& a : actions_)
        if (a->style() == AlertActionStyle::Cancel) cancel = a;
    if (cancel) tapAction(cancel);
    else dismiss(false);
    return true;
}

void AlertController::setNeedDialogBlur(bool b) {
    if (blur_ == b) return;
    blur_ = b;
    // If the view has not loaded yet, buildDialog returns at once and loadView builds the dialog
    // with the new setting.
    built_ = false;
    buildDialog();
}

std::shared_ptr<View> AlertController::dialogView() {
    loadViewIfNeeded();
    return dialog_;
}

void AlertController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    auto dim = std::make_shared<DimView>();
    dim->setFrame(root->bounds());
    dim->setBackgroundColor(gfx::Color::white(0, 0.4));
    // The dim layer keeps only a weak pointer to the controller, so the controller's own view does
    // not keep it alive.
    std::weak_ptr<Responder> w = weak_from_this();
    dim->onTap = [w] {
        if (auto a = std::dynamic_pointer_cast<AlertController>(w.lock())) a->tapBackground();
    };
    dim_ = dim;
    root->addSubview(dim_);
    // Set so that the root view covers the keyboard area.
    root->setCoversKeyboard(true);
    setView(root);
    buildDialog();
}

void AlertController::buildDialog() {
    // Does nothing before the view loads or while the current dialog is still valid. Callers clear
    // built_ to force a rebuild.
    if (built_ || !viewIfLoaded()) return;
    built_ = true;
    // Old views are detached before new ones are made, so a rebuild never leaves two dialogs or
    // orphan buttons in the view.
    if (dialog_) dialog_->removeFromSuperview();
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    gfx::Rect screen = Screen::main().bounds();
    // For example, a 375-pt screen with the default 20-pt edge gives maxW 335.
    double maxW = screen.width() - 2 * minEdge_;
    std::shared_ptr<View> dialog;
    if (blur_) dialog = std::make_shared<VisualEffectView>(BlurEffect::withStyle(BlurEffectStyle::ExtraLight));
    else dialog = std::make_shared<View>();
    // Under a blur the effect's tint is the dialog's colour.
    auto setDialogColor = [&](gfx::Color c) {
        if (!blur_) dialog->setBackgroundColor(c);
    };
    dialog->setClipsToBounds(true);
    dialog->setCornerRadius(cornerRadius_);
    // A sheet spans the screen less 8 pt per side; an alert is 270 pt or maxW, whichever is
    // smaller. A header or custom alert view overrides this with its own fitted width.
    double width = style_ == AlertStyle::ActionSheet ? screen.width() - 16 : std::min(kAlertWidth, maxW);
    double y = 0;
    // A custom alert view is the whole dialog, and no buttons are built for the actions. It only
    // gets a white backing when it has no colour of its own or a clear one.
    if (alertView_) {
        gfx::Size s = naturalSizeOf(*alertView_, maxW);
        width = s.width;
        alertView_->setFrame({0, 0, s.width, s.height});
        dialog->addSubview(alertView_);
        y = s.height;
        if (!alertView_->backgroundColor() || alertView_->backgroundColor()->isClear())
            setDialogColor(gfx::Color::white());
    } else {
        setDialogColor(gfx::Color::white(0.97));
        if (header_) {
            gfx::Size s = naturalSizeOf(*header_, maxW);
            width = s.width;
            header_->setFrame({0, 0, s.width, s.height});
            dialog->addSubview(header_);
            y = s.height;
        } else if (alertTitle_.empty() && message_.empty()) {
            // A sheet of actions alone starts with its first action, not an empty header.
            y = 0;
        } else {
            // The 20-pt margins sit above the title and below the text, with 4 pt between title
            // and message. For example, a one-line title of height 21 with no message gives y = 20
            // + 21 + 4 + 20 = 65 before the buttons.
            y = 20;
            if (!alertTitle_.empty())
                y += addCentredLabel(*dialog, Label::withText(alertTitle_, gfx::Font::systemFont(17, gfx::FontWeight::Semibold)),
                                     width, y) + 4;
            if (!message_.empty())
                y += addCentredLabel(*dialog, Label::withText(message_, gfx::Font::systemFont(13)), width, y);
            y += 20;
        }
        // Two actions of an alert side by side, else one per row.
        bool row = style_ == AlertStyle::Alert && actions_.size() == 2;
        for (size_t i = 0; i < actions_.size(); ++i) {
            auto& a = actions_[i];
            auto b = Button::create(ButtonType::System);
            b->setTitle(a->title());
            b->setTitleColor(a->titleColor().value_or(actionColor(a->style())));
            b->titleLabel()->setFont(a->titleFont().value_or(gfx::Font::systemFont(
                17, a->style() == AlertActionStyle::Cancel ? gfx::FontWeight::Semibold : gfx::FontWeight::Regular)));
            b->setEnabled(a->isEnabled());
            b->setBorderWidth(0.5);
            b->setBorderColor(gfx::Color::white(0, 0.15));
            // The button holds the controller and action only weakly, so neither is kept alive by
            // its own button. The tap goes through tapAction, which rechecks isEnabled.
            std::weak_ptr<Responder> w = weak_from_this();
            std::weak_ptr<AlertAction> wa = a;
            b->addTarget(
                [w, wa](Control&) {
                    auto self = std::dynamic_pointer_cast<AlertController>(w.lock());
                    if (auto act = wa.lock(); self && act) self->tapAction(act);
                },
                TouchUpInside);
            // In a row, button i sits at x = i × width/2. For example, a 270-pt alert puts two
            // buttons at 0 and 135, each 135 wide.
            if (row) b->setFrame({width / 2 * static_cast<double>(i), y, width / 2, kButtonHeight});
            else b->setFrame({0, y + kButtonHeight * static_cast<double>(i), width, kButtonHeight});
            dialog->addSubview(b);
            buttons_.push_back(b);
        }
        // A row adds one button height; a column adds one per action. For example, three actions
        // add 132 pt.
        if (!actions_.empty()) y += row ? kButtonHeight : kButtonHeight * static_cast<double>(actions_.size());
    }
    // The dialog is placed at the origin for now; viewDidLayoutSubviews moves it to its final
    // position.
    dialog->setFrame({0, 0, width, y});
    dialog_ = dialog;
    viewIfLoaded()->addSubview(dialog_);
    viewIfLoaded()->setNeedsLayout();
}

void AlertController::viewDidLayoutSubviews() {
    auto v = viewIfLoaded();
    if (!v || !dialog_) return;
    gfx::Rect b = v->bounds();
    dim_->setFrame(b);
    gfx::Size s = dialog_->bounds().size;
    // A sheet sits 8 pt above the bottom safe area. For example, a view 812 tall, a 200-pt dialog
    // and a 34-pt inset give y = 570. An alert is centred both ways.
    if (style_ == AlertStyle::ActionSheet) {
        double bottom = Screen::main().profile().safeAreaInsets.bottom;
        dialog_->setFrame({(b.width() - s.width) / 2, b.height() - s.height - 8 - bottom, s.width, s.height});
    } else {
        dialog_->setFrame({(b.width() - s.width) / 2, (b.height() - s.height) / 2, s.width, s.height});
    }
}

// ---------------------------------------------------------------- system alert view

namespace {
// Holds a strong reference to every shown AlertView, so an alert stays alive while on screen even
// when the caller keeps no pointer.
std::vector<std::shared_ptr<AlertView>>& visibleList() {
    static std::vector<std::shared_ptr<AlertView>> list;
    return list;
}
}  // namespace

AlertView::AlertView(std::string title, std::string message, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles, ClickHandler onClick)
    : title_(std::move(title)), message_(std::move(message)), onClick_(std::move(onClick)) {
    // When there is a cancel title, cancel is index 0 and the others follow. For example, cancel
    // "Cancel" with others {"A","B"} gives Cancel 0, firstOther 1, A 1 and B 2. With no cancel
    // title, cancelIndex stays -1 and the others start at 0.
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(cancelButtonTitle);
        cancelIndex_ = 0;
    }
    if (!otherButtonTitles.empty()) firstOther_ = static_cast<int>(buttons_.size());
    for (auto& o : otherButtonTitles) buttons_.push_back(o);
}

AlertView::~AlertView() {
    // The qualified call runs View's setHidden directly, not any override Window has.
    if (window_) window_->View::setHidden(true);
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return "";
    return buttons_[static_cast<size_t>(index)];
}

void AlertView::build() {
    gfx::Rect screen = Screen::main().bounds();
    window_ = std::make_shared<Window>(screen);
    window_->setWindowLevel(WindowLevel::Alert);
    // A plain view, so a tap on this dim layer does nothing.
    auto dim = std::make_shared<View>(screen);
    dim->setBackgroundColor(gfx::Color::white(0, 0.4));
    window_->addSubview(dim);
    // A sheet has no side-by-side pair and is pinned 8 pt from the sides. An alert is a fixed 270
    // pt wide, with no edge limit.
    double width = sheet_ ? screen.width() - 16 : kAlertWidth;
    auto dialog = std::make_shared<View>();
    dialog->setBackgroundColor(gfx::Color::white(0.97));
    dialog->setCornerRadius(13);
    dialog->setClipsToBounds(true);
    double y = 0;
    if (!title_.empty() || !message_.empty()) {
        y = 18;
        if (!title_.empty())
            y += addCentredLabel(*dialog,
                                 Label::withText(title_, gfx::Font::systemFont(sheet_ ? 13 : 17, gfx::FontWeight::Semibold),
                                                 sheet_ ? gfx::Color::white(0.5) : gfx::Color::black()),
                                 width, y) + 4;
        if (!message_.empty())
            y += addCentredLabel(*dialog, Label::withText(message_, gfx::Font::systemFont(13)), width, y);
        y += 18;
    }
    bool row = !sheet_ && buttons_.size() == 2;
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = Button::create(ButtonType::System);
        b->setTitle(buttons_[static_cast<size_t>(i)]);
        b->titleLabel()->setFont(gfx::Font::systemFont(17, i == cancelIndex_ ? gfx::FontWeight::Semibold
                                                                            : gfx::FontWeight::Regular));
        b->setBorderWidth(0.5);
        b->setBorderColor(gfx::Color::white(0, 0.15));
        // The index is captured by value, and the alert only weakly, so the button does not keep
        // the alert alive.
        std::weak_ptr<AlertView> w = weak_from_this();
        b->addTarget(
            [w, i](Control&) {
                if (auto s = w.lock()) s->tapButtonAtIndex(i);
            },
            TouchUpInside);
        if (row) b->setFrame({width / 2 * i, y, width / 2, kButtonHeight});
        else b->setFrame({0, y + kButtonHeight * i, width, kButtonHeight});
        dialog->addSubview(b);
    }
    // With no buttons, the column form adds 0.
    y += row ? kButtonHeight : kButtonHeight * numberOfButtons();
    double bottom = Screen::main().profile().safeAreaInsets.bottom;
    if (sheet_) dialog->setFrame({8, screen.height() - y - 8 - bottom, width, y});
    else dialog->setFrame({(screen.width() - width) / 2, (screen.height() - y) / 2, width, y});
    window_->addSubview(dialog);
}

void AlertView::show() {
    // The window is built afresh on each show, so an alert shown again after a dismissal gets a
    // new window.
    if (visible_) return;
    build();
    visible_ = true;
    visibleList().push_back(shared_from_this());
    window_->makeKeyAndVisible();
    changeDimming(+1);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    visible_ = false;
    // The visible list may hold the last reference, so this keeps the alert alive through the
    // erase and the dismiss handler.
    auto keep = shared_from_this();
    auto& l = visibleList();
    l.erase(std::remove(l.begin(), l.end(), keep), l.end());
    if (window_) window_->setHidden(true);
    changeDimming(-1);
    // Runs for programmatic dismissals and taps alike; onClick_ is not called here.
    if (onDismiss_) onDismiss_(*this, index);
}

void AlertView::tapButtonAtIndex(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    // The click handler may drop the caller's references, so this keeps the alert alive through
    // the click and the dismissal that follows.
    auto keep = shared_from_this();
    // The click is reported before the alert is dismissed, so onClick_ sees it still visible and
    // the dismiss handler runs after it.
    if (onClick_) onClick_(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

bool AlertView::tapButtonWithTitle(const std::string& title) {
    for (int i = 0; i < numberOfButtons(); ++i) {
        // The first button with this title is tapped when titles repeat.
        if (buttons_[static_cast<size_t>(i)] == title) {
            tapButtonAtIndex(i);
            return true;
        }
    }
    return false;
}

// Returns a copy, so callers may dismiss alerts while iterating over it.
std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return visibleList(); }

void AlertView::resetForTesting() {
    // A moved-from vector's contents are unspecified, so it is cleared explicitly afterwards.
    auto l = std::move(visibleList());
    visibleList().clear();
    for (auto& a : l) {
        a->visible_ = false;
        if (a->window_) a->window_->View::setHidden(true);
    }
    // A test starts with nothing up (alert controllers of the last test's windows included).
    gDimmers = 0;
}

// Uses AlertView's protected default constructor, so message_ stays empty. For example,
// destructive "Delete", others {"Share"} and cancel "Cancel" give Delete 0, Share 1 and Cancel 2,
// with firstOther 1.
ActionSheet::ActionSheet(std::string title, std::string cancelButtonTitle, std::string destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles, ClickHandler onClick) {
    title_ = std::move(title);
    onClick_ = std::move(onClick);
    sheet_ = true;
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttons_.push_back(destructiveButtonTitle);
    }
    if (!otherButtonTitles.empty()) firstOther_ = static_cast<int>(buttons_.size());
    for (auto& o : otherButtonTitles) buttons_.push_back(o);
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = static_cast<int>(buttons_.size());
        buttons_.push_back(cancelButtonTitle);
    }
}

// The view is not used; the sheet goes in its own alert-level window, like any AlertView.
void ActionSheet::showInView(const std::shared_ptr<View>&) { show(); }

}  // namespace ui
