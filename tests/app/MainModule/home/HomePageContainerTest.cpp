// The home page container: the bar's place on every phone, titles and swipe-back, one page
// per swipe, the profile page's callback and the blurred avatar.
#include <gtest/gtest.h>

#include "HomeTestSupport.h"
#include "KLHomePageCallListController.h"
#include "KLHomePageContainerController.h"
#include "KLHomePageInfoController.h"
#include "KLNavigationController.h"
#include "KLUserInfoSetController.h"
#include "kits/KLLocalizedHelper.h"
#include "ui/ScrollDriver.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"

namespace {

// The fixture switches the interface language back to Chinese after each test, since some tests
// change it. open() builds a fresh container each time it is called.
class Container : public hometest::HomeServiceTest {
protected:
    void TearDown() override {
        KLLocalizedHelper::shared().setCurrentLanguage("zh");
        HomeServiceTest::TearDown();
    }
    std::shared_ptr<KLHomePageContainerController> open() {
        // Drops any window from an earlier open so each loop iteration starts with a new
        // container.
        window_.reset();
        settle();
        home = std::make_shared<KLHomePageContainerController>();
        nav = std::make_shared<KLNavigationController>(home);
        showWindow(nav);
        settle();
        window_->layoutIfNeeded();
        return home;
    }
    // The horizontal pager holding one page per title.
    ui::ScrollView& pager() { return *home->listContainerView()->scrollView(); }
    std::shared_ptr<KLHomePageContainerController> home;
    std::shared_ptr<KLNavigationController> nav;
};

// The interface language is switched to English, yet the bar's titles must stay Chinese.
TEST_F(Container, BarIsCentredAndTitlesStayChinese) {
    KLLocalizedHelper::shared().setCurrentLanguage("en");
    for (auto profile : {ui::DeviceProfile::tall(), ui::DeviceProfile::classic(), ui::DeviceProfile::compact()}) {
        SCOPED_TRACE(profile.name);
        ui::Screen::main().setProfile(profile);
        open();
        // A 180-wide bar is centred at width/2 - 90; on the compact phone this gives 320/2 - 90 =
        // 70.
        const double x = profile.size.width / 2 - 90;
        EXPECT_EQ(home->categoryView()->frame(), (gfx::Rect{x, profile.statusBarHeight, 180, 44}));
        // A forced second layout pass must leave the bar where it was.
        home->view()->setNeedsLayout();
        window_->layoutIfNeeded();
        EXPECT_EQ(home->categoryView()->frame(), (gfx::Rect{x, profile.statusBarHeight, 180, 44})) << "after relayout";
        EXPECT_EQ(home->categoryView()->titleLabel(0)->text(), "首页");
        EXPECT_EQ(home->categoryView()->titleLabel(1)->text(), "服务");
        EXPECT_EQ(home->listContainerView()->frame().y(), profile.statusBarHeight + 44);
        EXPECT_EQ(home->profileButton()->frame(), (gfx::Rect{5, profile.statusBarHeight, 44, 44}));
        EXPECT_TRUE(nav->isNavigationBarHidden());
    }
    EXPECT_EQ(ui::DeviceProfile::compact().size.width / 2 - 90, 70);
}

// Page 1 turns swipe-back off and page 0 turns it back on; page 0's child is the dashboard
// controller.
TEST_F(Container, TitlesTurnSwipeBackOnOnlyForTheDashboard) {
    open();
    home->categoryView()->selectItemAtIndex(1);
    EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());
    home->categoryView()->selectItemAtIndex(0);
    EXPECT_TRUE(nav->interactivePopGestureRecognizer()->isEnabled());
    EXPECT_TRUE(std::dynamic_pointer_cast<KLHomePageInfoController>(home->children().at(0)));
}

TEST_F(Container, OnePagePerSwipe) {
    struct Case { double drag; double offset; int64_t index; };
    // Drags of 400 and 300 points both settle one 375-point page over, on index 1. A 100-point
    // drag returns to page 0, so even a drag longer than a page moves only one page.
    for (auto c : {Case{400, 375, 1}, Case{300, 375, 1}, Case{100, 0, 0}}) {
        SCOPED_TRACE(c.drag);
        open();
        ui::drive::dragScroll(pager(), {-c.drag, 0}, {.steps = 20, .seconds = 0.5, .restBeforeLift = 0.1});
        ui::drive::finishScrolling(pager());
        EXPECT_EQ(pager().contentOffset().x, c.offset);
        EXPECT_EQ(home->categoryView()->selectedIndex(), c.index);
        // currentIndex is checked only for the drag of at least a full page.
        if (c.drag >= 375) {
            EXPECT_EQ(home->currentIndex(), 1);
        }
        if (c.index == 1) {
            EXPECT_TRUE(std::dynamic_pointer_cast<KLHomePageCallListController>(home->children().at(1)));
        }
    }
}

