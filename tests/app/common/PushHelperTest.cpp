// The page router: lookups, opening chats, routing page dictionaries, push taps, the
// sign-in page, the virtual phone call and the map apps.
#include <gtest/gtest.h>

#include "DVMT_BaseChatController.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLBigTitleNavigationView.h"
#include "KLControllerPushHelper.h"
#include "KLLoginAccountController.h"
#include "KLNavigationController.h"
#include "KLPageRegistry.h"
#include "KLUdpNetwork.h"
#include "KLWebViewController.h"
#include "ShellTestSupport.h"
#include "UIView+KLPlaceholderView.h"
#include "foundation/Clock.h"
#include "imlink/ConfigApi.h"
#include "platform/ui/UiTest.h"
#include "ui/Application.h"
#include "ui/Hud.h"
#include "ui/TabBarController.h"

using uitest::UiTest;

namespace {

using Router = KLControllerPushHelper;

// An empty page class registered as "RoutedPage", so routing by name can be checked by type.
class RoutedPage : public ui::ViewController {};

// Builds a contact with only an id and a nickname, which is enough to open a chat.
std::shared_ptr<KLContactItem> contact(int64_t id, const std::string& name) {
    auto c = std::make_shared<KLContactItem>();
    c->setContactId(id);
    c->setNickname(name);
    return c;
}

// Fixture: signed in as uid 10001 with a session. The window's root is a tab controller holding
// one navigation controller with home at its root. "RoutedPage" is registered for each test.
class PageRouter : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto account = std::make_shared<KLAccount>();
        account->setUid(10001);
        account->setSessionId(std::string("sid"));
        KLAccountManager::sharedAccountManager().setAccount(account);
        home = std::make_shared<ui::ViewController>();
        nav = std::make_shared<KLNavigationController>(home);
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({nav});
        showWindow(tabs);
        KLPageRegistry::registerPlain<RoutedPage>("RoutedPage");
    }
    void TearDown() override {
        // Unregistering and clearing the account stop the process-wide registry and account from
        // carrying into other tests.
        KLPageRegistry::unregisterPage("RoutedPage");
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        UiTest::TearDown();
    }
    struct Result {
        int calls = 0;
        bool success = false;
        std::shared_ptr<ui::ViewController> target;
    };
    // Calls the completion-based lookup and records how often the completion ran, with its flag
    // and target. The result is read right after the call, so only synchronous completions are
    // seen. calls stays 0 when a route acts without completing.
    static Result route(const fnd::Json& info) {
        Result r;
        Router::getTargetControllerWithPushInfoCompletionHandler(info, [&](bool ok, std::shared_ptr<ui::ViewController> t) {
            ++r.calls;
            r.success = ok;
            r.target = std::move(t);
        });
        return r;
    }
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<KLNavigationController> nav;
    std::shared_ptr<ui::TabBarController> tabs;
};

TEST_F(PageRouter, LookupsFollowTheHierarchy) {
    EXPECT_EQ(Router::currentRootViewCtl(), tabs);
    EXPECT_EQ(Router::getCurrentDisplayCtl(), home);
    EXPECT_EQ(Router::getTopPresentCtl(), nullptr);
    EXPECT_EQ(Router::getFirstPresentCtl(), nullptr);
    EXPECT_EQ(Router::getTopDisplayCtl(), Router::getCurrentDisplayCtl());
    // Descends from the tab controller, through its selected navigation controller, to that
    // stack's top page.
    EXPECT_EQ(Router::_topViewController(tabs), home);

    auto sheetPage = std::make_shared<ui::ViewController>();
    auto sheet = std::make_shared<ui::NavigationController>(sheetPage);
    // Two levels of presentation: a navigation sheet from the tabs, then an alert from the sheet's
    // page. Draining lets both settle.
    tabs->present(sheet, false);
    auto alert = std::make_shared<ui::ViewController>();
    sheetPage->present(alert, false);
    drain();
    // The first presented controller is reported as the sheet's top page, not the sheet itself;
    // _topPresentViewController unwraps the navigation controller the same way.
    EXPECT_EQ(Router::getFirstPresentCtl(), sheetPage);
    // The last presented controller as it was presented.
    EXPECT_EQ(Router::getTopPresentCtl(), alert);
    EXPECT_EQ(Router::getTopDisplayCtl(), alert);
    EXPECT_EQ(Router::_topPresentViewController(sheet), sheetPage);
}

