// When the window host draws and how long it sleeps, on the virtual clock: an idle screen
// wakes it only for the status bar's minute; a blinking caret (a repeating fade with holds
// between its fades, as the sign-in page's code boxes have) gets frames during its fades
// only, and each of those frames changes no pixel outside the caret; text fields and text
// views drawn from kept pictures look as the exact rendering draws them after each edit.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <utility>
#include <thread>
#include <vector>

#include "FramePixels.h"
#include "UiTest.h"
#include "foundation/MainQueueActivity.h"
#include "foundation/Queue.h"
#include "graphics/Surface.h"
#include "ui/Animation.h"
#include "ui/FrameSchedule.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/LayerCompositor.h"
#include "ui/Snapshot.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

namespace {

// The code boxes' caret: out in 0.3 s, away 0.3 s, back in 0.3 s, shown 0.1 s, for ever.
std::shared_ptr<ui::PropertyAnimation> blink() {
    auto a = ui::PropertyAnimation::keyframes("opacity", {1.0, 0.0, 0.0, 1.0, 1.0}, {0, 0.3, 0.6, 0.9, 1}, 1.0);
    a->curve = ui::AnimationCurve::Linear;
    a->repeatCount = ui::kRepeatForever;
    return a;
}

TEST(AnimationHolds, SecondsUntilTheValueNextChanges) {
    auto caret = blink();
    auto eased = ui::PropertyAnimation::keyframes("opacity", {0.0, 1.0, 1.0, 0.0}, {0, 0.25, 0.75, 1}, 2.0);
    eased->curve = ui::AnimationCurve::EaseInOut;
    auto swing = ui::PropertyAnimation::keyframes("opacity", {1.0, 1.0, 0.0}, {0, 0.5, 1}, 1.0);
    swing->autoreverses = true;
    swing->repeatCount = 2;
    auto later = ui::PropertyAnimation::basic("opacity", 0.0, 1.0, 1.0);
    later->beginTime = 5;
    struct Case {
        const char* name;
        std::shared_ptr<ui::PropertyAnimation> animation;
        double at, seconds;
    };
    const Case cases[] = {
        {"fading out", caret, 0.1, 0},
        {"hidden: until the fade in", caret, 0.4, 0.2},
        {"fading in", caret, 0.7, 0},
        {"shown: the cycle's end, where the next fade starts", caret, 0.95, 0.05},
        {"a later cycle's hold", caret, 7.35, 0.25},
        // The curve runs over the whole cycle: progress 0.75 is reached before 1.5 s.
        {"eased hold ends where the curve reaches its key time", eased, 1.0,
         [] {
             double lo = 0, hi = 1;
             for (int i = 0; i < 60; ++i) ((ui::applyCurve(ui::AnimationCurve::EaseInOut, (lo + hi) / 2) < 0.75) ? lo : hi) = (lo + hi) / 2;
             return 2 * hi - 1.0;
         }()},
        {"eased: changing", eased, 0.1, 0},
        {"forwards in the hold", swing, 0.2, 0.3},
        {"backwards: the hold lasts until the cycle turns", swing, 1.6, 0.4},
        {"backwards: changing", swing, 1.2, 0},
        {"the last hold ends with the animation", swing, 3.7, 0.3},
        {"before it begins", later, 2, 3},
        {"over", later, 7, INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double s = c.animation->secondsUntilChange(c.at);
        if (std::isinf(c.seconds)) EXPECT_TRUE(std::isinf(s));
        else EXPECT_NEAR(s, c.seconds, 1e-6);
    }
}

class FrameScheduleTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        showWindow(std::make_shared<ui::ViewController>());
        page = window_->rootViewController()->view();
        page->setBackgroundColor(gfx::Color::white());
        drain();
    }
    // The host's loop on the virtual clock for `seconds`: sleep as long as the schedule
    // says, run what came due, draw when a frame is due. Returns the frames' times.
    std::vector<double> run(double seconds, ui::LayerCompositor* compositor = nullptr) {
        std::vector<double> frames;
        const double end = ui::mediaTime() + seconds;
        while (ui::mediaTime() < end) {
            drain();
            if (schedule.frameDue()) {
                if (compositor) compositor->composeScreen(NAN, 1);
                schedule.frameDrawn();
                frames.push_back(ui::mediaTime());
            }
            const double wait = schedule.secondsToWait();
            EXPECT_GT(wait, 0) << "at " << ui::mediaTime();
            if (!(wait > 0)) break;
            fnd::Clock::advance(std::min(wait, end - ui::mediaTime() + 1e-9));
            ++wakes;
        }
        return frames;
    }
    std::shared_ptr<ui::View> page;
    ui::FrameSchedule schedule;
    int wakes = 0;
};

