// Touches and gesture recognisers driven by scripted touches: state sequences, the rules
// between recognisers, the delegate, touches cancelled in views and the responder chain.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/TouchDriver.h"
#include "ui/View.h"

using namespace ui;
using uitest::UiTest;

namespace {

// Records every state a recogniser reports, and where.
struct Recorder {
    std::vector<GestureState> states;
    std::vector<gfx::Point> translations, velocities;
    GestureRecognizer::Action action(const View* in = nullptr) {
        return [this, in](GestureRecognizer& g) {
            states.push_back(g.state());
            if (auto p = dynamic_cast<PanGestureRecognizer*>(&g)) {
                translations.push_back(p->translationInView(in));
                velocities.push_back(p->velocityInView(in));
            }
        };
    }
};

class TouchLogView : public View {
public:
    using View::View;
    std::vector<std::string> log;
    void touchesBegan(const TouchSet&, const Event&) override { log.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event&) override { log.push_back("moved"); }
    void touchesEnded(const TouchSet&, const Event&) override { log.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { log.push_back("cancelled"); }
};

class Delegate : public GestureRecognizerDelegate {
public:
    bool begin = true, receive = true, simultaneous = false;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
        return simultaneous;
    }
};

using S = GestureState;

class Gestures : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto root = std::make_shared<ViewController>();
        showWindow(root);
        host = std::make_shared<TouchLogView>(gfx::Rect{50, 100, 200, 200});
        root->view()->addSubview(host);
        drain();
    }
    gfx::Point center() const { return drive::centerOf(*host); }
    std::shared_ptr<TouchLogView> host;
};

}  // namespace

TEST_F(Gestures, SingleAndDoubleTapWithAndWithoutRequireFailure) {
    Recorder single, dbl;
    auto tap1 = std::make_shared<TapGestureRecognizer>(single.action());
    auto tap2 = std::make_shared<TapGestureRecognizer>(dbl.action());
    tap2->setNumberOfTapsRequired(2);
    host->addGestureRecognizer(tap1);
    host->addGestureRecognizer(tap2);
    // Without a rule between them a double tap reports the single tap too, once.
    drive::doubleTap(center());
    advance(1);
    EXPECT_EQ(single.states, std::vector<S>{S::Ended});
    EXPECT_EQ(dbl.states, std::vector<S>{S::Ended});

    // The single tap waiting for the double tap to fail: a lone tap reports only once the
    // double tap gave up, a double tap reports only the double tap.
    single.states.clear();
    dbl.states.clear();
    tap1->requireGestureRecognizerToFail(tap2);
    drive::tap(center());
    EXPECT_TRUE(single.states.empty());
    advance(TapGestureRecognizer::kMaxTapInterval + 0.01);
    EXPECT_EQ(single.states, std::vector<S>{S::Ended});
    single.states.clear();
    drive::doubleTap(center());
    advance(1);
    EXPECT_TRUE(single.states.empty());
    EXPECT_EQ(dbl.states, std::vector<S>{S::Ended});
}

TEST_F(Gestures, TapFailsOnMovementOrTheWrongNumberOfTouches) {
    Recorder r;
    auto tap = std::make_shared<TapGestureRecognizer>(r.action());
    host->addGestureRecognizer(tap);
    drive::drag(center(), {center().x + 30, center().y}, 3, 0.05);
    EXPECT_TRUE(r.states.empty());
    EXPECT_EQ(tap->state(), S::Failed);
    // Two fingers on a one-touch tap.
    drive::touchDown(center(), 1);
    drive::touchDown({center().x + 20, center().y}, 2);
    drive::touchUp(center(), 1);
    drive::touchUp({center().x + 20, center().y}, 2);
    EXPECT_TRUE(r.states.empty());
    // A two-touch tap takes them.
    tap->setNumberOfTouchesRequired(2);
    drive::touchDown(center(), 1);
    drive::touchDown({center().x + 20, center().y}, 2);
    drive::touchUp(center(), 1);
    drive::touchUp({center().x + 20, center().y}, 2);
    EXPECT_EQ(r.states, std::vector<S>{S::Ended});
}

