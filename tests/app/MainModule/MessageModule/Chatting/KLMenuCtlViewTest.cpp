/*
 * Tests the KLMenuCtlView pop-up menu: its size by item count, the button grid, placement around a
 * target rect, and the ways it is hidden. Those are touches elsewhere, a chosen item, typing,
 * keyboard and scroll notifications, and a newer menu. The global KLMenuCtlViewShowing flag is
 * shared between the menu and the touch hook, and the hook posts kUIApplicationDidTouchBeginNoti
 * only while the flag is set. SetUp clears the flag and shows an empty page. show() builds a menu
 * with types "0" to n-1, attaches it to the window and advances 0.2 s so the fade-in completes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KLMenuCtlView.h"
#include "UIApplication+MenuCtlGesture.h"
#include "foundation/NotificationCenter.h"
#include "platform/ui/UiTest.h"
#include "ui/Button.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/TouchDriver.h"

namespace {

std::vector<std::string> typesOf(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::to_string(i));
    return out;
}

class KLMenuCtlViewTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        // The flag outlives each test, so a menu left showing would change how touches are handled
        // here.
        KLMenuCtlViewShowing = false;
        page_ = std::make_shared<ui::ViewController>();
        showWindow(page_);
        window_->layoutIfNeeded();
    }
    std::shared_ptr<KLMenuCtlView> show(int n, const gfx::Rect& target) {
        auto menu = std::make_shared<KLMenuCtlView>();
        menu->setupItemTypes(typesOf(n));
        menu->setSuperViewTargetRect(window_, target);
        advance(0.2);
        return menu;
    }
    std::shared_ptr<ui::ViewController> page_;
};

TEST_F(KLMenuCtlViewTest, SizeByItemCount) {
    struct Row {
        int n;
        double width, height;
    };
    // The width grows by 56 per item from 64 up to five items (288), then stays there. A sixth
    // item adds a second row.
    const Row rows[] = {{1, 64, 76}, {2, 120, 76}, {3, 176, 76}, {4, 232, 76}, {5, 288, 77},
                        {6, 288, 148}, {9, 288, 148}};
    for (const auto& r : rows) {
        auto menu = show(r.n, {100, 400, 200, 60});
        EXPECT_EQ(menu->frame().size, (gfx::Size{r.width, r.height})) << r.n;
        // The menu sits above the target with a 6-point gap. Example: height 76 gives y 400 − 76 −
        // 6 = 318.
        EXPECT_EQ(menu->frame().y(), 400 - r.height - 6) << r.n;  // above, 6 apart
        menu->hideMenuCtlView(false);
    }
}

TEST_F(KLMenuCtlViewTest, ButtonsInRowsOfFiveWithARule) {
    auto menu = show(7, {100, 400, 200, 60});
    std::vector<std::shared_ptr<ui::View>> buttons, rules;
    for (const auto& v : menu->containerView()->subviews())
        (std::dynamic_pointer_cast<KLMenuCtlItemBtn>(v) ? buttons : rules).push_back(v);
    ASSERT_EQ(buttons.size(), 7u);
    ASSERT_EQ(rules.size(), 1u);
    // The buttons are 56 by 71, placed from x 4 in steps of 56. The sixth button starts a row at y
    // 72.
    EXPECT_EQ(buttons[0]->frame(), (gfx::Rect{4, 0, 56, 71}));
    EXPECT_EQ(buttons[4]->frame(), (gfx::Rect{228, 0, 56, 71}));
    EXPECT_EQ(buttons[5]->frame(), (gfx::Rect{4, 72, 56, 71}));
    // One rule separates the two rows. It is 0.5 high and inset 20 on each side of the 288 width,
    // leaving 248.
    EXPECT_EQ(rules[0]->frame(), (gfx::Rect{20, 71, 248, 0.5}));
    for (size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->tag(), static_cast<int64_t>(i));
    // Values outside 0 to 9 get no button but count.
    auto odd = std::make_shared<KLMenuCtlView>();
    // "12" is outside 0 to 9, so it gets no button but still counts as an item.
    odd->setupItemTypes({"0", "12"});
    EXPECT_EQ(odd->itemCount(), 2);
    EXPECT_EQ(odd->containerView()->subviews().size(), 1u);
}

TEST_F(KLMenuCtlViewTest, Placement) {
    // A target centred 20 from the left with two items: x 8, the arrow at 5.5.
    auto left = show(2, {0, 400, 40, 60});
    // Two items are 120 wide, and centring them on x 20 would start at −40, so the menu is pushed
    // to 8. The 13-wide arrow at 5.5 has its centre at 12, which is x 20 in the window, right
    // under the target's centre.
    EXPECT_EQ(left->frame().x(), 8);
    EXPECT_EQ(left->arrowImageView()->frame(), (gfx::Rect{5.5, 76 - 7, 13, 6}));
    // With the menu above the target, the panel fills the top 70 and the downward arrow sits below
    // it at 69.
    EXPECT_EQ(left->backgroundImageView()->frame(), (gfx::Rect{0, 0, 120, 70}));
    left->hideMenuCtlView(false);
    // Near the right edge: 8 from it.
    auto right = show(4, {355, 400, 20, 60});
    // 375 − 8 − 232 = 135 keeps the four-item menu 8 from the right edge.
    EXPECT_EQ(right->frame().x(), 375 - 8 - 232);
    right->hideMenuCtlView(false);
    // Near the status bar: below, the arrow pointing up.
    auto below = show(3, {100, 60, 200, 40});
    // Too close to the top, the menu goes 6 below the target and points its arrow up. The panel
    // moves down 5 to make room for the arrow.
    EXPECT_EQ(below->frame().y(), 60 + 40 + 6);
    EXPECT_EQ(below->arrowImageView()->frame().y(), 0);
    EXPECT_EQ(below->arrowImageView()->image(), gfx::Image::named("icon_menu_ctl_arrow_up"));
    EXPECT_EQ(below->backgroundImageView()->frame(), (gfx::Rect{0, 5, 176, 70}));
    below->hideMenuCtlView(false);
    // Room neither above nor below: half the screen's height.
    auto middle = show(3, {100, 60, 200, 700});
    // A target too tall for either side puts the menu at half the 812-point height.
    EXPECT_EQ(middle->frame().y(), 812 / 2.0);
}

TEST_F(KLMenuCtlViewTest, ATouchElsewhereHidesTheMenuAndStillReachesItsTarget) {
    int taps = 0;
    auto button = ui::Button::create(ui::ButtonType::Custom, {20, 700, 100, 40});
    button->addTarget([&](ui::Control&) { ++taps; }, ui::TouchUpInside);
    page_->view()->addSubview(button);
    auto menu = show(3, {100, 400, 200, 60});
    EXPECT_TRUE(KLMenuCtlViewShowing);
    ui::drive::tap(*button);
    advance(0.2);
    // The outside tap hides the menu and still reaches the button underneath.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(menu->superview(), nullptr);
    EXPECT_FALSE(KLMenuCtlViewShowing);

    // The panel around the buttons counts as elsewhere too.
    auto again = show(6, {100, 400, 200, 60});
    // The point lies in the six-item panel but not on a button, so it counts as outside.
    ui::drive::tap(ui::drive::pointIn(*again->backgroundImageView(), {280, 100}));
    advance(0.2);
    EXPECT_EQ(again->superview(), nullptr);
}

TEST_F(KLMenuCtlViewTest, ATouchOnAnItemReportsOnceAndHides) {
    int touchNotes = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kUIApplicationDidTouchBeginNoti, [&](const fnd::Notification&) { ++touchNotes; });
    std::vector<int64_t> chosen;
    auto menu = std::make_shared<KLMenuCtlView>();
    menu->setupItemTypes({"0", "4", "5"});
    menu->menuCtlClickItemBlock = [&](int64_t type) { chosen.push_back(type); };
    menu->setSuperViewTargetRect(window_, {100, 400, 200, 60});
    advance(0.2);
    ui::drive::tap(*menu->buttonOfType(4));
    advance(0.2);
    // Choosing item 4 calls the block once with that type, posts no touch notification and removes
    // the menu.
    EXPECT_EQ(chosen, (std::vector<int64_t>{4}));
    EXPECT_EQ(touchNotes, 0);
    EXPECT_EQ(menu->superview(), nullptr);
    EXPECT_FALSE(KLMenuCtlViewShowing);
    // With no menu on show, touches post nothing.
    ui::drive::tap({200, 200});
    EXPECT_EQ(touchNotes, 0);
}

TEST_F(KLMenuCtlViewTest, TypingTheKeyboardAndScrollingHideIt) {
    for (const char* name : {ui::kTextFieldTextDidChangeNotification, ui::kTextViewTextDidChangeNotification,
                             ui::kKeyboardWillChangeFrameNotification,
                             kKLMenuCtlViewShouldHideWhenScrollViewDidScrollNoti}) {
        auto menu = show(2, {100, 400, 200, 60});
        fnd::NotificationCenter::defaultCenter().post(name);
        // The flag stays set until the fade finishes.
        EXPECT_TRUE(KLMenuCtlViewShowing) << name;  // until the fade ends
        advance(0.2);
        EXPECT_EQ(menu->superview(), nullptr) << name;
        EXPECT_FALSE(KLMenuCtlViewShowing) << name;
    }
}

TEST_F(KLMenuCtlViewTest, ANewMenuReplacesTheOldOneAndKeepsShowing) {
    auto first = show(2, {100, 400, 200, 60});
    auto second = std::make_shared<KLMenuCtlView>();
    second->setupItemTypes(typesOf(3));
    second->setSuperViewTargetRect(window_, {100, 500, 200, 60});
    advance(0.2);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_NE(second->superview(), nullptr);
    // The first menu's removal must not fade the second or clear the shared flag.
    EXPECT_EQ(second->alpha(), 1);
    EXPECT_TRUE(KLMenuCtlViewShowing);
}

TEST_F(KLMenuCtlViewTest, TheTouchWatchIsInstalledOnce) {
    int notes = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kUIApplicationDidTouchBeginNoti, [&](const fnd::Notification&) { ++notes; });
    UIApplication_MenuCtlGesture_install();
    // The second install adds no second hook, so a touch is still posted only once.
    UIApplication_MenuCtlGesture_install();
    KLMenuCtlViewShowing = true;
    ui::drive::tap({200, 200});
    EXPECT_EQ(notes, 1);  // one hook, one post per began touch
    KLMenuCtlViewShowing = false;
}

}  // namespace