// Every malformed input still completes exactly once, reporting success with no page, so a caller
// never waits forever.
TEST_F(PageRouter, BadInputsCompleteOnceWithSuccessAndNoPage) {
    const std::pair<const char*, fnd::Json> cases[] = {
        {"a list", fnd::Json::array({1, 2})},
        {"a number", 5},
        {"an empty dictionary", fnd::Json::object()},
        {"no page", fnd::Json{{"key1", "https://m.vesparin.com"}}},
        {"an empty page", fnd::Json{{"page", ""}}},
        {"a page that is a number", fnd::Json{{"page", 42}}},
    };
    for (const auto& [name, info] : cases) {
        auto r = route(info);
        EXPECT_EQ(r.calls, 1) << name;
        EXPECT_TRUE(r.success) << name;
        EXPECT_EQ(r.target, nullptr) << name;
    }
    // Without the main tab as root (the sign-in page), nothing is routed either.
    window_->setRootViewController(std::make_shared<KLNavigationController>(std::make_shared<KLLoginAccountController>()));
    auto r = route({{"page", "RoutedPage"}});
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.target, nullptr);
}

TEST_F(PageRouter, FixedRoutes) {
    auto chat = std::make_shared<ui::ViewController>();
    // A page is pushed first so the index route has something to pop back from.
    nav->pushViewController(chat, false);
    auto r = route({{"page", "wop://index"}});
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(nav->viewControllers(), std::vector<std::shared_ptr<ui::ViewController>>{home});
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(tabs->selectedIndex(), 0u);

    // The chat page is pushed again before each route so every route starts with two pages.
    for (const char* page : {"wop://customers", "wop://recommend/list", "wop://personal"}) {
        nav->pushViewController(chat, false);
        r = route({{"page", page}});
        EXPECT_EQ(r.calls, 0) << page;
        EXPECT_EQ(tabs->selectedIndex(), 0u) << page;  // one tab: the selection stays
    }
    // "customers" leaves the stack alone; the other two returned it to its root.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Routes are compared exactly.
    EXPECT_FALSE(route({{"page", "WOP://INDEX"}}).success);
}

// key1 carries the address. Without key1 the web page still opens, with no URL (nullopt), and that
// counts as success.
TEST_F(PageRouter, WebRouteTakesOnlyWebAddresses) {
    auto r = route({{"page", "wop://webview"}, {"key1", "https://m.vesparin.com/activity"}});
    ASSERT_EQ(r.calls, 1);
    auto web = std::dynamic_pointer_cast<KLWebViewController>(r.target);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->url(), "https://m.vesparin.com/activity");

    r = route({{"page", "wop://webview"}});
    web = std::dynamic_pointer_cast<KLWebViewController>(r.target);
    ASSERT_TRUE(r.success && web);
    EXPECT_EQ(web->url(), std::nullopt);

    // Pushes and notice links come from outside: only pages of the service's own hosts open.
    const std::string refused[] = {
        "javascript:alert(document.cookie)",
        "file:///etc/passwd",
        "telprompt://1",
        "not a url",
        "https://example.com/activity",
        "http://m.vesparin.com/activity",
        "https://m.vesparin.com.evil.net/activity",
        "https://m.vesparin.com@evil.net/activity",
        "https://127.0.0.1:1/",
        "http://127.0.0.1:1/",
        "https://[::1]:22/",
        std::string("https://m.vesparin.com/\0activity", 32),
        std::string("https://m.vesparin.com\0.evil.net/", 34),
    };
    // Each refused address completes once with failure and no page, unlike the malformed
    // dictionaries above, which report success. The explicit lengths 32 and 34 keep the embedded
    // null character and the bytes after it inside the string.
    for (const auto& bad : refused) {
        r = route({{"page", "wop://webview"}, {"key1", bad}});
        EXPECT_EQ(r.calls, 1) << bad;
        EXPECT_FALSE(r.success) << bad;
        EXPECT_EQ(r.target, nullptr) << bad;
    }
}

