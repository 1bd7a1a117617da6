// Animations: final state at once, completions on the main run loop after the duration,
// replacement, delays, keyframes, layer timing and frame animations of image views.
#include <gtest/gtest.h>

#include <cmath>

#include "UiTest.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/View.h"

using namespace ui;
using uitest::UiTest;

namespace {

// Records how often a completion ran and the finished flag of its latest call; the lambda captures
// this, so the Completion must outlive every animation it is passed to.
struct Completion {
    int calls = 0;
    bool finished = false;
    std::function<void(bool)> fn() {
        return [this](bool f) {
            ++calls;
            finished = f;
        };
    }
};

// Reads the value the screen shows at media time t, which differs from the model value while an
// animation runs.
double opacityAt(const View& v, double t) { return v.presentationValue("opacity", t)->number(); }

// Linear timing makes midpoints exact: opacity from 1 to 0 over 0.3 s reads 0.5 at 0.15 s.
AnimationOptions linear(double delay = 0) {
    AnimationOptions o;
    o.curve = AnimationCurve::Linear;
    o.delay = delay;
    return o;
}

}  // namespace

using Animations = UiTest;

TEST_F(Animations, BlockSetsTheFinalStateAtOnceAndCompletesAfterTheDuration) {
    auto v = View::make(gfx::Rect{0, 0, 100, 100});
    Completion c;
    double t0 = mediaTime();
    animate(0.3, linear(), [&] {
        v->setAlpha(0.0);
        v->setFrame({100, 0, 100, 100});
    }, c.fn());
    EXPECT_EQ(v->alpha(), 0.0);
    EXPECT_EQ(v->frame().x(), 100);
    // The screen shows the way there.
    EXPECT_NEAR(opacityAt(*v, t0 + 0.15), 0.5, 1e-6);
    // The position is the view's centre: the frame moves x from 0 to 100, so the centre goes from
    // 50 to 150 and reads 100 halfway.
    EXPECT_NEAR(v->presentationValue("position", t0 + 0.15)->as<gfx::Point>().x, 100, 1e-6);
    drain();
    // The completion waits for the full 0.3 s: nothing at 0.29 s, one call after 0.301 s, with
    // finished true.
    advance(0.29);
    EXPECT_EQ(c.calls, 0);
    advance(0.011);
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(c.finished);
    // Once over, the model value shows.
    EXPECT_EQ(opacityAt(*v, mediaTime()), 0.0);
    EXPECT_TRUE(v->animationKeys().empty());
}

// Starting a second alpha animation at 0.1 s cancels the first, whose completion then gets false;
// the background-colour animation touches a different property and completes normally, and the
// model keeps the newest alpha.
TEST_F(Animations, ANewerAnimationOfTheSamePropertyReplacesTheOlder) {
    auto v = View::make(gfx::Rect{0, 0, 10, 10});
    Completion first, second, other;
    animate(0.5, [&] { v->setAlpha(0.5); }, first.fn());
    animate(0.2, [&] { v->setBackgroundColor(gfx::Color::black()); }, other.fn());
    advance(0.1);
    animate(0.3, [&] { v->setAlpha(0.2); }, second.fn());
    advance(0.5);
    EXPECT_EQ(first.calls, 1);
    EXPECT_FALSE(first.finished);
    EXPECT_EQ(other.calls, 1);
    EXPECT_TRUE(other.finished);  // another property: not replaced
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(v->alpha(), 0.2);
}

// A zero duration still defers the completion to a later run-loop turn, so it is never called
// inside animate() itself.
TEST_F(Animations, ZeroDurationAndDisabledChangesCompleteOnTheNextTurn) {
    auto v = View::make();
    Completion c;
    animate(0, [&] { v->setAlpha(0.3); }, c.fn());
    EXPECT_EQ(v->alpha(), 0.3);
    EXPECT_EQ(c.calls, 0);  // never inside the call
    drain();
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(c.finished);
    // Changes made without animation inside an animation block are not animated.
    animate(0.4, [&] { performWithoutAnimation([&] { v->setAlpha(1); }); });
    EXPECT_TRUE(v->animationKeys().empty());
}

