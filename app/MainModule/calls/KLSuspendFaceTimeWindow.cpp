/*
 * Runs the floating call window. show resets the window and installs fresh pan and tap
 * recognizers. Each pan event goes through panGestureRecognizerHandle to dragBy, which keeps the
 * frame inside the hover insets, and on release adjustFrameAfterPan slides the tile to a side and
 * reports its origin. A tap runs the installed handler or spreads the window. lastOrigin_ is
 * shared: the snap writes it, and collapseToSmallWindow reads it to return the tile there.
 */
#include "KLSuspendFaceTimeWindow.h"

#include "KLScreenMetrics.h"
#include "ui/Animation.h"
#include "ui/Screen.h"

KLSuspendFaceTimeWindow::KLSuspendFaceTimeWindow(gfx::Rect frame, std::shared_ptr<ui::ViewController> rootCtl)
    : ui::Window(frame) {
    setRootViewController(std::move(rootCtl));
    hoverEdgeInset_ = {KLStatusBarHeight(), 6, KLHasBottomSafeArea() ? 34.0 : 0.0, 6};
}

void KLSuspendFaceTimeWindow::show() {
    // A collapse before any drag has ended therefore puts the tile at (0, 0).
    lastOrigin_ = {0, 0};
    setBackgroundColor(gfx::Color{0, 0, 0, 0});
    setWindowLevel(ui::WindowLevel::Normal);
    setHidden(false);
    // Removing the recognizers of an earlier show keeps a second show from adding duplicates that
    // would handle each drag twice.
    if (panGesture_) removeGestureRecognizer(panGesture_);
    if (tapGesture_) removeGestureRecognizer(tapGesture_);
    auto* self = this;  // the recognizers live in this window and go with it
    panGesture_ = std::make_shared<ui::PanGestureRecognizer>(
        [self](ui::GestureRecognizer& r) { self->panGestureRecognizerHandle(static_cast<ui::PanGestureRecognizer&>(r)); });
    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>(
        [self](ui::GestureRecognizer& r) { self->tapGestureRecognizerHandle(static_cast<ui::TapGestureRecognizer&>(r)); });
    addGestureRecognizer(panGesture_);
    addGestureRecognizer(tapGesture_);
}

void KLSuspendFaceTimeWindow::panGestureRecognizerHandle(ui::PanGestureRecognizer& recognizer) {
    // The window moves under the finger and its own coordinates move with it, so after the
    // first event the finger's way is measured on the screen: in window points each step
    // would lose the step the window itself just made.
    const ui::GestureState state = recognizer.state();
    const gfx::Point at = convertPointToScreen(recognizer.locationInView(nullptr));
    gfx::Point t = recognizer.translationInView(recognizer.viewPointer());
    // On Began the recognizer's own translation is used. After that the step is the finger's
    // movement on the screen: from screen x 100 to 112 gives t.x = 12, however far the window has
    // moved.
    if (panTracking_ && state != ui::GestureState::Began) t = {at.x - panScreenPoint_.x, at.y - panScreenPoint_.y};
    panScreenPoint_ = at;
    // Tracking stays true into the Ended event, so that last step is still measured on the screen;
    // the next Began starts afresh.
    panTracking_ = state == ui::GestureState::Began || state == ui::GestureState::Changed;
    dragBy(t, state);
    // Zeroing the translation makes each event carry only its own step, which is what dragBy
    // expects.
    recognizer.setTranslation({0, 0}, recognizer.viewPointer());
}

void KLSuspendFaceTimeWindow::dragBy(gfx::Point t, ui::GestureState state) {
    const gfx::Rect screen = ui::Screen::main().bounds();
    gfx::Rect f = frame();
    double x = f.origin.x + t.x, y = f.origin.y + t.y;
    const auto& in = hoverEdgeInset_;
    // For example, on a screen 375 wide with a 90-wide tile and a right inset of 6, the largest x
    // is 279, so an x of 300 becomes 279.
    if (x < in.left)
        x = in.left;
    else if (x > screen.size.width - in.right - f.size.width)
        x = screen.size.width - in.right - f.size.width;
    if (y < in.top)
        y = in.top;
    else if (y > screen.size.height - in.bottom - f.size.height)
        y = screen.size.height - in.bottom - f.size.height;
    setFrame({x, y, f.size.width, f.size.height});
    // The tile follows the finger freely and only snaps once the drag ends, is cancelled or fails.
    if (state == ui::GestureState::Ended || state == ui::GestureState::Cancelled || state == ui::GestureState::Failed)
        adjustFrameAfterPan();
}

void KLSuspendFaceTimeWindow::adjustFrameAfterPan() {
    const double w = ui::Screen::main().bounds().size.width;
    const gfx::Rect f = frame();
    const double centerX = f.origin.x + f.size.width / 2;
    // With W = 375, a 90-wide tile at x = 150 has its centre at 195, which is at least 187.5, so
    // it goes to 375 - 90 - 6 = 279. The vertical position is kept.
    const double x = centerX < w / 2 ? hoverEdgeInset_.left : w - f.size.width - hoverEdgeInset_.right;
    // The completion holds only a weak pointer, so it does nothing if the window is gone when the
    // animation ends.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ui::animate(kSnapDuration, [this, x, f] { setFrame({x, f.origin.y, f.size.width, f.size.height}); },
                [weak](bool) {
                    auto self = std::static_pointer_cast<KLSuspendFaceTimeWindow>(weak.lock());
                    if (!self) return;
                    // The origin is stored after the snap, so a later collapse returns the tile to
                    // where it was left.
                    self->lastOrigin_ = self->frame().origin;
                    if (self->moveWindowHandle_) self->moveWindowHandle_(self->lastOrigin_);
                });
}

void KLSuspendFaceTimeWindow::tapGestureRecognizerHandle(ui::TapGestureRecognizer&) {
    // An installed handler replaces the default spread.
    if (tapGestureHandle_) {
        tapGestureHandle_();
        return;
    }
    spreadFaceTimeWindow();
}

void KLSuspendFaceTimeWindow::spreadFaceTimeWindow() {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // With both recognizers off, taps and drags on the full-screen call reach the call screen
    // rather than moving the window.
    ui::animate(kSpreadDuration, [this] { setFrame(ui::Screen::main().bounds()); }, [weak](bool) {
        if (auto self = std::static_pointer_cast<KLSuspendFaceTimeWindow>(weak.lock())) self->setRecognizersEnabled(false);
    });
}

void KLSuspendFaceTimeWindow::collapseToSmallWindow() {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ui::animate(kSpreadDuration, [this] { setFrame({lastOrigin_, kCollapsedSize}); }, [weak](bool) {
        if (auto self = std::static_pointer_cast<KLSuspendFaceTimeWindow>(weak.lock())) self->setRecognizersEnabled(true);
    });
}

void KLSuspendFaceTimeWindow::setRecognizersEnabled(bool enabled) {
    if (panGesture_) panGesture_->setEnabled(enabled);
    if (tapGesture_) tapGesture_->setEnabled(enabled);
}
