// Placeholders by type, the loading animation, and showing/removing them on hosts
// (scrolling saved and restored exactly, one container per host, weak attachment).
#include <gtest/gtest.h>

#include <thread>

#include "UIColor+Theme.h"
#include "UIView+KLPlaceholderView.h"
#include "platform/ui/UiTest.h"
#include "ui/ScrollView.h"
#include "ui/TouchDriver.h"

using uitest::UiTest;

namespace {

// Fixture: a page in a key window holding a 375×600 scroll view with 2000 points of content, so
// the host can scroll. Each test shows and removes placeholders on that host.
class Placeholders : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_shared<ui::ViewController>();
        showWindow(page);
        // This frame is what the container must match exactly when shown (0, 0, 375, 600 in the
        // removal test).
        host = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 375, 600});
        host->setContentSize({375, 2000});
        page->view()->addSubview(host);
    }
    std::shared_ptr<ui::ViewController> page;
    std::shared_ptr<ui::ScrollView> host;
};

// Returns the placeholder on the host's container as a KLPlaceholderView. It is null when the host
// has no container, or when the container holds a view of another class (such as a custom one), so
// callers check before dereferencing.
std::shared_ptr<KLPlaceholderView> shownPlaceholder(ui::View& host) {
    auto c = yf_placeholderContainer(host);
    return c ? std::dynamic_pointer_cast<KLPlaceholderView>(c->placeHolderView()) : nullptr;
}

}  // namespace

TEST_F(Placeholders, EachTypeHasItsPictureTextColourAndButton) {
    // One row per type and handler choice: expected picture name, title text, title colour and
    // button title. A null button means the button must be hidden.
    struct Case {
        int64_t type;
        bool handler;
        const char* image;
        const char* text;
        gfx::Color color;
        const char* button;  // null: hidden
    };
    // The theme's readable grey: the texts must stand out from the page (at least 3:1).
    const gfx::Color grey = UIColor::textDarkGrayColor();
    // Types 1 and 5 appear twice because their button shows only when a handler is given. Type 4
    // shows its button even without one, and types 0, 2 and 3 never show it.
    const Case cases[] = {
        {0, true, "pic_placeholder_Logo", "正在加载", UIColor::textBlackColor(), nullptr},
        {1, true, "icon_placeholder_noData", "暂无数据", grey, "刷新列表"},
        {1, false, "icon_placeholder_noData", "暂无数据", grey, nullptr},
        {2, true, "icon_placeholder_noSearchData", "无搜索结果", grey, nullptr},
        {3, true, "icon_placeholder_noMessage", "暂无消息", grey, nullptr},
        {4, false, "icon_placeholder_noNet", "暂无网络", grey, "重新加载"},
        {5, true, "icon_placeholder_noConnect_data", "暂无通话记录", grey, "刷新列表"},
        {5, false, "icon_placeholder_noConnect_data", "暂无通话记录", grey, nullptr},
    };
    for (const auto& c : cases) {
        // Each failure is tagged with, for example, "5 without handler", so the failing row can be
        // found.
        SCOPED_TRACE(std::to_string(c.type) + (c.handler ? " with handler" : " without handler"));
        // The title is empty so each type's own text is checked. The handler is either a no-op
        // lambda or null.
        auto p = KLPlaceholderView::placeholderWithTypeTitleExpandHandle(c.type, "",
                                                                         c.handler ? std::function<void()>([] {}) : nullptr);
        auto expected = gfx::Image::named(c.image);
        // Asserting first stops the row, so a missing picture cannot make the equality below pass
        // by comparing two nulls.
        ASSERT_TRUE(expected) << "the build draws every placeholder picture";
        EXPECT_EQ(p->indicatorView()->image(), expected);
        EXPECT_EQ(p->titleLabel()->text(), c.text);
        EXPECT_EQ(p->titleLabel()->textColor(), c.color);
        EXPECT_EQ(p->expandBtn()->isHidden(), c.button == nullptr);
        if (c.button) {
            EXPECT_EQ(p->expandBtn()->title(), c.button);
        }
        // Only type 0 shows the animation view. Its layout also picks which top constraint is
        // active: the animation one for type 0 and the button one otherwise, so exactly one of the
        // two is active in every row.
        EXPECT_EQ(p->animationView()->isHidden(), c.type != 0);
        EXPECT_EQ(p->animationTopContraint()->isActive(), c.type == 0);
        EXPECT_EQ(p->expandTopContraint()->isActive(), c.type != 0);
    }
    // A non-empty title replaces the type's text; an empty one keeps it.
    EXPECT_EQ(KLPlaceholderView::placeholderWithTypeTitle(1, "还没有会话")->titleLabel()->text(), "还没有会话");
    EXPECT_EQ(KLPlaceholderView::placeholderWithTypeTitle(1, "")->titleLabel()->text(), "暂无数据");
}