TEST_F(Animations, DelayedAnimationShowsTheOldValueUntilItStarts) {
    auto v = View::make();
    Completion c;
    double t0 = mediaTime();
    // A 0.3 s delay then 0.2 s of change: at 0.1 s the old alpha 1 shows; at 0.4 s it is 0.1 s
    // into the change, so 0.5; the completion comes at 0.5 s, after 0.45 s but by 0.51 s.
    animate(0.2, linear(0.3), [&] { v->setAlpha(0); }, c.fn());
    EXPECT_NEAR(opacityAt(*v, t0 + 0.1), 1.0, 1e-9);
    EXPECT_NEAR(opacityAt(*v, t0 + 0.4), 0.5, 1e-6);
    advance(0.45);
    EXPECT_EQ(c.calls, 0);
    advance(0.06);
    EXPECT_EQ(c.calls, 1);
}

TEST_F(Animations, KeyframeBlocksAreEvaluatedAtTheirTimes) {
    auto v = View::make();
    Completion c;
    double t0 = mediaTime();
    // Keyframe start and duration are fractions of the 1 s total: alpha goes 1 to 0 over 0 to 0.5
    // s, then 0 to 0.6 over 0.5 to 1 s, so 0.25 s reads 0.5 and 0.75 s reads 0.3; the model
    // already holds the last value, 0.6.
    animateKeyframes(1.0, 0, [&] {
        addKeyframe(0, 0.5, [&] { v->setAlpha(0.0); });
        addKeyframe(0.5, 0.5, [&] { v->setAlpha(0.6); });
    }, c.fn());
    EXPECT_NEAR(v->alpha(), 0.6, 1e-9);
    struct Case { double t, alpha; };
    for (auto cs : {Case{0, 1.0}, Case{0.25, 0.5}, Case{0.5, 0.0}, Case{0.75, 0.3}, Case{1.0, 0.6}})
        EXPECT_NEAR(opacityAt(*v, t0 + cs.t), cs.alpha, 1e-6) << cs.t;
    advance(1.0);
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(c.finished);
}

TEST_F(Animations, PropertyAnimationsEvaluateRepeatsReversesAndFills) {
    auto v = View::make(gfx::Rect{0, 0, 40, 40});
    // The blinking cursor: opacity 1, 0, 0, 1, 1 at 0, 0.3, 0.6, 0.9, 1; 1 s, repeated.
    auto blink = PropertyAnimation::keyframes("opacity", {1.0, 0.0, 0.0, 1.0, 1.0}, {0, 0.3, 0.6, 0.9, 1}, 1.0);
    blink->repeatCount = 999999;
    v->addAnimation(blink, "ani");
    double t0 = mediaTime();
    struct Case { double t, alpha; };
    // At 0.15 s the value is halfway between 1 and 0, so 0.5; 0.45 s lies in the flat zero span;
    // 3.95 s wraps to 0.95 in a repeat, which lies in the span held at 1; 7.3 s wraps to 0.3,
    // which gives 0.
    for (auto cs : {Case{0.15, 0.5}, Case{0.45, 0.0}, Case{0.75, 0.5}, Case{3.95, 1.0}, Case{7.3, 0.0}})
        EXPECT_NEAR(opacityAt(*v, t0 + cs.t), cs.alpha, 1e-6) << cs.t;

    // Back and forth once, then held at the start (fill forwards).
    auto bounce = PropertyAnimation::basic("position.x", 0.0, 100.0, 1.0);
    bounce->autoreverses = true;
    bounce->fillMode = FillMode::Forwards;
    bounce->removedOnCompletion = false;
    int stops = 0;
    bool stopFinished = false;
    bounce->onStop = [&](bool f) { ++stops; stopFinished = f; };
    v->addAnimation(bounce, "bounce");
    double t1 = mediaTime();
    auto x = [&](double t) { return v->presentationValue("position", t1 + t)->as<gfx::Point>().x; };
    EXPECT_NEAR(x(0.5), 50, 1e-6);
    EXPECT_NEAR(x(1.5), 50, 1e-6);
    EXPECT_NEAR(x(5), 0, 1e-6);
    advance(2.0);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(stopFinished);
    // After the 2 s run onStop has fired once with finished true, and since removedOnCompletion is
    // off, the animation stays attached under its key.
    EXPECT_NE(v->animationForKey("bounce"), nullptr);  // kept: not removed on completion
    // Removing one early reports it unfinished.
    auto spin = PropertyAnimation::rotation(0.8);
    bool spinFinished = true;
    spin->onStop = [&](bool f) { spinFinished = f; };
    v->addAnimation(spin, "rotationAnnimation");
    double t2 = mediaTime();
    // rotation(0.8) reads π/2 at 0.2 s, a quarter turn in a quarter of 0.8 s; the angle reads the
    // same through the rotation key and through the whole transform.
    EXPECT_NEAR(v->presentationValue("transform.rotation.z", t2 + 0.2)->number(), M_PI / 2, 1e-6);
    EXPECT_NEAR(v->presentationValue("transform", t2 + 0.2)->as<Transform>().rotationAngle(), M_PI / 2, 1e-6);
    // Removing the animation before it ends reports finished false once the run loop has drained.
    v->removeAnimation("rotationAnnimation");
    drain();
    EXPECT_FALSE(spinFinished);
}

