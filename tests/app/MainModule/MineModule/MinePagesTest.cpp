// The mine, about and agreement pages and the version prompt: opened by route, the mine
// page's language buttons, the about rows' destinations, the agreement rows, and the
// prompt's forced and optional forms.
#include <gtest/gtest.h>

#include "KLAboutController.h"
#include "KLAboutFooterView.h"
#include "KLAboutHeaderView.h"
#include "KLAboutItemCell.h"
#include "KLControllerPushHelper.h"
#include "KLFeedbackController.h"
#include "KLInterfaceConfig.h"
#include "KLLanguageTagView.h"
#include "KLMineAmountCell.h"
#include "KLMineController.h"
#include "KLPageRegistry.h"
#include "KLPrivacyPolicyController.h"
#include "KLVersionUpdateController.h"
#include "KLWebViewController.h"
#include "MineTestSupport.h"
#include "foundation/Bundle.h"
#include "kits/KLCalculateHelper.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/TouchDriver.h"

namespace {

// Fixture for the mine-area pages. Each test starts with the app's pages registered and the
// application's list of opened URLs emptied, so openedURLs() shows only what that test opened, in
// order.
class MinePages : public minetest::MinePageTest {
protected:
    void SetUp() override {
        MinePageTest::SetUp();
        // Done before any test routes, so every lookup by class name that the tests make comes
        // after registration.
        KLRegisterAppPages();
        ui::Application::shared().clearOpenedURLs();
    }
    // A main tab over a navigation controller, as the app has it, and a route to `page`.
    std::shared_ptr<ui::ViewController> route(const std::string& page) {
        // Each call builds a new navigation controller with a plain root and replaces nav. The
        // earlier stack is dropped, and the root stays at viewControllers().front() for the tests
        // to compare against.
        nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
        auto tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({nav});
        showWindow(tabs);
        ui::Application::shared().becomeActive();
        settle();
        // Only a "page" key holding the class name is passed, with no navigation controller. The
        // tests then read the pushed page from nav's top, through the tab bar now shown.
        KLControllerPushHelper::pushControllerWithPushParamer({{"page", page}});
        settle();
        window_->layoutIfNeeded();
        // Settling runs the queued push, and layout gives the frames the tests compare. Only then
        // is the top page the routed one.
        return nav->topViewController();
    }
    // Taps a row of section 0, then settles and lays out, so a pushed page or the cleared
    // selection can be read at once.
    void tap(ui::TableView& table, int64_t row) {
        table.tapRow({0, row});
        settle();
        window_->layoutIfNeeded();
    }
};

// Each of the four class names must be registered, routable, constructible by the registry, and
// leave a page above the root.
TEST_F(MinePages, EachOpensByItsClassName) {
    for (const char* name : {"KLMineController", "KLFeedbackController", "KLAboutController", "KLPrivacyPolicyController"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(KLPageRegistry::hasPage(name));
        auto top = route(name);
        ASSERT_TRUE(top);
        EXPECT_EQ(KLPageRegistry::makePage(name) != nullptr, true);
        // The top differs from the root, so the route pushed a page rather than leaving the stack
        // as it was.
        EXPECT_NE(top, nav->viewControllers().front());
    }
}

TEST_F(MinePages, MinePageShowsTheAccountAndHidesTheLanguageButtonsOnScroll) {
    // The nickname and balance are set before the route, so the page's first layout already shows
    // them.
    account()->setNickname(std::string("林悦"));
    account()->setBalance(std::string("1280.5"));
    auto mine = std::dynamic_pointer_cast<KLMineController>(route("KLMineController"));
    ASSERT_TRUE(mine);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(mine->headerView()->frame().height(), 188);
    EXPECT_EQ(mine->headerView()->nameLabel()->text(), "林悦");
    auto amount = std::dynamic_pointer_cast<KLMineAmountCell>(mine->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(amount);
    // The expected text uses the same formatter. The test therefore fixes the "余额：" prefix, the
    // "CNY" suffix and the use of formatFloat, not one rendering of 1280.5.
    EXPECT_EQ(amount->titleLabel()->attributedText()->string(), "余额：" + KLCalculateHelper::formatFloat(1280.5f) + "CNY");
    auto tags = mine->languageTagView();
    EXPECT_EQ(tags->frame().width(), 168);
    EXPECT_TRUE(tags->chinaBtn()->isSelected());
    auto& table = *mine->tableView();
    // The resting offset is the status bar height plus 44, negated. With a 44-point status bar it
    // is -(44 + 44) = -88.
    const double rest = -(ui::Screen::main().profile().statusBarHeight + 44);
    EXPECT_EQ(table.contentOffset().y, rest);
    // The tags stay shown at rest or when pulled down, hide as soon as content scrolls 1 point up
    // past rest, and come back at rest.
    table.setContentOffset({0, rest - 30});  // pulled down
    EXPECT_FALSE(tags->isHidden());
    table.setContentOffset({0, rest + 1});
    EXPECT_TRUE(tags->isHidden());
    table.setContentOffset({0, rest});
    EXPECT_FALSE(tags->isHidden());
    // The rows lead to the about and agreement pages; the balance card and "联系我们" nowhere.
    tap(table, 0);
    EXPECT_EQ(nav->topViewController(), mine);
    table.tapRow({1, 2});
    settle();
    EXPECT_EQ(nav->topViewController(), mine);
    table.tapRow({1, 0});
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<KLAboutController>(nav->topViewController()));
}

// Without a bar, the page pushed over another carries its own way back: the page beneath may
// have switched the swipe off (the home page's "服务" tab does). First in its stack it has none.
TEST_F(MinePages, MinePageOverAnotherGoesBackFromItsButtonEvenWithTheSwipeOff) {
    // Routed as in the test above, so the mine page sits over the root and has a page to go back
    // to.
    auto mine = std::dynamic_pointer_cast<KLMineController>(route("KLMineController"));
    ASSERT_TRUE(mine);
    // With the swipe off, the page's own button is the only way back left.
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    auto back = mine->backButton();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isHidden());
    // The button and the language tags must not overlap, so a tap on one cannot land on the other.
    EXPECT_FALSE(back->frame().intersects(mine->languageTagView()->frame()));
    // Still there with the content pulled up under it, and nothing covers it.
    auto& table = *mine->tableView();
    // Scrolls the content 40 points up from where the table rests, so it runs under the button.
    table.setContentOffset({0, table.contentOffset().y + 40});
    window_->layoutIfNeeded();
    const gfx::Point c = ui::drive::centerOf(*back);
    auto hit = window_->hitTest(c, nullptr);
    // The hit at the button's centre must be the button or a view inside it. Any view laid over it
    // would catch the tap instead.
    EXPECT_TRUE(hit && hit->isDescendantOf(back.get()));
    ui::drive::tap(*back);
    settle();
    // Going back leaves just the root in the stack.
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // A mine page that is the root of its own navigation controller: there is nothing to go back
    // to, so its button is hidden.
    auto first = std::make_shared<KLMineController>();
    showWindow(std::make_shared<KLNavigationController>(first));
    settle();
    window_->layoutIfNeeded();
    EXPECT_TRUE(first->backButton()->isHidden());
}

TEST_F(MinePages, LanguageButtons) {
    // Built on its own at 168 by 44, outside any page.
    auto tags = std::make_shared<KLLanguageTagView>(gfx::Rect{0, 0, 168, 44});
    std::vector<uint64_t> chosen;
    tags->changeLanguageBlock = [&](uint64_t t) { chosen.push_back(t); };
    tags->layoutIfNeeded();
    // Three 56-point buttons are laid out right to left: Chinese at x 112, English at 56, Thai at
    // 0. Three times 56 is 168, the whole width.
    EXPECT_EQ(tags->chinaBtn()->frame(), (gfx::Rect{112, 0, 56, 44}));
    EXPECT_EQ(tags->englishBtn()->frame(), (gfx::Rect{56, 0, 56, 44}));
    EXPECT_EQ(tags->thaiBtn()->frame(), (gfx::Rect{0, 0, 56, 44}));
    EXPECT_FALSE(tags->chinaBtn()->isSelected());
    // The reload is what marks a selection: before it the Chinese button is unselected, and after
    // it a click on Chinese calls nothing.
    tags->reloadLanguageView();
    tags->clickChinaBtn();
    EXPECT_TRUE(chosen.empty()) << "the selected one does nothing";
    tags->clickThaiBtn();
    // A click on another language passes its value to the block, 2 for Thai, and moves the
    // selection to that button.
    EXPECT_EQ(chosen, std::vector<uint64_t>{2});
    EXPECT_TRUE(tags->thaiBtn()->isSelected());
    EXPECT_FALSE(tags->chinaBtn()->isSelected());
    EXPECT_EQ(tags->englishBtn()->title(), "English");
}

TEST_F(MinePages, AboutRows) {
    auto about = std::dynamic_pointer_cast<KLAboutController>(route("KLAboutController"));
    ASSERT_TRUE(about);
    EXPECT_EQ(about->title(), "关于");
    auto header = std::dynamic_pointer_cast<KLAboutHeaderView>(about->tableView()->headerViewForSection(0));
    ASSERT_TRUE(header);
    // The header reads "版本" followed directly by the bundle's short version, with no space
    // between.
    EXPECT_EQ(header->versionLabel()->text(), "版本" + fnd::Bundle::main().shortVersion());
    // On a phone with a home indicator the copyright sits 34 points up.
    auto footer = about->footerView();
    EXPECT_EQ(footer->frame().maxY(), about->view()->bounds().height() - 34);
    EXPECT_NE(footer->copyrightLabel()->text().find("Vesparin"), std::string::npos);
    auto last = std::dynamic_pointer_cast<KLAboutItemCell>(about->tableView()->cellForRow({0, 2}));
    ASSERT_TRUE(last);
    // Row 2, the last, shows its bottom line as well.
    EXPECT_FALSE(last->bottomLine()->isHidden());
    EXPECT_EQ(about->tableView()->rectForRow({0, 0}).height(), 54);

    // Row 1 opens the store address through the application instead of pushing a page. The about
    // page stays on top with no row left selected.
    tap(*about->tableView(), 1);
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{KLAboutController::appStoreUrl()});
    // The address is a fixed prefix followed by the bundle's KLAppStoreId value; the dereference
    // needs that key to be present.
    EXPECT_EQ(KLAboutController::appStoreUrl(), "https://apps.apple.com/us/app/id" +
                                                    *fnd::Bundle::main().infoValue("KLAppStoreId"));
    EXPECT_EQ(nav->topViewController(), about);
    EXPECT_FALSE(about->tableView()->indexPathForSelectedRow());
    // Row 2 pushes a web page at the config's logout URL.
    tap(*about->tableView(), 2);
    auto web = std::dynamic_pointer_cast<KLWebViewController>(nav->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), KLInterfaceConfig::shared().logoutUrl());
    // Pops back to the about page, with no animation, before row 0 is tested.
    nav->popViewController(false);
    settle();
    tap(*about->tableView(), 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<KLFeedbackController>(nav->topViewController()));
}

