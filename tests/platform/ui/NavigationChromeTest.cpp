// The navigation chrome as the phone shows it: the back button's chevron and title, the
// custom back image, item views kept across layouts, the edge swipe back and the tab bar
// hidden under pages that ask for it.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "graphics/Image.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TouchDriver.h"

using namespace ui;
using uitest::UiTest;

namespace {

class NavigationChrome : public UiTest {
protected:
    std::shared_ptr<ViewController> page(const std::string& title) {
        auto vc = std::make_shared<ViewController>();
        vc->navigationItem()->setTitle(title);
        return vc;
    }
    // A navigation controller on screen showing `below` and then `top` (pushed).
    std::shared_ptr<NavigationController> showPair(std::shared_ptr<ViewController> below, std::shared_ptr<ViewController> top) {
        // The push is not animated, and `drain()` lets the bar settle before a test reads it.
        auto nav = std::make_shared<NavigationController>(below);
        showWindow(nav);
        nav->pushViewController(top, false);
        drain();
        return nav;
    }
};

}  // namespace

// Rules the cases check: the back item's title takes precedence over the previous page's title.
// The fallback is used when the previous title is empty or too long to fit. The title is empty
// when nothing fits beside the centred title.
TEST_F(NavigationChrome, BackButtonShowsChevronAndThePreviousTitleOrAFallback) {
    struct Case {
        const char* name;
        std::string previousTitle, title;
        std::optional<std::string> backItemTitle;
        std::string expect;
    };
    const Case cases[] = {
        {"previous title", "消息", "详情", std::nullopt, "消息"},
        {"back item wins", "消息", "详情", std::string("取消"), "取消"},
        {"no previous title", "", "详情", std::nullopt, "返回"},
        {"previous too long", "这是一个非常非常长的上一页标题", "详情页面标题", std::nullopt, "返回"},
        {"nothing fits", "上一页", "一个把整个导航栏都占满了的很长很长的标题", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto below = page(c.previousTitle);
        if (c.backItemTitle) below->navigationItem()->setBackBarButtonItem(BarButtonItem::withTitle(*c.backItemTitle, [] {}));
        auto nav = showPair(below, page(c.title));
        auto back = nav->navigationBar()->backButton();
        ASSERT_NE(back, nullptr);
        // An absent title reads as "", so the "nothing fits" case accepts either no title or an
        // empty one.
        EXPECT_EQ(back->title().value_or(""), c.expect);
        // The chevron is the button's image, drawn left of the title.
        ASSERT_NE(back->currentImage(), nullptr);
        // The 13 × 21 chevron is present in every case, including the one with no title.
        EXPECT_EQ(back->currentImage()->size(), (gfx::Size{13, 21}));
        // Image and title positions are compared only when a title is shown.
        if (!c.expect.empty()) {
            EXPECT_LT(back->imageView()->frame().maxX(), back->titleLabel()->frame().x());
        }
        // The back button must end before the bar's centred title begins; 1e-6 absorbs
        // floating-point error.
        EXPECT_LE(back->frame().maxX(), nav->navigationBar()->titleLabel()->frame().x() + 1e-6);
    }
}

TEST_F(NavigationChrome, CustomBackImageReplacesChevronAndTitle) {
    auto nav = std::make_shared<NavigationController>(page("消息"));
    auto image = gfx::Image::solidColor(gfx::Color::rgb(255, 0, 0), {24, 24});
    // The image is set on the bar's look before the push, and the back button then shows that
    // image with no title.
    nav->navigationBar()->mutableLook().backIndicatorImage = image;
    showWindow(nav);
    nav->pushViewController(page("详情"), false);
    drain();
    auto back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->currentImage(), image);
    EXPECT_FALSE(back->title().has_value());
}

// The same back button and title label objects must still be in place after the bar and the window
// relayout.
TEST_F(NavigationChrome, ItemViewsSurviveLayoutPasses) {
    auto second = page("详情");
    auto nav = showPair(page("消息"), second);
    auto bar = nav->navigationBar();
    auto back = bar->backButton();
    auto title = bar->titleLabel();
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    window_->setNeedsLayout();
    window_->layoutIfNeeded();
    EXPECT_EQ(bar->backButton(), back);
    EXPECT_EQ(bar->titleLabel(), title);
    EXPECT_EQ(back->superview(), bar);
    // A title change relays the bar but keeps the button.
    second->navigationItem()->setTitle("新的详情");
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->backButton(), back);
    EXPECT_EQ(title->text(), "新的详情");
    // The held button still pops.
    drive::tap(*back);
    // Advancing by the transition duration lets the animated pop finish, leaving one page and no
    // back button.
    advance(kNavigationTransitionDuration);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(bar->backButton(), nullptr);
}

