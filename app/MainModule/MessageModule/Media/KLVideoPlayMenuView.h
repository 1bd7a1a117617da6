#pragma once
// The video page's strip of play controls (104 pt high, full width): play/pause, the
// elapsed time, the progress slider, the total time, close and more. It keeps only what it
// shows (playing or not, the length); the page tells it what the player does and hears the
// user's requests through KLVideoPlayMenuViewDelegate (held weakly).
//
// The play button shows "icon_asset_browser_menu_play" while the video plays and
// "icon_asset_browser_menu_pause" while it does not. Times read "mm:ss" with the hours
// left out (3,910 s reads 05:10). Main thread only.
#include <memory>
#include <string>

#include "KLVideoPlayMenuViewDelegate.h"
#include "KLVideoSliderDelegate.h"
#include "ui/View.h"

namespace ui {
class Button;
class Label;
}
class KLVideoSlider;

class KLVideoPlayMenuView : public ui::View, public KLVideoSliderDelegate {
public:
    static constexpr double kHeight = 104;

    static std::shared_ptr<KLVideoPlayMenuView> create(gfx::Rect frame = {});
    explicit KLVideoPlayMenuView(gfx::Rect frame = {});

    std::shared_ptr<KLVideoPlayMenuViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KLVideoPlayMenuViewDelegate>& d) { delegate_ = d; }

    // --- From the page.
    void videoPreparing();
    void videoReadyPlayWithTotalTime(double seconds);
    void videoDidUpldateCurrentTime(double seconds);
    void videoStatusChanged(bool playing);

    // --- User actions.
    void didClickPlayBtn();
    void didClickCloseBtn();
    void didClickMoreBtn();
    void didClickListBtn();
    void sliderValueDidBegin() override;
    void sliderValueDidChanged(double value) override;
    void sliderValueDidEnd() override;

    // "%02d:%02d" of the minutes (mod 60) and seconds of whole seconds.
    static std::string timeFormatted(int64_t seconds);

    bool isPlayStatus() const { return isPlayStatus_; }
    double totalTime() const { return totalTime_; }
    std::shared_ptr<KLVideoSlider> slider() const { return slider_.lock(); }
    std::shared_ptr<ui::Button> playBtn() const { return playBtn_.lock(); }
    std::shared_ptr<ui::Button> closeBtn() const { return closeBtn_.lock(); }
    std::shared_ptr<ui::Button> moreBtn() const { return moreBtn_.lock(); }
    std::shared_ptr<ui::Label> currentTimeLabel() const { return currentTimeLabel_.lock(); }
    std::shared_ptr<ui::Label> totalTimeLabel() const { return totalTimeLabel_.lock(); }

    void layoutSubviews() override;

private:
    void commonInit();
    void updatePlayImage();

    std::weak_ptr<KLVideoPlayMenuViewDelegate> delegate_;
    bool isPlayStatus_ = false;
    double totalTime_ = 0;
    std::weak_ptr<KLVideoSlider> slider_;
    std::weak_ptr<ui::Button> playBtn_, closeBtn_, moreBtn_;
    std::weak_ptr<ui::Label> currentTimeLabel_, totalTimeLabel_;
};
