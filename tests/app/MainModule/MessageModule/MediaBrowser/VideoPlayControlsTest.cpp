// The video page's play controls: the time text, the preparing and ready states, the play
// button's images, and a slider drag's begin, values and end (also for a release outside
// the slider and a cancelled touch).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KLVideoPlayMenuView.h"
#include "KLVideoSlider.h"
#include "app/common/ShellTestSupport.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Slider.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

// Records each delegate callback as a short string in call order, so tests can compare whole
// sequences; the bool picks "play" or "pause", and seek times go through std::to_string, which
// prints six decimals (10.0 becomes "10.000000").
struct Recorder : KLVideoPlayMenuViewDelegate {
    std::vector<std::string> calls;
    void playMenuDidClickPlayBtn(bool play) override { calls.push_back(play ? "play" : "pause"); }
    void playMenuSliderValueDidBegin() override { calls.push_back("begin"); }
    void playMenuDidPlayToTime(double s) override { calls.push_back("to " + std::to_string(s)); }
    void playMenuSliderValueDidEnd() override { calls.push_back("end"); }
    void playMenuDidClickCloseBtn() override { calls.push_back("close"); }
    void playMenuDidClickMoreBtn() override { calls.push_back("more"); }
    void playMenuDidClickListBtn() override { calls.push_back("list"); }
};

class VideoPlayControlsTest : public shelltest::ShellServiceTest {
protected:
    // Shows a page, places the strip 375 wide at y 600 with its fixed height, sets the recorder as
    // delegate, and then forces layout so the slider and buttons have real frames before touches
    // are aimed at them.
    void SetUp() override {
        ShellServiceTest::SetUp();
        auto page = std::make_shared<ui::ViewController>();
        showWindow(page);
        strip = KLVideoPlayMenuView::create();
        strip->setFrame({0, 600, 375, KLVideoPlayMenuView::kHeight});
        page->view()->addSubview(strip);
        recorder = std::make_shared<Recorder>();
        strip->setDelegate(recorder);
        window_->layoutIfNeeded();
    }
    // The normal-state image tells which icon the play button shows, compared against named
    // images.
    gfx::ImagePtr playImage() const { return strip->playBtn()->image(ui::ControlStateNormal); }
    std::shared_ptr<KLVideoPlayMenuView> strip;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(VideoPlayControlsTest, TimeTextShowsMinutesAndSecondsWithoutHours) {
    struct Case { double seconds; const char* text; };
    // The formatter gets whole seconds (59.9 truncates to 59, giving "00:59") and drops hours, so
    // 3600 reads "00:00" and 3910 (1 h 5 min 10 s) reads "05:10"; each case checks the formatter
    // and the label after a time update.
    for (auto c : {Case{59.9, "00:59"}, Case{60, "01:00"}, Case{3599, "59:59"}, Case{3600, "00:00"}, Case{3910, "05:10"}, Case{0, "00:00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(KLVideoPlayMenuView::timeFormatted(int64_t(c.seconds)), c.text);
        strip->videoDidUpldateCurrentTime(c.seconds);
        EXPECT_EQ(strip->currentTimeLabel()->text(), c.text);
    }
}

// While preparing, the button shows the pause image, both labels read zero and the slider is
// disabled.
TEST_F(VideoPlayControlsTest, PreparingReadyAndThePlayButton) {
    strip->videoPreparing();
    EXPECT_EQ(playImage(), gfx::Image::named("icon_asset_browser_menu_pause"));
    EXPECT_EQ(strip->currentTimeLabel()->text(), "00:00");
    EXPECT_EQ(strip->totalTimeLabel()->text(), "00:00");
    EXPECT_FALSE(strip->slider()->sliderEnabel());
    // Before the length is known a time update writes the label but keeps the slider at 0.
    strip->videoDidUpldateCurrentTime(7);
    EXPECT_EQ(strip->currentTimeLabel()->text(), "00:07");
    EXPECT_EQ(strip->slider()->value(), 0);
    // A preparing slider ignores touches.
    ui::drive::drag(ui::drive::pointIn(*strip->slider(), {2, 20}), ui::drive::pointIn(*strip->slider(), {60, 20}));
    // The drag from x 2 to 60 produced no begin, seek or end.
    EXPECT_TRUE(recorder->calls.empty());

    // 75.4 s truncates to 75, shown as "01:15"; ready switches to the play image and enables the
    // slider.
    strip->videoReadyPlayWithTotalTime(75.4);
    EXPECT_EQ(strip->totalTimeLabel()->text(), "01:15");
    EXPECT_EQ(playImage(), gfx::Image::named("icon_asset_browser_menu_play"));
    EXPECT_TRUE(strip->slider()->sliderEnabel());

    // Each tap flips the image and reports: the first tap after ready shows the pause image and
    // reports "pause", the second restores it and reports "play".
    ui::drive::tap(*strip->playBtn());
    EXPECT_EQ(playImage(), gfx::Image::named("icon_asset_browser_menu_pause"));
    ui::drive::tap(*strip->playBtn());
    EXPECT_EQ(playImage(), gfx::Image::named("icon_asset_browser_menu_play"));
    ui::drive::tap(*strip->closeBtn());
    ui::drive::tap(*strip->moreBtn());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"pause", "play", "close", "more"}));
}

TEST_F(VideoPlayControlsTest, SliderSendsValueTimesLengthAndEveryBeginHasAnEnd) {
    strip->videoReadyPlayWithTotalTime(40);
    auto slider = strip->slider();
    // A quarter of a 40 s video is 10 s.
    strip->sliderValueDidChanged(0.25);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0], "to " + std::to_string(10.0));
    recorder->calls.clear();

    // The thumb's rectangle is derived from the inner control's track and current value, so
    // presses land on the thumb.
    auto inner = slider->slider();
    const gfx::Rect track = inner->trackRectForBounds(inner->bounds());
    const gfx::Rect thumbRect = inner->thumbRectForBounds(inner->bounds(), track, inner->value());
    const gfx::Point thumb = ui::drive::pointIn(*inner, {thumbRect.midX(), thumbRect.midY()});
    struct Case { const char* name; bool cancel; };
    // The same drag ends two ways: released 300 points above the slider, or cancelled; both must
    // still close with exactly one end.
    for (auto c : {Case{"release far outside", false}, Case{"cancelled", true}}) {
        SCOPED_TRACE(c.name);
        recorder->calls.clear();
        // Recomputed each round because the previous drag moved the value and so the thumb.
        const gfx::Rect at = inner->thumbRectForBounds(inner->bounds(), track, inner->value());
        ui::drive::touchDown(ui::drive::pointIn(*inner, {at.midX(), at.midY()}));
        const gfx::Point from = ui::drive::pointIn(*inner, {at.midX(), at.midY()});
        // The first move stays on the track to 40 points right; the second goes 60 right and 300
        // up, outside the slider.
        ui::drive::touchMove({from.x + 40, from.y});
        ui::drive::touchMove({from.x + 60, from.y - 300});
        if (c.cancel) ui::drive::touchCancel();
        else ui::drive::touchUp({from.x + 60, from.y - 300});
        // At least a begin, one seek and an end.
        ASSERT_GE(recorder->calls.size(), 3u);
        EXPECT_EQ(recorder->calls.front(), "begin");
        EXPECT_EQ(recorder->calls.back(), "end");
        EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "end"), 1);
    }
}

}  // namespace
