// The continuous slider: dragging the thumb, the events of a drag, touches off the thumb,
// a non-continuous slider, and clamping.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/TouchDriver.h"

using namespace ui;

namespace {

class SliderOnScreen : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        showWindow(root);
        slider = std::make_shared<Slider>(gfx::Rect{20, 400, 328, 40});
        root->view()->addSubview(slider);
        for (unsigned e : {unsigned(TouchDown), unsigned(ValueChanged), unsigned(TouchUpInside), unsigned(TouchUpOutside),
                           unsigned(TouchCancel)})
            slider->addTarget([this, e](Control&) { events.push_back(e); }, e);
    }
    gfx::Point thumbCenter() const {
        gfx::Rect t = slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()),
                                                 slider->value());
        return drive::pointIn(*slider, {t.x() + t.width() / 2, t.y() + t.height() / 2});
    }
    int count(unsigned e) const { return int(std::count(events.begin(), events.end(), e)); }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<Slider> slider;
    std::vector<unsigned> events;
};

TEST_F(SliderOnScreen, DraggingTheThumbMovesTheValueAndReportsEachStep) {
    gfx::Point from = thumbCenter();
    drive::touchDown(from);
    for (int i = 1; i <= 4; ++i) drive::touchMove({from.x + 75.0 * i, from.y});
    drive::touchUp({from.x + 300, from.y});
    // 300 points of the 300-point run (width less the thumb) is the whole range.
    EXPECT_DOUBLE_EQ(slider->value(), 1.0);
    EXPECT_EQ(events.front(), unsigned(TouchDown));
    EXPECT_EQ(count(ValueChanged), 4);
    EXPECT_EQ(events.back(), unsigned(TouchUpInside));

    // Past the end and off the control: clamped, and the release is outside.
    events.clear();
    from = thumbCenter();
    drive::touchDown(from);
    drive::touchMove({from.x - 150, from.y + 200});
    drive::touchUp({from.x - 150, from.y + 200});
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    EXPECT_EQ(events.back(), unsigned(TouchUpOutside));
}

TEST_F(SliderOnScreen, TouchesOffTheThumbAndNonContinuousSliders) {
    slider->setValue(0);
    drive::touchDown(drive::pointIn(*slider, {250, 20}));
    drive::touchMove(drive::pointIn(*slider, {300, 20}));
    drive::touchUp(drive::pointIn(*slider, {300, 20}));
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(count(ValueChanged), 0);

    slider->setContinuous(false);
    gfx::Point from = thumbCenter();
    drive::touchDown(from);
    drive::touchMove({from.x + 60, from.y});
    drive::touchMove({from.x + 120, from.y});
    EXPECT_EQ(count(ValueChanged), 0);
    drive::touchCancel();
    EXPECT_EQ(count(ValueChanged), 1);
    EXPECT_EQ(events.back(), unsigned(TouchCancel));

    slider->setMaximumValue(10);
    slider->setValue(42);
    EXPECT_EQ(slider->value(), 10);
    slider->setValue(-3);
    EXPECT_EQ(slider->value(), 0);
}

// A control that is tracking keeps its touch from an ancestor scroll view's pan: the thumb of
// a slider on a paging scroll view drags as a thumb, while a drag that starts elsewhere (on
// the track away from the thumb, or on a button) moves the pages.
TEST_F(SliderOnScreen, ATrackingControlKeepsItsTouchFromAnAncestorScrollView) {
    slider->removeFromSuperview();
    auto pages = std::make_shared<ScrollView>(gfx::Rect{0, 100, 375, 600});
    pages->setPagingEnabled(true);
    pages->setContentSize({375 * 3, 600});
    pages->setContentOffset({375, 0});
    root->view()->addSubview(pages);
    slider->setFrame({375 + 20, 300, 328, 40});
    pages->addSubview(slider);
    root->view()->layoutIfNeeded();

    const gfx::Point from = thumbCenter();
    drive::touchDown(from);
    for (int i = 1; i <= 8; ++i) drive::touchMove({from.x + 20.0 * i, from.y + (i % 2)});
    EXPECT_GT(slider->value(), 0.4);
    EXPECT_EQ(pages->contentOffset(), (gfx::Point{375, 0}));
    EXPECT_FALSE(pages->isDragging());
    drive::touchUp({from.x + 160, from.y});
    advance(1);
    EXPECT_EQ(pages->contentOffset(), (gfx::Point{375, 0}));
    EXPECT_EQ(count(TouchCancel), 0);
    EXPECT_EQ(count(TouchUpInside), 1);

    // Off the thumb the slider does not track: the drag turns to the next page.
    const gfx::Point track = drive::pointIn(*slider, {300, 20});
    drive::drag(track, {track.x - 250, track.y});
    advance(1);
    EXPECT_EQ(pages->contentOffset(), (gfx::Point{750, 0}));

    // A drag begun on a button still moves the pages, and the button hears a cancel.
    auto button = std::make_shared<Button>(ButtonType::System, gfx::Rect{750 + 40, 100, 200, 60});
    pages->addSubview(button);
    int cancels = 0;
    button->addTarget([&](Control&) { ++cancels; }, TouchCancel);
    const gfx::Point b = drive::centerOf(*button);
    drive::drag(b, {b.x + 250, b.y});
    advance(1);
    EXPECT_EQ(pages->contentOffset(), (gfx::Point{375, 0}));
    EXPECT_EQ(cancels, 1);
}

}  // namespace