TEST_F(MinePages, AgreementRows) {
    auto list = std::dynamic_pointer_cast<KLPrivacyPolicyController>(route("KLPrivacyPolicyController"));
    ASSERT_TRUE(list);
    auto& table = *list->aTableView();
    // The table's bottom equals the view's bottom.
    EXPECT_EQ(table.frame().maxY(), list->view()->bounds().height()) << "runs under the home indicator";
    // The first row's separator is inset 15 points, while the last row's runs the full width.
    EXPECT_EQ(table.cellForRow({0, 0})->separatorInset().left, 15);
    EXPECT_EQ(table.cellForRow({0, 1})->separatorInset().left, 0);
    struct Case { int64_t row; std::string url; };
    // Each row pushes a web page at its own config URL with sharing off. Popping it returns to the
    // list with no row still selected.
    for (const auto& c : {Case{0, KLInterfaceConfig::shared().privacyUrl()},
                          Case{1, KLInterfaceConfig::shared().userProtocolUrl()}}) {
        SCOPED_TRACE(c.row);
        tap(table, c.row);
        auto web = std::dynamic_pointer_cast<KLWebViewController>(nav->topViewController());
        ASSERT_TRUE(web);
        EXPECT_EQ(web->url(), c.url);
        EXPECT_FALSE(web->isShareEnable());
        nav->popViewController(false);
        settle();
        EXPECT_FALSE(table.indexPathForSelectedRow());
    }
}

