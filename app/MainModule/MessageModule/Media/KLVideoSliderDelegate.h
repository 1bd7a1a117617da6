#pragma once
// Hears a drag of the video slider: a begin, the values (0 to 1) while it moves, and an
// end, which also comes for a release outside the slider and for a cancelled touch.
class KLVideoSliderDelegate {
public:
    virtual ~KLVideoSliderDelegate() = default;
    virtual void sliderValueDidBegin() = 0;
    virtual void sliderValueDidChanged(double value) = 0;
    virtual void sliderValueDidEnd() = 0;
};