// The handler is wired to the button alone; taps elsewhere on the placeholder must not reach it.
TEST_F(Placeholders, TheButtonRunsTheHandlerAndTheContainerDoesNot) {
    int taps = 0;
    yf_showPlaceholderViewWithTypeTapHandle(host, 1, [&] { ++taps; });
    auto p = shownPlaceholder(*host);
    ASSERT_TRUE(p);
    // Layout is forced before tapping so the button has a frame the touch driver can hit.
    window_->layoutIfNeeded();
    ui::drive::tap(*p->expandBtn());
    EXPECT_EQ(taps, 1);
    // Point (10, 10) in host coordinates lies on the full-size container, away from the centred
    // button.
    ui::drive::tap(ui::drive::pointIn(*host, {10, 10}));  // elsewhere on the placeholder
    EXPECT_EQ(taps, 1);

    // "Reload" shows without a handler; tapping it then does nothing.
    yf_showPlaceholderViewWithTypeTapHandle(host, 4, nullptr);
    window_->layoutIfNeeded();
    // The count stays at 1: a null handler leaves the button with nothing that counts.
    ui::drive::tap(*shownPlaceholder(*host)->expandBtn());
    EXPECT_EQ(taps, 1);
}

TEST_F(Placeholders, ShowingTwiceKeepsOneContainerAndRemovalRestoresScrollingExactly) {
    // Runs with scrolling both on and off to prove that removal restores the host's own value
    // instead of always turning scrolling on.
    for (bool scrolling : {true, false}) {
        SCOPED_TRACE(scrolling ? "scrolling on" : "scrolling off");
        host->setScrollEnabled(scrolling);
        yf_showPlaceholderViewWithTypeTapHandle(host, 1, nullptr);
        auto container = yf_placeholderContainer(*host);
        auto first = shownPlaceholder(*host);
        // A second show on the same host, with another type, reuses the container. It swaps in a
        // new placeholder and detaches the first one.
        yf_showPlaceholderViewWithTypeTapHandle(host, 3, nullptr);
        EXPECT_EQ(yf_placeholderContainer(*host), container);
        EXPECT_NE(shownPlaceholder(*host), first);
        EXPECT_EQ(first->superview(), nullptr);
        EXPECT_EQ(shownPlaceholder(*host)->type(), 3);
        // Scrolling is off while a placeholder is shown, whatever it was before. The container
        // covers exactly the host's frame and sits above every other subview.
        EXPECT_FALSE(host->isScrollEnabled());
        EXPECT_EQ(container->frame(), (gfx::Rect{0, 0, 375, 600}));
        EXPECT_EQ(host->subviews().back(), container);  // topmost

        yf_removePlaceholderView(host);
        // Removal restores the value saved at the first show, detaches the container and forgets
        // it.
        EXPECT_EQ(host->isScrollEnabled(), scrolling);
        EXPECT_EQ(container->superview(), nullptr);
        EXPECT_EQ(yf_placeholderContainer(*host), nullptr);
    }
}

TEST_F(Placeholders, RemoveWithoutShowDoesNothing) {
    // Scrolling is turned off first, so a remove that wrongly restored a value would turn it on
    // and fail the check below.
    host->setScrollEnabled(false);
    auto before = host->subviews().size();
    yf_removePlaceholderView(host);
    yf_removePlaceholderView(nullptr);
    EXPECT_FALSE(host->isScrollEnabled());
    EXPECT_EQ(host->subviews().size(), before);
    // A second remove after a show is again a no-op.
    yf_showPlaceholderViewWithTypeTapHandle(host, 2, nullptr);
    yf_removePlaceholderView(host);
    // Scrolling is switched off by hand after the first remove. The second remove must not apply
    // the saved value again.
    host->setScrollEnabled(false);
    yf_removePlaceholderView(host);
    EXPECT_FALSE(host->isScrollEnabled());
}