// The service URL is saved and replaced with a wss address, whose host then counts for https
// pages; it is restored at the end. Plain http to that same host is still refused.
TEST_F(PageRouter, WebRouteOpensPagesOfTheServiceFileHost) {
    const std::string serviceUrl = im::ConfigApi::serviceUrl();
    im::ConfigApi::setServiceUrl("wss://im.vesparin.com/im");
    auto r = route({{"page", "wop://webview"}, {"key1", "https://im.vesparin.com/files/guide.pdf"}});
    EXPECT_TRUE(r.success);
    EXPECT_NE(r.target, nullptr);
    r = route({{"page", "wop://webview"}, {"key1", "http://im.vesparin.com/files/guide.pdf"}});
    EXPECT_FALSE(r.success);
    im::ConfigApi::setServiceUrl(serviceUrl);
}

// Each route builds a new instance, so two routes give two distinct pages. Only registered names
// build pages: KLWebViewController works, while an unknown name, DVMT_BaseChatController, a name
// with a trailing space and a non-ASCII name all fail.
TEST_F(PageRouter, OnlyRegisteredPageNamesBuildPages) {
    auto first = route({{"page", "RoutedPage"}});
    auto second = route({{"page", "RoutedPage"}});
    ASSERT_TRUE(first.success && second.success);
    EXPECT_NE(std::dynamic_pointer_cast<RoutedPage>(first.target), nullptr);
    EXPECT_NE(first.target, second.target);
    EXPECT_NE(route({{"page", "KLWebViewController"}}).target, nullptr);
    for (const char* name : {"KLNoSuchController", "DVMT_BaseChatController", "RoutedPage ", "页面"}) {
        auto r = route({{"page", name}});
        EXPECT_EQ(r.calls, 1) << name;
        EXPECT_FALSE(r.success) << name;
        EXPECT_EQ(r.target, nullptr) << name;
    }
}

TEST_F(PageRouter, PushTapsPushTheTargetOnlyWhenSignedInAndNothingIsPresented) {
    // With nothing presented, the page lands on top of the navigation stack once transitions
    // finish.
    Router::pushControllerWithPushParamer({{"page", "RoutedPage"}});
    ui::ViewController::finishRunningTransitions();
    EXPECT_NE(std::dynamic_pointer_cast<RoutedPage>(nav->topViewController()), nullptr);
    nav->popToRootViewController(false);

    // A custom-style controller over the tabs blocks the push. After it is dismissed nothing
    // arrives late, so the push was dropped, not queued.
    auto consent = std::make_shared<ui::ViewController>();
    consent->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    tabs->present(consent, false);
    Router::pushControllerWithPushParamer({{"page", "RoutedPage"}});
    consent->dismiss(false);
    drain();
    ui::ViewController::finishRunningTransitions();
    EXPECT_EQ(nav->viewControllers().size(), 1u);  // nothing was kept for later

    // Signed out, the push is ignored too.
    KLAccountManager::sharedAccountManager().clearAccountInfo();
    Router::pushControllerWithPushParamer({{"page", "RoutedPage"}});
    ui::ViewController::finishRunningTransitions();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(PageRouter, OpeningAChatReusesTheOneInTheStack) {
    // false means the chat is pushed on top rather than replacing the current page.
    auto chat = Router::chatViewCtlWithContactItemNavCtlRemoveCurrentCtl(contact(7, "Ann"), nav, false);
    ASSERT_NE(chat, nullptr);
    ui::ViewController::finishRunningTransitions();
    // A contact chat allows voice messages and has chat type 1.
    EXPECT_TRUE(chat->allowsSendVoice());
    EXPECT_EQ(chat->chatType(), 1);
    auto web = std::make_shared<KLWebViewController>();
    nav->pushViewController(web, false);

    // With a chat already in the stack, opening another contact pops back to that chat, drops the
    // web page above it and retargets it to contact 8, leaving no transition running.
    auto again = Router::chatViewCtlWithContactItemNavCtlRemoveCurrentCtl(contact(8, "Bo"), nav, false);
    EXPECT_EQ(again, chat);
    EXPECT_EQ(chat->contact()->contactId(), 8);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{home, chat}));
    EXPECT_FALSE(nav->isTransitioning());
}

