#pragma once
// A ready-made pop-up container: shows one content view at the top of the screen in a
// small window of its own above the app's windows (so the app below keeps its touches),
// slides it in and out, and lets the user push it away by dragging it up by
// `dragDistance` or swiping it up at `swipeVelocity` points per second or faster.
//
// The content keeps its x and size; it is shown at y = `verticalAdjustment`. The container
// lives while it shows (the window holds it); a dismissal by the user or the app tells
// `didDismissBlock` once, after the exit animation. Main thread only.
#include <functional>
#include <memory>

#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

namespace ui {

class PopupContainer : public View {
public:
    explicit PopupContainer(std::shared_ptr<View> content);
    ~PopupContainer() override;

    double verticalAdjustment = 0;
    double showDuration = 0.25;
    double dismissDuration = 0.25;
    // A press dims the content a little until it lifts. There is no backdrop: the app
    // below stays usable while the container shows.
    bool touchFeedback = true;
    double dragDistance = 30;
    double swipeVelocity = 500;

    // Shows the content; `didPop` after the entry animation.
    void pop(std::function<void()> didPop = nullptr);
    // Slides out in `duration` seconds (0: at once), then tells `didDismissBlock`.
    void dismissWithDuration(double duration);
    bool isShowing() const { return showing_; }
    const std::shared_ptr<View>& content() const { return content_; }
    std::shared_ptr<Window> window() const { return window_; }

    // One drag event: the upward-negative translation since the drag began, the vertical
    // velocity, and the recognizer's state (the same path the recognizer takes).
    void dragTo(double translationY, double velocityY, GestureState state);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    std::function<void()> didDismissBlock;

private:
    gfx::Rect shownFrame() const;
    std::shared_ptr<View> content_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    bool showing_ = false;
    bool dismissing_ = false;
};

}  // namespace ui
