// Multiple touch: a view with it off hears only the first finger on it; its recognisers
// hear every finger either way.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "ui/GestureRecognizer.h"
#include "ui/TouchDriver.h"

using namespace ui;
using uitest::UiTest;

namespace {

class CountingView : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet& touches, const Event&) override { began += static_cast<int>(touches.size()); }
    int began = 0;
};

class CountingRecognizer : public GestureRecognizer {
public:
    int began = 0;
protected:
    void touchesBegan(const TouchSet& touches, const Event&) override { began += static_cast<int>(touches.size()); }
};

using MultipleTouch = UiTest;

TEST_F(MultipleTouch, AViewWithItOffHearsOnlyTheFirstFingerOnIt) {
    auto root = std::make_shared<ViewController>();
    showWindow(root);
    for (bool multiple : {false, true}) {
        SCOPED_TRACE(multiple ? "on" : "off");
        auto view = std::make_shared<CountingView>(gfx::Rect{50, 100, 200, 200});
        view->setMultipleTouchEnabled(multiple);
        auto recognizer = std::make_shared<CountingRecognizer>();
        recognizer->setCancelsTouchesInView(false);
        view->addGestureRecognizer(recognizer);
        root->view()->addSubview(view);
        const gfx::Point a = drive::pointIn(*view, {50, 50}), b = drive::pointIn(*view, {150, 150});
        drive::touchDown(a, 1);
        drive::touchDown(b, 2);
        drive::touchUp(b, 2);
        drive::touchUp(a, 1);
        EXPECT_EQ(view->began, multiple ? 2 : 1);
        EXPECT_EQ(recognizer->began, 2);
        // Once the first finger is up, the next one is the first again.
        drive::touchDown(b, 3);
        drive::touchUp(b, 3);
        EXPECT_EQ(view->began, multiple ? 3 : 2);
        view->removeFromSuperview();
    }
}

}  // namespace