TEST_F(PageRouter, OpeningAChatInPlaceReplacesTheTopPage) {
    auto search = std::make_shared<ui::ViewController>();
    nav->pushViewController(search, false);
    // true replaces the search page on top, leaving home and then the chat.
    auto chat = Router::chatViewCtlWithContactItemNavCtlRemoveCurrentCtl(contact(7, "Ann"), nav, true);
    ui::ViewController::finishRunningTransitions();
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{home, chat}));
}

TEST_F(PageRouter, CustomerChatNeedsAServiceContact) {
    auto account = KLAccountManager::currentAccount();
    auto seller = std::make_shared<KLAccountSellerItem>();
    account->setSellerInfo(seller);
    // An empty, zero, negative or non-numeric service uid each refuses the chat and leaves the
    // stack untouched.
    for (const char* uid : {"", "0", "-3", "abc"}) {
        seller->setServiceUid(std::string(uid));
        EXPECT_EQ(Router::chatViewCtlForCustomerWithNavCtlRemoveCurrentCtl(nav, false), nullptr) << uid;
        EXPECT_EQ(nav->viewControllers().size(), 1u) << uid;
    }
    seller->setServiceUid(std::string("880"));
    seller->setServiceGid(std::string("12"));
    seller->setServiceName(std::string("客服"));
    // With uid 880, gid 12 and a name set, the chat's contact carries the uid and gid as numbers,
    // along with the nickname.
    auto chat = Router::chatViewCtlForCustomerWithNavCtlRemoveCurrentCtl(nav, false);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->contact()->contactId(), 880);
    EXPECT_EQ(chat->contact()->groupId(), 12);
    EXPECT_EQ(chat->contact()->nickname(), std::optional<std::string>("客服"));
}

TEST_F(PageRouter, SignInPageIsPresentedOnlyWhenSignedOut) {
    int completions = 0;
    // Signed in: returns true, presents nothing and does not run the completion.
    EXPECT_TRUE(Router::presentLoginControllerPresentCompletion(home, [&] { ++completions; }));
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    KLAccountManager::sharedAccountManager().clearAccountInfo();
    // Signed out: returns false, and once the main queue drains a navigation controller holding
    // the sign-in page is presented in custom style. The completion runs once in total.
    EXPECT_FALSE(Router::presentLoginControllerPresentCompletion(home, [&] { ++completions; }));
    drain();
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(tabs->presentedViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<KLLoginAccountController>(presented->topViewController()), nullptr);
    EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    EXPECT_EQ(completions, 1);
}

TEST_F(PageRouter, CallsNeedATextNumberAndMapAppsFollowTheInstalledSchemes) {
    // Surrounding spaces are trimmed before the telprompt address is built.
    Router::displayCallWithTel(" 10086 ");
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{"telprompt://10086"});
    // Empty, blank, null and numeric values each show the bad-number message on the window for 1.2
    // seconds and open nothing, so only the first call's URL is recorded.
    for (const fnd::Json& bad : {fnd::Json(""), fnd::Json("  "), fnd::Json(), fnd::Json(10086)}) {
        Router::displayCallWithTel(bad);
        auto hud = ui::Hud::current(*window_);
        ASSERT_NE(hud, nullptr) << bad.dump();
        EXPECT_EQ(hud->text(), kKLBadPhoneNumberMessage);
        EXPECT_DOUBLE_EQ(hud->duration(), 1.2);
    }
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);

    // With no schemes installed only the built-in map entry is listed. Installing two schemes adds
    // their entries in a fixed order, not the order the schemes were given.
    EXPECT_EQ(Router::checkHasOwnApp(), std::vector<std::string>{"苹果地图"});
    ui::Application::shared().setInstalledSchemes({"qqmap", "baidumap"});
    EXPECT_EQ(Router::checkHasOwnApp(), (std::vector<std::string>{"苹果地图", "百度地图", "腾讯地图"}));
}

// Fixture on the message tests' local service and virtual clock, with a plain page as the window's
// root.
class VirtualPhone : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        page = std::make_shared<ui::ViewController>();
        showWindow(page);
    }
    std::shared_ptr<ui::ViewController> page;
};