TEST_F(FrameScheduleTest, AnIdleScreenWakesOnlyForTheMinute) {
    // A page that does not move; a first frame, then nothing for five minutes but the clock.
    auto label = std::make_shared<ui::Label>(gfx::Rect{20, 100, 200, 30});
    label->setText("nothing moves here");
    page->addSubview(label);
    EXPECT_EQ(run(300).size(), 6u);  // the first frame and one a minute
    EXPECT_LE(wakes, 6);
    EXPECT_FALSE(schedule.somethingMoves());

    // Work posted to the main queue is run at once and drawn.
    wakes = 0;
    fnd::mainQueue().async([label] { label->setText("a reply"); });
    EXPECT_EQ(schedule.secondsToWait(), 0);
    drain();
    EXPECT_TRUE(schedule.frameDue());
    schedule.frameDrawn();
    EXPECT_FALSE(schedule.frameDue());
    EXPECT_GT(schedule.secondsToWait(), 0);
}

TEST_F(FrameScheduleTest, ACaretBlinksWithFramesOnlyDuringItsFades) {
    auto caret = ui::View::make(gfx::Rect{40, 200, 2, 24});
    caret->setBackgroundColor(gfx::Color::rgb(40, 200, 90));
    page->addSubview(caret);
    caret->addAnimation(blink(), "blink");
    const double start = ui::mediaTime();
    const auto frames = run(3);
    int during = 0, inHolds = 0;
    for (double t : frames) {
        const double phase = std::fmod(t - start, 1.0);
        // The first frame after a hold begins shows the hold's value; none follows it.
        const bool hold = (phase > 0.3 + ui::FrameSchedule::kFrameSeconds + 1e-6 && phase < 0.6 - 1e-6) ||
                          (phase > 0.9 + ui::FrameSchedule::kFrameSeconds + 1e-6 && phase < 1 - 1e-6);
        (hold ? inHolds : during) += 1;
    }
    EXPECT_EQ(inHolds, 0);
    // 0.6 s of fades a second at 60 frames a second, and a frame or two where holds begin.
    EXPECT_GE(during, 3 * 34);
    EXPECT_LE(during, 3 * 40);
    EXPECT_TRUE(schedule.somethingMoves());

    // Taken away, nothing moves and the loop sleeps.
    caret->removeAnimation("blink");
    drain();
    wakes = 0;
    const auto after = run(30);
    EXPECT_LE(after.size(), 2u);
    EXPECT_LE(wakes, 2);
}

// Each frame of the blink changes the caret's pixels only: not the focused field beside it,
// the text view, the labels, the keyboard or the status bar.
TEST_F(FrameScheduleTest, ACaretsFramesChangeOnlyItsPixels) {
    auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 120, 300, 40});
    field->setText("138 0000 0001");
    page->addSubview(field);
    auto text = std::make_shared<ui::TextView>(gfx::Rect{20, 300, 300, 80});
    text->setText("a text view that does not change");
    page->addSubview(text);
    auto label = std::make_shared<ui::Label>(gfx::Rect{20, 400, 300, 30});
    label->setText("a label");
    page->addSubview(label);
    auto caret = ui::View::make(gfx::Rect{40, 200, 2, 24});
    caret->setBackgroundColor(gfx::Color::rgb(40, 200, 90));
    page->addSubview(caret);
    ASSERT_TRUE(field->becomeFirstResponder());
    advance(1);  // the keyboard is up
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    caret->addAnimation(blink(), "blink");

    ui::LayerCompositor compositor;
    const auto frames = run(1.5, &compositor);
    ASSERT_GT(frames.size(), 40u);
    const gfx::Rect pixels = caret->convertRectTo(caret->bounds(), nullptr);
    for (int i = 0; i < 3; ++i) {
        advance(ui::FrameSchedule::kFrameSeconds);
        compositor.composeScreen(NAN, 1);
        for (const auto& r : compositor.changedPixelsLastFrame()) {
            EXPECT_GE(r.minX(), std::floor(pixels.minX()) - 1);
            EXPECT_GE(r.minY(), std::floor(pixels.minY()) - 1);
            EXPECT_LE(r.maxX(), std::ceil(pixels.maxX()) + 1);
            EXPECT_LE(r.maxY(), std::ceil(pixels.maxY()) + 1);
        }
        EXPECT_LE(compositor.pixelsDrawnLastFrame(), 6 * 28);
    }
    // The focused field's own caret moves: its pixels change, the rest stay.
    field->setSelectedRange({3, 0});
    compositor.composeScreen(NAN, 1);
    const gfx::Rect fieldPixels = field->convertRectTo(field->bounds(), nullptr);
    bool fieldChanged = false;
    for (const auto& r : compositor.changedPixelsLastFrame()) {
        if (r.intersects(fieldPixels)) fieldChanged = true;
        auto within = [&r](const gfx::Rect& a) {
            return r.minX() >= a.minX() - 1 && r.minY() >= a.minY() - 1 && r.maxX() <= a.maxX() + 1 && r.maxY() <= a.maxY() + 1;
        };
        EXPECT_TRUE(within(fieldPixels) || within(pixels));
    }
    EXPECT_TRUE(fieldChanged);
}

