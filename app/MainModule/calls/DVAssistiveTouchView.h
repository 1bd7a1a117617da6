#pragma once
// A call picture that can be dragged around the call screen as a small tile: the own
// camera's (this class), or the peer's (DVRTCVideoAssistiveTouchView). It shows the
// pictures the call engine hands it (a video view), follows the finger per axis only while
// it lies inside the screen on that axis, is pulled back inside `autoEdgeInset` (margins
// to the app's first window) in 0.25 s while dragged, snaps to the nearer side when let
// go (a centre exactly in the middle goes left), and reports taps, which are off while a
// drag lasts. Main thread only (pictures may come from any thread).
#include <functional>
#include <memory>

#include "ui/GestureRecognizer.h"
#include "ui/VideoView.h"

class DVAssistiveTouchView : public ui::VideoView {
public:
    static constexpr double kMoveDuration = 0.25;

    explicit DVAssistiveTouchView(gfx::Rect frame = {});

    bool isTapEnable() const { return isTapEnable_; }
    void setIsTapEnable(bool enable);
    bool isPanEnable() const { return isPanEnable_; }
    void setIsPanEnable(bool enable);
    gfx::EdgeInsets autoEdgeInset() const { return autoEdgeInset_; }
    void setAutoEdgeInset(gfx::EdgeInsets insets) { autoEdgeInset_ = insets; }
    void setDidTapAssistiveTouchViewCallback(std::function<void()> callback) { didTap_ = std::move(callback); }

    const std::shared_ptr<ui::TapGestureRecognizer>& tapGes() const { return tapGes_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGes() const { return panGes_; }

    void didTapAssistiveTouchView();
    void didPanAssistiveTouchView(ui::PanGestureRecognizer& recognizer);
    // One drag event: the movement since the last one and the recognizer's state.
    void dragBy(gfx::Point translation, ui::GestureState state);

private:
    void panGestureBegin();
    void panGestureChange();
    void panGestureEnd();
    // The app's first window's frame (the screen when there is none).
    static gfx::Rect appWindowFrame();

    std::shared_ptr<ui::TapGestureRecognizer> tapGes_;
    std::shared_ptr<ui::PanGestureRecognizer> panGes_;
    bool isTapEnable_ = false, isPanEnable_ = false;
    gfx::EdgeInsets autoEdgeInset_{};
    std::function<void()> didTap_;
};