// Pausing sets speed 0 and freezes local time at the current value; rotation(1.0) reaches π/2
// after 0.25 s and stays there through a further 3 s.
TEST_F(Animations, LayerTimingPausesAndResumesWhereItStood) {
    // The round progress view's pause and resume.
    auto v = View::make(gfx::Rect{0, 0, 40, 40});
    v->addAnimation(PropertyAnimation::rotation(1.0), "spin");
    auto angle = [&] {
        double a = v->presentationValue("transform.rotation.z", mediaTime())->number();
        // The angle is wrapped into 0 to 2π so it can be compared after a full turn.
        return std::fmod(a + 2 * M_PI, 2 * M_PI);
    };
    advance(0.25);
    double paused = v->localTimeNow();
    v->setSpeed(0);
    v->setTimeOffset(paused);
    double frozen = angle();
    EXPECT_NEAR(frozen, M_PI / 2, 1e-6);
    advance(3.0);
    EXPECT_NEAR(angle(), frozen, 1e-9);
    double pausedTime = v->timeOffset();
    v->setSpeed(1);
    v->setTimeOffset(0);
    // The begin time is reset to 0 first, so the localTimeNow() read on the next line is measured
    // against a zero begin time; setting the begin time to that value minus the paused time
    // continues from the frozen angle, and 0.25 s more reaches π.
    v->setLayerBeginTime(0);
    v->setLayerBeginTime(v->localTimeNow() - pausedTime);
    EXPECT_NEAR(angle(), frozen, 1e-6);
    advance(0.25);
    EXPECT_NEAR(angle(), M_PI, 1e-6);
}

TEST_F(Animations, ImageViewPlaysFramesForItsRepeatCount) {
    std::vector<gfx::ImagePtr> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(gfx::Image::solidColor(gfx::Color::white(i / 3.0), {4, 4}));
    auto iv = std::make_shared<ImageView>(gfx::Image::solidColor(gfx::Color::black(), {4, 4}));
    iv->setAnimationImages(frames);
    iv->setAnimationDuration(0.3);
    iv->setAnimationRepeatCount(2);
    EXPECT_EQ(iv->animationFrameIndexAt(mediaTime()), -1);
    iv->startAnimating();
    double t0 = mediaTime();
    struct Case { double t; int index; };
    // Three frames over 0.3 s give 0.1 s per frame: 0.11 s shows frame 1, 0.25 s frame 2, and 0.35
    // s frame 0 of the second run; after the two runs end at 0.6 s the index is -1 and the view
    // shows its still image.
    for (auto cs : {Case{0.0, 0}, Case{0.11, 1}, Case{0.25, 2}, Case{0.35, 0}, Case{0.61, -1}})
        EXPECT_EQ(iv->animationFrameIndexAt(t0 + cs.t), cs.index) << cs.t;
    EXPECT_EQ(iv->displayedImageAt(t0 + 0.11), frames[1]);
    EXPECT_TRUE(iv->isAnimating());
    advance(0.61);
    EXPECT_FALSE(iv->isAnimating());
    EXPECT_EQ(iv->displayedImageAt(mediaTime()), iv->image());
}