// Each edit that changes what a field or a text view draws shows in the next frame, though
// their pictures are kept between frames.
TEST_F(FrameScheduleTest, KeptTextInputsShowEveryEdit) {
    auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 120, 300, 40});
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setPlaceholder("phone number");
    page->addSubview(field);
    auto text = std::make_shared<ui::TextView>(gfx::Rect{20, 300, 300, 80});
    page->addSubview(text);
    ui::LayerCompositor compositor;
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);

    auto side = ui::View::make(gfx::Rect{0, 0, 60, 30});
    side->setBackgroundColor(gfx::Color::rgb(200, 220, 250));
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"focus: the caret", [&] { ASSERT_TRUE(field->becomeFirstResponder()); }},
        {"typing", [&] { field->insertText("138 0000"); }},
        {"the caret moved", [&] { field->setSelectedRange({2, 0}); }},
        {"a selection", [&] { field->setSelectedRange({0, 3}); }},
        {"secure entry", [&] { field->setSecureTextEntry(true); }},
        {"a left view moves the text", [&] { field->setLeftView(side); field->setLeftViewMode(ui::TextFieldViewMode::Always); }},
        {"the left view grows", [&] { side->setFrame({0, 0, 90, 30}); field->setNeedsLayout(); }},
        {"a clear button while editing", [&] { field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing); }},
        {"the text view takes the focus", [&] { ASSERT_TRUE(text->becomeFirstResponder()); }},
        {"composing", [&] { text->setMarkedText("ni"); }},
        {"committed", [&] { text->insertText("你"); }},
        {"typing look of an empty view", [&] {
             text->setText("");
             gfx::TextAttributes big;
             big.font = gfx::Font::systemFont(30);
             text->setTypingAttributes(big);
         }},
        {"not editable: no caret", [&] { text->setEditable(false); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        drain();
        EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    }
}

// The same loop on the real clock: an idle screen lets it sleep until the minute, a fade
// asks for the next display frame, and work posted from another thread is seen at once.
class FrameScheduleRealClock : public vs::TestCase {};

TEST_F(FrameScheduleRealClock, SleepsWhileIdleAndWakesForFramesAndWork) {
    ui::resetForTesting();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    fnd::RunLoop::main().drain();
    ui::FrameSchedule schedule;
    ASSERT_TRUE(schedule.frameDue());
    schedule.frameDrawn();
    fnd::RunLoop::main().drain();
    schedule.frameDue();
    schedule.frameDrawn();
    EXPECT_FALSE(schedule.frameDue());
    const double wall = fnd::Clock::now();
    // On the minute's dial: a minute may turn between the two readings of the clock.
    EXPECT_NEAR(std::remainder(schedule.secondsToWait() - (60 - std::fmod(wall, 60)), 60), 0, 0.5);

    auto box = ui::View::make(gfx::Rect{0, 100, 50, 50});
    window->rootViewController()->view()->addSubview(box);
    // Started by the app's code, which runs as main-queue work.
    fnd::mainQueue().async([box] { box->addAnimation(ui::PropertyAnimation::basic("opacity", 1.0, 0.0, 10.0), "fade"); });
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(schedule.frameDue());
    schedule.frameDrawn();
    const double wait = schedule.secondsToWait();
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, ui::FrameSchedule::kFrameSeconds + 0.002);
    // Past the frame's time (however late a loaded machine wakes), the next frame is due.
    std::this_thread::sleep_for(std::chrono::duration<double>(wait + 0.005));
    EXPECT_TRUE(schedule.frameDue());
    schedule.frameDrawn();
    box->removeAnimation("fade");

    std::thread poster([] { fnd::mainQueue().async([] {}); });
    poster.join();
    EXPECT_EQ(schedule.secondsToWait(), 0);
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(schedule.frameDue());
    window.reset();
    ui::resetForTesting();
}

}  // namespace