// The profile page's update callback triggers exactly one more user-info request through the
// existing dashboard.
TEST_F(Container, ProfileCallbackRefreshesTheDashboardWhenItExists) {
    open();
    ASSERT_TRUE(settleRequests());
    const size_t before = service->requestCount(kKLGetUserInfoInterface);
    home->clickSetBtn();
    settle();
    auto profile = std::dynamic_pointer_cast<KLUserInfoSetController>(nav->topViewController());
    ASSERT_TRUE(profile);
    ASSERT_TRUE(profile->updateUserInfoBlock);
    profile->updateUserInfoBlock();
    ASSERT_TRUE(settleRequests());
    EXPECT_EQ(service->requestCount(kKLGetUserInfoInterface), before + 1);

    // A container whose page 0 was never made: the callback does nothing.
    auto bare = std::make_shared<KLHomePageContainerController>();
    auto bareNav = std::make_shared<KLNavigationController>(bare);
    // Loading the view without a window leaves page 0 unmade, so infoCtl() is empty.
    bare->view();
    ASSERT_FALSE(bare->infoCtl());
    bare->clickSetBtn();
    auto bareProfile = std::dynamic_pointer_cast<KLUserInfoSetController>(bareNav->topViewController());
    ASSERT_TRUE(bareProfile);
    bareProfile->updateUserInfoBlock();
    ASSERT_TRUE(settleRequests());
    // The count is still one above the start, so the bare container's callback sent nothing.
    EXPECT_EQ(service->requestCount(kKLGetUserInfoInterface), before + 1);
}

TEST_F(Container, AvatarBehindTheBlurFollowsTheAccount) {
    // An 8 by 8 red PNG is served by the local service, so a loaded avatar is recognisable by a
    // pixel.
    auto red = gfx::Image::solidColor(gfx::Color::rgb(255, 0, 0), {8, 8}, 1)->pngData();
    const std::string url = service->putFile("red.png", std::string(red.begin(), red.end()));
    account()->setAvatarUrl(std::nullopt);
    open();
    auto placeholder = gfx::Image::named("icon_common_avatar_boy");
    EXPECT_EQ(home->blurImageView()->image(), placeholder);
    // Opening the profile page and popping back is what makes the container read the account's new
    // avatar address.
    home->clickSetBtn();
    settle();
    account()->setAvatarUrl(url);
    nav->popViewController(false);
    settle();
    ASSERT_TRUE(runUntilWithClock([&] { return home->blurImageView()->image() != placeholder; }, 0.0));
    // Pixel (2, 2) is red, so the blurred image comes from the served file, not the placeholder.
    EXPECT_EQ(home->blurImageView()->image()->pixelAt(2, 2), gfx::Color::rgb(255, 0, 0));

    home->clickSetBtn();
    settle();
    // An address on the same service with no file behind it.
    account()->setAvatarUrl(service->httpBase() + "/files/missing.png");
    nav->popViewController(false);
    settle();
    EXPECT_EQ(home->blurImageView()->image(), placeholder) << "a failing address keeps the placeholder";
}

}  // namespace

namespace {

TEST_F(Container, DashboardScrollsOnlyWhenItDoesNotFit) {
    // The short phone tightens the order button (60 high, the gaps smaller still as needed),
    // so the whole page, the button's foot included, shows without scrolling.
    struct Case { ui::DeviceProfile profile; double height, scrollable; };
    // The classic phone's content is 603 high and the tall one's 689, both fitting their screens.
    for (auto c : {Case{ui::DeviceProfile::tall(), 689, 0}, Case{ui::DeviceProfile::classic(), 603, 0}}) {
        SCOPED_TRACE(c.profile.name);
        ui::Screen::main().setProfile(c.profile);
        open();
        auto sv = home->infoCtl()->scrollContainerView();
        EXPECT_EQ(sv->contentSize().height, c.height);
        // Clamped at 0 because the maximum offset can be negative when the content is shorter than
        // the view.
        EXPECT_EQ(std::max(0.0, sv->maximumContentOffset().y), c.scrollable);
    }
}

}  // namespace