TEST_F(Gestures, LongPressReportsBeganChangedEndedAndCancelsTheViewsTouches) {
    Recorder r;
    auto lp = std::make_shared<LongPressGestureRecognizer>(r.action());
    host->addGestureRecognizer(lp);
    gfx::Point c = center();
    drive::touchDown(c);
    drive::wait(0.3);
    EXPECT_TRUE(r.states.empty());
    drive::wait(0.3);
    EXPECT_EQ(r.states, std::vector<S>{S::Began});
    drive::touchMove({c.x + 30, c.y});
    drive::touchUp({c.x + 30, c.y});
    EXPECT_EQ(r.states, (std::vector<S>{S::Began, S::Changed, S::Ended}));
    // The view saw the touch begin, then lose it to the recogniser.
    EXPECT_EQ(host->log, (std::vector<std::string>{"began", "cancelled"}));

    // Lifted early or moved too far before the time: no long press.
    r.states.clear();
    drive::longPress(c, 0.2);
    drive::touchDown(c);
    drive::touchMove({c.x + 15, c.y});
    drive::wait(1);
    drive::touchUp({c.x + 15, c.y});
    EXPECT_TRUE(r.states.empty());
}

TEST_F(Gestures, PanReportsTranslationAndVelocityThroughItsStates) {
    Recorder r;
    auto pan = std::make_shared<PanGestureRecognizer>(r.action(host.get()));
    host->addGestureRecognizer(pan);
    gfx::Point c = center();
    drive::pan({{c, 0}, {{c.x + 5, c.y}, 0.1}, {{c.x + 20, c.y}, 0.1}, {{c.x + 60, c.y + 10}, 0.1}});
    ASSERT_EQ(r.states, (std::vector<S>{S::Began, S::Changed, S::Ended}));
    EXPECT_EQ(r.translations[0], (gfx::Point{20, 0}));
    EXPECT_EQ(r.translations[1], (gfx::Point{60, 10}));
    EXPECT_NEAR(r.velocities[1].x, 400, 1e-6);  // 40 points in 0.1 s
    EXPECT_NEAR(r.velocities[1].y, 100, 1e-6);
    EXPECT_EQ(pan->startLocationInView(host.get()), (gfx::Point{100, 100}));
    // A cancelled touch cancels the pan.
    r.states.clear();
    drive::pan({{c, 0}, {{c.x, c.y + 30}, 0.1}}, false);
    drive::touchCancel();
    EXPECT_EQ(r.states, (std::vector<S>{S::Began, S::Cancelled}));
}

TEST_F(Gestures, SwipeRecognisesOnlyItsDirectionInTime) {
    Recorder r;
    auto swipe = std::make_shared<SwipeGestureRecognizer>(r.action());
    swipe->setDirection(SwipeLeft);
    host->addGestureRecognizer(swipe);
    gfx::Point c = center();
    drive::drag(c, {c.x + 80, c.y}, 4, 0.1);
    EXPECT_TRUE(r.states.empty());
    drive::drag(c, {c.x - 80, c.y}, 4, 0.1);
    EXPECT_EQ(r.states, std::vector<S>{S::Ended});
    r.states.clear();
    drive::drag(c, {c.x - 80, c.y}, 4, 1.0);  // too slow
    EXPECT_TRUE(r.states.empty());
}