TEST_F(MinePages, VersionPrompt) {
    struct Case { bool forced; std::string version, url; const char* title; bool closesOnUpdate; };
    // An empty version gives the title "有新版本"; otherwise the title is "是否升级到新版本？". A forced prompt
    // has no close button and stays up after update. An empty URL opens nothing, yet the optional
    // prompt still closes.
    const Case cases[] = {{true, "2.3.0", "https://m.vesparin.com/d", "是否升级到新版本？", false},
                          {false, "", "https://m.vesparin.com/d", "有新版本", true},
                          {false, "2.3.0", "", "是否升级到新版本？", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + std::string(c.forced ? " forced" : " optional"));
        ui::Application::shared().clearOpenedURLs();
        auto base = std::make_shared<ui::ViewController>();
        showWindow(base);
        auto prompt = std::make_shared<KLVersionUpdateController>();
        prompt->setForceUpdate(c.forced);
        prompt->setTargetVersion(c.version);
        prompt->setTargetUrl(c.url);
        prompt->setUpdateContent("修复了一些问题");
        int closed = 0;
        prompt->setCloseHandler([&] { ++closed; });
        base->present(prompt, false);
        settle();
        window_->layoutIfNeeded();
        EXPECT_EQ(prompt->titleLabel()->text(), c.title);
        // The close button is absent exactly when the update is forced.
        EXPECT_EQ(prompt->closeButton() == nullptr, c.forced);
        // These frame values are the same in both forms.
        EXPECT_EQ(prompt->cardView()->frame().x(), 35);
        EXPECT_EQ(prompt->contentTextView()->frame().height(), 100);
        EXPECT_EQ(prompt->updateButton()->frame().height(), 36);
        if (auto close = prompt->closeButton()) {
            // When present, the close button sits 20 points below the card.
            EXPECT_EQ(close->frame().y(), prompt->cardView()->frame().maxY() + 20);
        }
        prompt->updateClicked();
        settle();
        // A URL is opened only when one was set.
        EXPECT_EQ(ui::Application::shared().openedURLs().size(), c.url.empty() ? 0u : 1u);
        EXPECT_EQ(base->presentedViewController() == nullptr, c.closesOnUpdate);
        // An optional prompt dismisses itself and calls the close handler once on update; a forced
        // one does neither.
        EXPECT_EQ(closed, c.closesOnUpdate ? 1 : 0);
    }
}

}  // namespace
