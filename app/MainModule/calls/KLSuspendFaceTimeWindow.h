#pragma once
// The window the call screen lives in, above the app's main window, so that a call goes
// on while the interpreter uses the rest of the app. Full screen, or a small tile that
// can be dragged within `hoverEdgeInset` and snaps to the nearer side when let go; a tap
// spreads a tile to full screen. It never decides the status bar's look.
//
// Main thread only. W and H below are the main screen's width and height.
#include <functional>
#include <memory>

#include "graphics/Geometry.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

class KLSuspendFaceTimeWindow : public ui::Window {
public:
    static constexpr double kSnapDuration = 0.25;
    static constexpr double kSpreadDuration = 0.3;
    static constexpr gfx::Size kCollapsedSize{90, 166};

    // Creates the window with the frame and the controller as its root; the margins are
    // (status bar, 6, 34 with a bottom safe area else 0, 6).
    KLSuspendFaceTimeWindow(gfx::Rect frame, std::shared_ptr<ui::ViewController> rootCtl);

    // Visible at the normal level with a clear background; `lastOrigin` back to (0, 0);
    // the recognizers of an earlier show replaced by fresh, enabled ones.
    void show();

    void panGestureRecognizerHandle(ui::PanGestureRecognizer& recognizer);
    void tapGestureRecognizerHandle(ui::TapGestureRecognizer& recognizer);
    // One drag event: `translation` since the last one, and the recognizer's state.
    void dragBy(gfx::Point translation, ui::GestureState state);
    // Snaps to the nearer side edge (a centre exactly at W / 2 goes right) in 0.25 s, then
    // records `lastOrigin` and tells `moveWindowHandle`.
    void adjustFrameAfterPan();
    // To the screen's bounds in 0.3 s, then both recognizers off.
    void spreadFaceTimeWindow();
    // To a 90 × 166 tile at `lastOrigin` in 0.3 s, then both recognizers on.
    void collapseToSmallWindow();

    bool canAffectStatusBarAppearance() const override { return false; }

    const std::shared_ptr<ui::PanGestureRecognizer>& panGesture() const { return panGesture_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
    void setTapGestureHandle(std::function<void()> handle) { tapGestureHandle_ = std::move(handle); }
    void setMoveWindowHandle(std::function<void(gfx::Point)> handle) { moveWindowHandle_ = std::move(handle); }
    gfx::EdgeInsets hoverEdgeInset() const { return hoverEdgeInset_; }
    void setHoverEdgeInset(gfx::EdgeInsets insets) { hoverEdgeInset_ = insets; }
    gfx::Point lastOrigin() const { return lastOrigin_; }

private:
    void setRecognizersEnabled(bool enabled);

    std::shared_ptr<ui::PanGestureRecognizer> panGesture_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    std::function<void()> tapGestureHandle_;
    std::function<void(gfx::Point)> moveWindowHandle_;
    gfx::EdgeInsets hoverEdgeInset_;
    gfx::Point lastOrigin_;
    gfx::Point panScreenPoint_;  // where the finger was on the screen at the last drag event
    bool panTracking_ = false;
};
