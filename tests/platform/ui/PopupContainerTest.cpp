// The pop-up container: it slides its content in at the vertical adjustment in its own
// window above the app, and goes away upwards only for a long enough drag or a fast
// enough swipe, telling its owner once.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "ui/Application.h"
#include "ui/PopupContainer.h"

namespace {

using ui::GestureState;

class PopupContainerTest : public uitest::UiTest {
protected:
    std::shared_ptr<ui::PopupContainer> popped(int* dismissed) {
        auto content = std::make_shared<ui::View>(gfx::Rect{8, 0, 359, 102});
        auto pop = std::make_shared<ui::PopupContainer>(content);
        pop->verticalAdjustment = 46;
        pop->didDismissBlock = [dismissed] { ++*dismissed; };
        pop->pop();
        advance(0.25);
        return pop;
    }
};

TEST_F(PopupContainerTest, ShowsAboveTheAppAtItsAdjustment) {
    showWindow(std::make_shared<ui::ViewController>());
    int dismissed = 0;
    auto pop = popped(&dismissed);
    ASSERT_TRUE(pop->window());
    EXPECT_EQ(pop->window()->frame(), (gfx::Rect{8, 46, 359, 102}));
    EXPECT_GT(pop->window()->windowLevel(), window_->windowLevel());
    EXPECT_EQ(ui::Application::shared().keyWindow(), window_);  // the app keeps its key window
    pop->dismissWithDuration(0.25);
    pop->dismissWithDuration(0.25);  // once
    advance(0.25);
    EXPECT_FALSE(pop->isShowing());
    EXPECT_EQ(dismissed, 1);
}

TEST_F(PopupContainerTest, OnlyALongDragOrAFastSwipeUpDismisses) {
    struct Case {
        const char* name;
        double dy, velocity;
        GestureState end;
        bool away;
    };
    const Case cases[] = {
        {"short drag", -29, -100, GestureState::Ended, false},
        {"drag of the distance", -30, -100, GestureState::Ended, true},
        {"fast swipe", -5, -500, GestureState::Ended, true},
        {"slow swipe", -5, -499, GestureState::Ended, false},
        {"drag down", 80, 900, GestureState::Ended, false},
        {"cancelled", -60, -900, GestureState::Cancelled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int dismissed = 0;
        auto pop = popped(&dismissed);
        pop->dragTo(c.dy, c.velocity, GestureState::Changed);
        EXPECT_EQ(pop->window()->frame().origin.y, 46 + std::min(0.0, c.dy));
        pop->dragTo(c.dy, c.velocity, c.end);
        advance(0.3);
        EXPECT_EQ(pop->isShowing(), !c.away);
        EXPECT_EQ(dismissed, c.away ? 1 : 0);
        if (!c.away) {
            EXPECT_EQ(pop->window()->frame().origin.y, 46);
            pop->dismissWithDuration(0);
        }
    }
}

}  // namespace
