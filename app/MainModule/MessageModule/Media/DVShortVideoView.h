#pragma once
// The camera page's controls, laid over the live picture: record button (tap: photo; hold:
// video, with drag-up zoom), camera swap, back, redo and confirm after a capture, a tip
// above the record button, a focus square, and a gesture area for tap-to-focus and pinch
// zoom. It never touches the camera: touches become action codes, zoom factors (kept in
// 1...8, reported only when they change) and focus points for the delegate; the page
// switches its layout (showConfirmView) and feeds it progress, focus and orientation.
// Main thread.
#include <memory>

#include "DVShortVideoViewAction.h"
#include "DVShortVideoViewDelegate.h"
#include "DVSwitchProgressView.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

inline constexpr double kDVShortVideoMinZoom = 1.0;
inline constexpr double kDVShortVideoMaxZoom = 8.0;

class DVShortVideoView : public ui::View, public DVSwitchProgressViewDelegate, public ui::GestureRecognizerDelegate {
public:
    explicit DVShortVideoView(gfx::Rect frame = {});

    std::shared_ptr<DVShortVideoViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DVShortVideoViewDelegate>& d) { delegate_ = d; }
    bool onlyTakePhoto() const { return onlyTakePhoto_; }
    void setOnlyTakePhoto(bool only);

    void setCurrentProgress(double progress);
    void showConfirmView(bool show);
    void tipLabelAnimation();
    void showFocusImageAtPoint(gfx::Point point);
    void cameraImageRotateToOrientation(int64_t orientation);

    void switchProgressViewGestureRecognizer(DVSwitchProgressView& view, ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    using ui::View::gestureRecognizerShouldBegin;
    void tapHandle(ui::TapGestureRecognizer& recognizer);
    void pinchHandle(ui::PinchGestureRecognizer& recognizer);
    void backAction() { sendAction(DVShortVideoViewActionBack); }
    void swapAction() { sendAction(DVShortVideoViewActionSwapCamera); }
    void revokeAction() { sendAction(DVShortVideoViewActionRevoke); }
    void confirmAction() { sendAction(DVShortVideoViewActionConfirm); }

    void layoutSubviews() override;
    void didMoveToSuperview() override;

    const std::shared_ptr<ui::Button>& swapBtn() const { return swapBtn_; }
    const std::shared_ptr<ui::ImageView>& cameraView() const { return cameraView_; }
    const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<DVSwitchProgressView>& controlView() const { return controlView_; }
    const std::shared_ptr<ui::Button>& revokeBtn() const { return revokeBtn_; }
    const std::shared_ptr<ui::Button>& confirmBtn() const { return confirmBtn_; }
    const std::shared_ptr<ui::View>& gestureView() const { return gestureView_; }
    // Null until the first focus request.
    const std::shared_ptr<ui::ImageView>& focusImageView() const { return focusImageView_; }
    double effectiveScale() const { return effectiveScale_; }
    double beginGestureScale() const { return beginGestureScale_; }
    double preScaleNum() const { return preScaleNum_; }
    bool isShowFocus() const { return isShowFocus_; }

private:
    void build();
    void setTipText();
    void sendAction(int64_t action);
    void clampAndReport();
    void dragZoom(ui::GestureRecognizer& recognizer);

    std::weak_ptr<DVShortVideoViewDelegate> delegate_;
    bool onlyTakePhoto_ = false;
    bool built_ = false;
    bool confirmLayout_ = false;
    double statusBarHeight_ = 0;
    std::shared_ptr<ui::Button> swapBtn_, backBtn_, revokeBtn_, confirmBtn_;
    std::shared_ptr<ui::ImageView> cameraView_, focusImageView_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<DVSwitchProgressView> controlView_;
    std::shared_ptr<ui::View> gestureView_;
    std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinchRecognizer_;
    double effectiveScale_ = 1, beginGestureScale_ = 1, preScaleNum_ = 1;
    bool isShowFocus_ = false;
};