// A case pops when the drag passes half the 375-point width (250 > 187.5) or is a quick flick (115
// points in 0.05 s). A drag starting at x = 40 lies outside the edge zone.
TEST_F(NavigationChrome, SwipeBackFromTheLeftEdgeFinishesOrCancels) {
    struct Case {
        const char* name;
        double startX, endX, seconds;
        bool disabled, hookRefuses;
        bool popped;
    };
    const Case cases[] = {
        {"past half, slowly", 5, 250, 2.0, false, false, true},
        {"short fast flick", 5, 120, 0.05, false, false, true},
        {"short and slow: cancels", 5, 120, 2.0, false, false, false},
        {"starts away from the edge", 40, 300, 2.0, false, false, false},
        {"interactive pop disabled", 5, 300, 2.0, true, false, false},
        {"a pop hook refuses", 5, 300, 2.0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto top = page("详情");
        top->setInteractivePopDisabled(c.disabled);
        auto nav = showPair(page("消息"), top);
        // The hook is registered on the class as a whole, so it is removed after each case to keep
        // it from affecting later cases.
        uint64_t hook = NavigationController::addShouldPopHook([&](NavigationController&, ViewController&) { return !c.hookRefuses; });
        // Halfway through the drag the pages follow the finger.
        drive::touchDown({c.startX, 400});
        // The drag runs in 10 steps, each waiting a tenth of the duration and moving a tenth of
        // the distance. In the first case that is 24.5 points every 0.2 s.
        const int steps = 10;
        for (int i = 1; i <= steps; ++i) {
            drive::wait(c.seconds / steps);
            drive::touchMove({c.startX + (c.endX - c.startX) * i / steps, 400});
            if (i == steps / 2 && c.popped) {
                // The presented centre minus half the width gives the page's left edge, so a
                // positive value means the page has moved right with the finger.
                double x = top->view()->presentationValue("position", mediaTime())->as<gfx::Point>().x - 375 / 2.0;
                EXPECT_GT(x, 0);
                EXPECT_TRUE(nav->isTransitioning());
            }
        }
        drive::touchUp({c.endX, 400});
        // One second lets the finishing or cancelling animation end. Either way, the top page's
        // view then fills the 375 × 812 screen.
        advance(1);
        NavigationController::removeShouldPopHook(hook);
        EXPECT_EQ(nav->viewControllers().size(), c.popped ? 1u : 2u);
        EXPECT_FALSE(nav->isTransitioning());
        EXPECT_EQ(nav->topViewController()->view()->frame(), (gfx::Rect{0, 0, 375, 812}));
        // A cancelled swipe leaves the top page's view in the container.
        if (!c.popped) {
            EXPECT_EQ(top->view()->superview(), nav->containerView());
        }
    }
}

// The tab bar is hidden while a page that asks for it, or any page above it, is on the stack. It
// is shown again when that page is popped or another tab is selected.
TEST_F(NavigationChrome, HidesBottomBarWhenPushedHidesAndRestoresTheTabBar) {
    auto nav = std::make_shared<NavigationController>(page("消息"));
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, page("我的")});
    showWindow(tabs);
    drain();
    auto bar = tabs->tabBar();
    EXPECT_FALSE(bar->isHidden());
    auto detail = page("详情");
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, false);
    EXPECT_TRUE(bar->isHidden());
    // A page pushed above it keeps the bar hidden.
    nav->pushViewController(page("更多"), false);
    EXPECT_TRUE(bar->isHidden());
    nav->popToRootViewController(false);
    EXPECT_FALSE(bar->isHidden());
    // Switching tabs away from a stack that hides it shows the bar.
    nav->pushViewController(detail, false);
    EXPECT_TRUE(bar->isHidden());
    // The second tab holds no navigation stack, so the bar shows there and hides again when the
    // first tab returns.
    tabs->setSelectedIndex(1);
    EXPECT_FALSE(bar->isHidden());
    tabs->setSelectedIndex(0);
    EXPECT_TRUE(bar->isHidden());
}