TEST_F(VirtualPhone, ANumberFromTheServiceIsDialled) {
    // While the request is out, an activity indicator sits on the page's view; it is gone once the
    // number is dialled.
    Router::reqForVirtualPhoneWithContactIdSuperView(77, page->view());
    auto hud = ui::Hud::current(*page->view());
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->showsActivity());
    ASSERT_TRUE(waitFor([] { return !ui::Application::shared().openedURLs().empty(); }));
    EXPECT_EQ(ui::Hud::current(*page->view()), nullptr);
    const std::string url = ui::Application::shared().openedURLs()[0];
    // Only the start of the dialled address is checked.
    EXPECT_EQ(url.rfind("telprompt://170", 0), 0u) << url;
    auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1u);
    // Exactly one request goes out, carrying the contact id as connect_uid.
    EXPECT_EQ(requests[0].params, (fnd::Json{{"connect_uid", 77}}));
}

TEST_F(VirtualPhone, AnEmptyNumberOrAFailureShowsAMessageAndDialsNothing) {
    struct Case {
        const char* name;
        svc::Reply reply;
        std::string message;
    };
    // An empty or absent middleNumber shows the bad-number message, while a failure reply shows
    // the service's own message.
    const Case cases[] = {
        {"empty number", svc::Reply::ok({{"middleNumber", ""}}), kKLBadPhoneNumberMessage},
        {"no number", svc::Reply::ok(fnd::Json::object()), kKLBadPhoneNumberMessage},
        {"refused", svc::Reply::fail(500, "暂无可用号码"), "暂无可用号码"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->answerInterface(kKLCallPhoneInterface, c.reply);
        Router::reqForVirtualPhoneWithContactIdSuperView(77, page->view());
        // Waits until the network has no pending task, then drains the main queue so the reply's
        // UI work has run.
        ASSERT_TRUE(waitFor([] { return KLUdpNetwork::shared().pendingTaskCount() == 0; }));
        fnd::RunLoop::main().drain();
        auto onPage = ui::Hud::current(*page->view());
        auto onWindow = ui::Hud::current(*window_);
        // The message may appear on the page's view, replacing the indicator, or on the window.
        // The test takes a page HUD that is no longer an indicator, otherwise the window's HUD.
        auto shown = onPage && !onPage->showsActivity() ? onPage : onWindow;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), c.message);
        EXPECT_TRUE(!onPage || !onPage->showsActivity());
        EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
        // Both HUDs are hidden so the next case starts with none.
        if (onPage) ui::Hud::hide(*page->view());
        if (onWindow) ui::Hud::hide(*window_);
    }
}

// The channel keeps these replies from every handler; the indicator must still end, or it
// blocks the page's touches for good.
TEST_F(VirtualPhone, WithheldAnswersEndTheIndicator) {
    struct Case {
        int64_t code;
        std::string msg;
    };
    // A withheld failure that has text leaves that text on the page. One with an empty message
    // simply removes the HUD.
    for (const auto& c : {Case{10002, "账号异常"}, Case{110105, ""}}) {
        SCOPED_TRACE(c.code);
        service->answerInterface(kKLCallPhoneInterface, svc::Reply::fail(c.code, c.msg));
        Router::reqForVirtualPhoneWithContactIdSuperView(77, page->view());
        ASSERT_TRUE(ui::Hud::current(*page->view())->showsActivity());
        // Waits until the indicator is either gone or replaced by a message.
        ASSERT_TRUE(waitFor([&] {
            auto hud = ui::Hud::current(*page->view());
            return !hud || !hud->showsActivity();
        }));
        auto hud = ui::Hud::current(*page->view());
        if (c.msg.empty()) {
            EXPECT_EQ(hud, nullptr);
        } else {
            ASSERT_NE(hud, nullptr);
            EXPECT_EQ(hud->text(), c.msg);
        }
        EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
        if (hud) ui::Hud::hide(*page->view());
    }
}

