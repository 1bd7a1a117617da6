#pragma once
// What the user asks of the video page through its play controls.
class KLVideoPlayMenuViewDelegate {
public:
    virtual ~KLVideoPlayMenuViewDelegate() = default;
    // The strip has already switched its own state: true = play, false = pause.
    virtual void playMenuDidClickPlayBtn(bool play) = 0;
    virtual void playMenuSliderValueDidBegin() = 0;
    // Seconds: the slider's value times the video's length.
    virtual void playMenuDidPlayToTime(double seconds) = 0;
    virtual void playMenuSliderValueDidEnd() = 0;
    virtual void playMenuDidClickCloseBtn() = 0;
    virtual void playMenuDidClickMoreBtn() = 0;
    // For a list button the strip never builds: nothing sends it.
    virtual void playMenuDidClickListBtn() = 0;
};