TEST_F(Placeholders, AHostThatDroppedItsSubviewsGetsANewContainer) {
    yf_showPlaceholderViewWithTypeTapHandle(host, 1, nullptr);
    // Held only weakly, so the test can see whether anything else still owns the container.
    std::weak_ptr<YFPlaceholderContainer> old = yf_placeholderContainer(*host);
    // Iterates over a copy of the list because removeFromSuperview changes host->subviews() during
    // the loop.
    for (auto& sub : std::vector<std::shared_ptr<ui::View>>(host->subviews())) sub->removeFromSuperview();
    EXPECT_TRUE(old.expired());  // the attachment does not keep it alive
    EXPECT_EQ(yf_placeholderContainer(*host), nullptr);

    yf_showPlaceholderViewWithTypeTapHandle(host, 2, nullptr);
    auto fresh = yf_placeholderContainer(*host);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->superview(), host);
    EXPECT_EQ(shownPlaceholder(*host)->type(), 2);
    // Scrolling still comes back as it was before the very first show.
    yf_removePlaceholderView(host);
    // The first container died without a remove, yet the value saved before the first show (on) is
    // still what comes back.
    EXPECT_TRUE(host->isScrollEnabled());

    // A container held elsewhere and moved to another view is not this host's any more.
    yf_showPlaceholderViewWithTypeTapHandle(host, 1, nullptr);
    auto moved = yf_placeholderContainer(*host);
    // Re-parenting onto the page's view means the host is no longer the container's superview, so
    // the next show on the host builds a new one.
    page->view()->addSubview(moved);
    yf_showPlaceholderViewWithTypeTapHandle(host, 1, nullptr);
    EXPECT_NE(yf_placeholderContainer(*host), moved);
    EXPECT_EQ(moved->superview(), page->view());
}

TEST_F(Placeholders, LoadingAnimatesWhileAttachedAndEachShowAnimatesAnew) {
    yf_showPlaceholderViewWithTypeTapHandle(host, 0, nullptr);
    auto first = shownPlaceholder(*host);
    EXPECT_TRUE(first->animationView()->isAnimating());
    // The loading animation runs 11 frames over 0.8 seconds.
    EXPECT_EQ(first->animationView()->animationImages().size(), 11u);
    EXPECT_EQ(first->animationView()->animationDuration(), 0.8);
    // Replaced by another placeholder, it leaves its superview: the animation stops and
    // its frames go.
    yf_showPlaceholderViewWithTypeTapHandle(host, 1, nullptr);
    EXPECT_FALSE(first->animationView()->isAnimating());
    EXPECT_TRUE(first->animationView()->animationImages().empty());
    yf_removePlaceholderView(host);

    yf_showPlaceholderViewWithTypeTapHandle(host, 0, nullptr);
    auto second = shownPlaceholder(*host);
    // Each loading show builds a new placeholder, so its animation starts fresh rather than
    // resuming the stopped one.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->animationView()->isAnimating());
}

TEST_F(Placeholders, ContainerInsetsAndTapHandler) {
    auto custom = std::make_shared<ui::View>(gfx::Rect{0, 0, 100, 50});
    int taps = 0;
    // The insets are top 10, left 20, bottom 30 and right 40.
    yf_showCustomPlaceholderViewEdgeInsetTapHandle(host, custom, {10, 20, 30, 40}, [&] { ++taps; });
    auto container = yf_placeholderContainer(*host);
    ASSERT_TRUE(container);
    container->layoutIfNeeded();
    // Each inset is added to its edge: bottom and right reach beyond the container.
    EXPECT_EQ(container->contentView()->frame(), (gfx::Rect{20, 10, 395, 620}));
    // The custom view is centred in the content view's own bounds.
    EXPECT_EQ(custom->center(), (gfx::Point{container->contentView()->bounds().midX(), container->contentView()->bounds().midY()}));
    EXPECT_TRUE(container->tapGesture()->isEnabled());
    window_->layoutIfNeeded();
    // A tap inside the container runs the container's handler once.
    ui::drive::tap(ui::drive::pointIn(*host, {200, 300}));
    EXPECT_EQ(taps, 1);
    // Clearing the handler also disables the gesture, so the container stops taking taps.
    container->setYf_containerTapHandle(nullptr);
    EXPECT_FALSE(container->tapGesture()->isEnabled());
    // A null placeholder changes nothing.
    yf_showCustomPlaceholderViewTapHandle(host, nullptr, nullptr);
    EXPECT_EQ(container->placeHolderView(), custom);
}

TEST_F(Placeholders, ShowsFromAnotherThreadRunOnTheMainThread) {
    // Called on a worker thread, the show returns without touching any view.
    std::thread worker([&] { yf_showPlaceholderViewWithTypeTapHandle(host, 3, nullptr); });
    worker.join();
    EXPECT_EQ(yf_placeholderContainer(*host), nullptr);  // not yet: it waits for the main queue
    // Draining runs the queued main-thread work, after which the placeholder is present.
    drain();
    ASSERT_TRUE(shownPlaceholder(*host));
    EXPECT_EQ(shownPlaceholder(*host)->type(), 3);
}