TEST_F(VirtualPhone, AServiceThatNeverAnswersStillEndsTheIndicator) {
    // The service takes the request but never replies.
    service->withholdInterface(kKLCallPhoneInterface, true);
    Router::reqForVirtualPhoneWithContactIdSuperView(77, page->view());
    ASSERT_TRUE(ui::Hud::current(*page->view())->showsActivity());
    // The channel gives up after its request time-out (1 s in these tests, on the virtual
    // clock).
    ASSERT_TRUE(waitFor([&] { return service->requestCount(kKLCallPhoneInterface) == 1; }));
    fnd::Clock::advance(1.0);
    ASSERT_TRUE(waitFor([&] {
        // Advancing by zero inside the wait fires timers already due on the virtual clock while
        // polling; 5.0 is the wait's limit.
        fnd::Clock::advance(0);
        auto hud = ui::Hud::current(*page->view());
        return hud && !hud->showsActivity();
    }, 5.0));
    // The indicator turns into an error HUD, and nothing is dialled.
    EXPECT_EQ(ui::Hud::current(*page->view())->kind(), ui::HudKind::Error);
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
}

// A push or notice route to the conversation list, under the main tab with a signed-in
// interpreter and a real store behind the list.
class ChatListRoute : public shelltest::ShellServiceTest {
protected:
    // Same tab and navigation layout as PageRouter, but on the message tests' service and
    // signed-in account.
    void SetUp() override {
        ShellServiceTest::SetUp();
        home = std::make_shared<ui::ViewController>();
        nav = std::make_shared<KLNavigationController>(home);
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({nav});
        showWindow(tabs);
    }
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<KLNavigationController> nav;
    std::shared_ptr<ui::TabBarController> tabs;
};

TEST_F(ChatListRoute, ThePageRouteOpensTheConversationList) {
    // A stored chat row (group 5, contact 50) gives the list exactly one row to show.
    auto stored = std::make_shared<KLChatListItem>();
    stored->setGroupId(5);
    stored->setCategoryType(KLChatListCategoryChat);
    stored->setContactId(50);
    stored->setNickname(std::string("Ann"));
    stored->setLastMsgTime(1000);
    ASSERT_TRUE(KLChatListDBHelper::insertOrUpdateChatListItem(stored));

    Router::pushControllerWithPushParamer({{"page", "KLChatListController"}});
    settle();
    auto list = std::dynamic_pointer_cast<KLChatListController>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    // The list is pushed over home rather than becoming the stack's root.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->viewControllers().front(), home);
    EXPECT_EQ(list->listTableView()->numberOfRowsInSection(0), 1);
}

// The list hides the bar, so its own header carries the way back when it lies over a page;
// and an empty list, loaded before the table has its frame, still centres its placeholder.
TEST_F(ChatListRoute, APushedEmptyListGoesBackFromItsHeaderAndCentresItsPlaceholder) {
    Router::pushControllerWithPushParamer({{"page", "KLChatListController"}});
    // Half a second of virtual time lets the list's delayed work run before transitions are
    // settled.
    advance(0.5);
    settle();
    window_->layoutIfNeeded();
    auto list = std::dynamic_pointer_cast<KLChatListController>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    auto placeholder = yf_placeholderContainer(*list->listTableView());
    ASSERT_NE(placeholder, nullptr);
    // The container must span the table's full bounds even though the list loaded before the table
    // had this size. A height over 300 shows the table was really laid out.
    const gfx::Rect table = list->listTableView()->bounds();
    EXPECT_GT(table.height(), 300);
    EXPECT_EQ(placeholder->frame(), (gfx::Rect{0, 0, table.width(), table.height()}));

    auto header = list->titleNavView();
    ASSERT_TRUE(header->showsBackButton());
    // Fires the back button's action directly instead of through a touch.
    header->backButton()->sendActionsForControlEvents(ui::TouchUpInside);
    settle();
    EXPECT_EQ(nav->viewControllers(), std::vector<std::shared_ptr<ui::ViewController>>{home});

    // As the first page of its own stack there is nothing to go back to.
    auto root = std::make_shared<KLChatListController>();
    auto own = std::make_shared<KLNavigationController>(root);
    // Replacing the tab's controllers puts the list at the root of a new stack.
    tabs->setViewControllers({own});
    settle();
    window_->layoutIfNeeded();
    EXPECT_FALSE(root->titleNavView()->showsBackButton());
}

}  // namespace