TEST_F(Gestures, DelegateDecidesBeginningTouchesAndSimultaneity) {
    auto d = std::make_shared<Delegate>();
    Recorder pr, lr;
    auto pan = std::make_shared<PanGestureRecognizer>(pr.action());
    auto lp = std::make_shared<LongPressGestureRecognizer>(lr.action());
    lp->setAllowableMovement(1000);
    pan->setDelegate(d);
    host->addGestureRecognizer(pan);
    host->addGestureRecognizer(lp);
    gfx::Point c = center();
    auto holdThenDrag = [&] {
        drive::touchDown(c);
        drive::wait(0.6);
        drive::touchMove({c.x + 40, c.y});
        drive::touchUp({c.x + 40, c.y});
    };
    // The long press began first and prevents the pan.
    holdThenDrag();
    EXPECT_EQ(lr.states, (std::vector<S>{S::Began, S::Changed, S::Ended}));
    EXPECT_TRUE(pr.states.empty());
    // Allowed together, both run.
    d->simultaneous = true;
    lr.states.clear();
    holdThenDrag();
    EXPECT_EQ(pr.states, (std::vector<S>{S::Began, S::Ended}));
    // Refused touches never reach the pan; a refused beginning fails it.
    pr.states.clear();
    pan->reset();
    d->receive = false;
    drive::drag(c, {c.x + 40, c.y}, 2, 0.1);
    EXPECT_TRUE(pr.states.empty());
    EXPECT_FALSE(pan->isEngaged());
    d->receive = true;
    d->begin = false;
    drive::drag(c, {c.x + 40, c.y}, 2, 0.1);
    EXPECT_TRUE(pr.states.empty());
    EXPECT_EQ(pan->state(), S::Failed);
}

TEST_F(Gestures, ControlsKeepTheirTapsFromAncestorRecognisers) {
    Recorder r;
    host->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(r.action()));
    auto button = Button::create(ButtonType::Custom, {10, 10, 80, 40});
    int clicks = 0;
    button->addTarget([&](Control&) { ++clicks; }, TouchUpInside);
    host->addSubview(button);
    drive::tap(*button);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(r.states.empty());
    // Elsewhere on the host the tap recognises.
    drive::tap(drive::pointIn(*host, {150, 150}));
    EXPECT_EQ(r.states, std::vector<S>{S::Ended});
}

TEST_F(Gestures, TouchEndsWaitForAPendingDoubleTap) {
    Recorder r;
    auto dbl = std::make_shared<TapGestureRecognizer>(r.action());
    dbl->setNumberOfTapsRequired(2);
    host->addGestureRecognizer(dbl);
    drive::tap(center());
    EXPECT_EQ(host->log, (std::vector<std::string>{"began"}));  // the end waits
    advance(0.4);
    EXPECT_EQ(host->log, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(Gestures, UnhandledTouchesGoUpTheResponderChain) {
    auto inner = View::make(gfx::Rect{0, 0, 50, 50});
    host->addSubview(inner);
    drive::tap(*inner);
    EXPECT_EQ(host->log, (std::vector<std::string>{"began", "ended"}));
    // The event hook sees every phase.
    std::vector<TouchPhase> phases;
    Application::shared().addEventHook([&](const Event& e) {
        for (auto& t : e.allTouches) phases.push_back(t->phase);
    });
    drive::tap(*inner);
    EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
}

// A reset with a drag still down (a scene torn down mid-gesture) cancels it: the recogniser
// and the view hear of it, and nothing keeps the old window alive through the touch.
TEST_F(Gestures, ResetCancelsATouchStillDownAndFreesItsWindow) {
    Recorder r;
    auto pan = std::make_shared<PanGestureRecognizer>(r.action(host.get()));
    pan->setCancelsTouchesInView(false);
    host->addGestureRecognizer(pan);
    const gfx::Point c = center();
    drive::touchDown(c);
    drive::touchMove({c.x + 30, c.y});
    std::weak_ptr<Window> window = host->window();
    ASSERT_FALSE(window.expired());
    ui::resetForTesting();
    EXPECT_EQ(r.states, (std::vector<S>{S::Began, S::Cancelled}));
    EXPECT_EQ(host->log.back(), "cancelled");
    EXPECT_EQ(pan->numberOfTouches(), 0u);
    host.reset();
    pan.reset();
    window_.reset();
    EXPECT_TRUE(window.expired());
}
