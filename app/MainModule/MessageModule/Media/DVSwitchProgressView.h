#pragma once
// The camera page's round record button: a grey disc with a white inner disc and a green
// progress ring on its edge. It reports taps and every long-press state to its delegate
// without interpreting them, grows (inner disc shrinking) while held, and shows the
// recording progress as the ring's stroke end, jumping to each value. The press animation
// is done with view transforms, so its layout and ring path are untouched. Main thread.
#include <memory>

#include "DVSwitchProgressViewDelegate.h"
#include "ui/GestureRecognizer.h"
#include "ui/ShapeView.h"
#include "ui/View.h"

inline constexpr double kDVSwitchProgressLineWidth = 3.5;
inline constexpr double kDVSwitchProgressHeldScale = 1.62;
inline constexpr double kDVSwitchProgressHeldDiscScale = 0.48;
inline constexpr double kDVSwitchProgressPressDuration = 0.3;

class DVSwitchProgressView : public ui::View {
public:
    explicit DVSwitchProgressView(gfx::Rect frame = {});

    std::shared_ptr<DVSwitchProgressViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DVSwitchProgressViewDelegate>& d) { delegate_ = d; }

    void setCurrentProgress(double progress);
    double progress() const { return progress_; }

    void layoutSubviews() override;
    void didMoveToSuperview() override;

    const std::shared_ptr<ui::View>& topView() const { return topView_; }
    const std::shared_ptr<ui::ShapeView>& progressLayer() const { return progressLayer_; }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressRecognizer() const { return longPress_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tap_; }

    void tapAction(ui::GestureRecognizer& recognizer);
    void longPress(ui::GestureRecognizer& recognizer);

private:
    void build();
    std::weak_ptr<DVSwitchProgressViewDelegate> delegate_;
    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::ShapeView> progressLayer_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    double progress_ = 0;
    bool built_ = false;
};
