#pragma once
// The video controls' progress slider: a system slider (0 to 1, continuous) filling the
// view, reporting a drag's begin (touch down), its values and its end to a weak delegate.
// Every begin has an end: a release inside or outside the slider and a cancelled touch
// all end the drag. Main thread only.
#include <memory>

#include "KLVideoSliderDelegate.h"
#include "ui/View.h"

namespace ui {
class Slider;
}

class KLVideoSlider : public ui::View {
public:
    static std::shared_ptr<KLVideoSlider> create(gfx::Rect frame = {});
    explicit KLVideoSlider(gfx::Rect frame = {});

    std::shared_ptr<KLVideoSliderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KLVideoSliderDelegate>& d) { delegate_ = d; }
    double value() const { return value_; }
    // Animated unless the value is 0.
    void setValue(double value);
    bool sliderEnabel() const { return sliderEnabel_; }
    // Whether the slider takes touches (it does until the first call).
    void setSliderEnabel(bool enabled);
    std::shared_ptr<ui::Slider> slider() const { return slider_.lock(); }

    void sliderDidBegin();
    void sliderDidValueChanged();
    void sliderDidEnd();

    void layoutSubviews() override;

private:
    void commonInit();
    double value_ = 0;
    bool sliderEnabel_ = true;
    bool dragging_ = false;
    std::weak_ptr<KLVideoSliderDelegate> delegate_;
    std::weak_ptr<ui::Slider> slider_;
};
