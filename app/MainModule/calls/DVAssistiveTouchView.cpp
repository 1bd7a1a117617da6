/*
 * Drives the draggable call tile from the two gesture recognizers made in the constructor. A tap
 * is forwarded to the tap callback. Each pan event becomes a step of movement for dragBy, which
 * moves the frame and then dispatches on the gesture state. On begin, taps turn off. On each
 * change, the tile is animated back inside the inset margins if it has strayed. On end or cancel,
 * it snaps to a side and taps turn back on. The margins are measured against the app's first
 * window, while the follow check uses the main screen.
 */
#include "DVAssistiveTouchView.h"

#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/Window.h"

DVAssistiveTouchView::DVAssistiveTouchView(gfx::Rect frame) : ui::VideoView(frame) {
    auto* self = this;  // the recognizers live in this view
    if (!tapGes_) {
        // The handler only forwards, so with no callback set a tap does nothing.
        tapGes_ = std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer&) { self->didTapAssistiveTouchView(); });
        addGestureRecognizer(tapGes_);
    }
    if (!panGes_) {
        panGes_ = std::make_shared<ui::PanGestureRecognizer>(
            [self](ui::GestureRecognizer& r) { self->didPanAssistiveTouchView(static_cast<ui::PanGestureRecognizer&>(r)); });
        addGestureRecognizer(panGes_);
    }
}

void DVAssistiveTouchView::setIsTapEnable(bool enable) {
    isTapEnable_ = enable;
    tapGes_->setEnabled(enable);
}

void DVAssistiveTouchView::setIsPanEnable(bool enable) {
    isPanEnable_ = enable;
    panGes_->setEnabled(enable);
}

void DVAssistiveTouchView::didTapAssistiveTouchView() {
    if (didTap_) didTap_();
}

void DVAssistiveTouchView::didPanAssistiveTouchView(ui::PanGestureRecognizer& recognizer) {
    // Setting the translation back to zero after reading it means each event carries only the
    // movement since the previous one, which dragBy adds to the current origin; without the reset
    // every step would add the whole distance since the drag began.
    const gfx::Point t = recognizer.translationInView(this);
    recognizer.setTranslation({0, 0}, this);
    dragBy(t, recognizer.state());
}

gfx::Rect DVAssistiveTouchView::appWindowFrame() {
    auto windows = ui::Application::shared().windows();
    return windows.empty() ? ui::Screen::main().bounds() : windows.front()->frame();
}

void DVAssistiveTouchView::dragBy(gfx::Point t, ui::GestureState state) {
    const gfx::Size s = ui::Screen::main().bounds().size;
    gfx::Rect f = frame();
    // An axis follows the finger only while the tile lies wholly on screen along it. E.g. on a
    // 375-wide screen, a 100-wide tile at x 280 (right edge 380) ignores horizontal movement until
    // panGestureChange pulls it back.
    if (f.origin.x >= 0 && f.origin.x + f.size.width <= s.width) f.origin.x += t.x;
    if (f.origin.y >= 0 && f.origin.y + f.size.height <= s.height) f.origin.y += t.y;
    // The frame is set before the state dispatch, so the begin, change and end handlers all read
    // the moved frame.
    setFrame(f);
    switch (state) {
    case ui::GestureState::Began: panGestureBegin(); break;
    case ui::GestureState::Changed: panGestureChange(); break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled: panGestureEnd(); break;
    default: break;
    }
}

// Taps stay off from the first pan event until panGestureEnd turns them back on.
void DVAssistiveTouchView::panGestureBegin() { tapGes_->setEnabled(false); }

void DVAssistiveTouchView::panGestureChange() {
    const gfx::Rect a = appWindowFrame();
    const gfx::Rect f = frame();
    const auto& in = autoEdgeInset_;
    double x = f.origin.x, y = f.origin.y;
    bool moved = false;
    // Each axis tests the near edge first and the far edge only otherwise. E.g. window width 375,
    // tile 100 wide, right inset 10: origin x 300 gives right edge 400 > 365, so x becomes 265.
    if (f.origin.x < in.left) {
        x = in.left;
        moved = true;
    } else if (f.origin.x + f.size.width > a.size.width - in.right) {
        x = a.size.width - f.size.width - in.right;
        moved = true;
    }
    if (f.origin.y < in.top) {
        y = in.top;
        moved = true;
    } else if (f.origin.y + f.size.height > a.size.height - in.bottom) {
        y = a.size.height - f.size.height - in.bottom;
        moved = true;
    }
    // While the tile is inside all margins, nothing is animated.
    if (!moved) return;
    ui::animate(kMoveDuration, [this, x, y, f] { setFrame({x, y, f.size.width, f.size.height}); });
}

void DVAssistiveTouchView::panGestureEnd() {
    const gfx::Rect a = appWindowFrame();
    const gfx::Rect f = frame();
    const auto& in = autoEdgeInset_;
    // Comparing the left edge with half the window minus half the tile is comparing centres. E.g.
    // window 375, tile 100: the threshold is 137.5, so origin 137.5 goes left and 138 goes right.
    const double x = f.origin.x <= a.size.width / 2 - f.size.width / 2 ? in.left : a.size.width - f.size.width - in.right;
    double y = f.origin.y;
    // The tile keeps its height unless it is past the top or bottom inset, where it is clamped to
    // it.
    if (f.origin.y < in.top)
        y = in.top;
    else if (f.origin.y > a.size.height - f.size.height - in.bottom)
        y = a.size.height - f.size.height - in.bottom;
    ui::animate(kMoveDuration, [this, x, y, f] { setFrame({x, y, f.size.width, f.size.height}); });
    // Ended and cancelled drags both turn taps back on.
    tapGes_->setEnabled(true);
}
