// The main tab: its load order, the version prompt by "is_renewal", the coalesced unread
// update, the consent until agreed, and the two dialogs taking turns.
#include <gtest/gtest.h>

#include <set>

#include "KLHomePageContainerController.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLNavigationController.h"
#include "KLPrivacyPolicyAlertController.h"
#include "KLTabBarController.h"
#include "KLUdpNetwork.h"
#include "KLVersionUpdateController.h"
#include "kits/KLLocalizedHelper.h"
#include "ShellTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/TouchDriver.h"

namespace {

// Spy subclass: records the order of the loading steps, each still running the base version. It
// counts unread updates, and its override replaces configUnReadMessageCount entirely, so only the
// number of calls is observed.
class SpyTab : public KLTabBarController {
public:
    std::vector<std::string> calls;
    int unreadUpdates = 0;
    void configureTabBarTheme() override { calls.push_back("theme"); KLTabBarController::configureTabBarTheme(); }
    void setupControllers() override { calls.push_back("controllers"); KLTabBarController::setupControllers(); }
    void connectIMClient() override {
        calls.push_back("connectIM");
        KLTabBarController::connectIMClient();
    }
    void registerNotification() override { calls.push_back("observe"); KLTabBarController::registerNotification(); }
    void refreshUserInfo() override { calls.push_back("profile"); KLTabBarController::refreshUserInfo(); }
    void reqForCheckVersion() override { calls.push_back("version"); KLTabBarController::reqForCheckVersion(); }
    void configUnReadMessageCount() override { ++unreadUpdates; }
};

class MainTab : public shelltest::ShellServiceTest {
protected:
    // The stored consent flag is set before the tab is created, then the tab is shown and settled.
    std::shared_ptr<SpyTab> start(bool agreed) {
        fnd::UserDefaults::standard().setBool(KLUserDefaultsOfPrivacyGuideAgree, agreed);
        tab = std::make_shared<SpyTab>();
        showWindow(tab);
        settle();
        return tab;
    }
    // Counts the version-check requests the local service has received.
    size_t versionRequests() const { return service->requestCount(svc::kGetVersionInterface); }
    // The version prompt is presented by the tab itself, while the consent sits inside a
    // navigation controller that consent() unwraps. Each returns null when nothing, or something
    // else, is presented.
    std::shared_ptr<KLVersionUpdateController> prompt() const {
        return std::dynamic_pointer_cast<KLVersionUpdateController>(tab->presentedViewController());
    }
    std::shared_ptr<KLPrivacyPolicyAlertController> consent() const {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tab->presentedViewController());
        return nav ? std::dynamic_pointer_cast<KLPrivacyPolicyAlertController>(nav->topViewController()) : nullptr;
    }
    // Waits for at least n version requests and an empty network queue, so the n-th reply has been
    // handled.
    bool waitForVersionReplies(size_t n) {
        return waitFor([&] { return versionRequests() >= n && KLUdpNetwork::shared().pendingTaskCount() == 0; });
    }
    std::shared_ptr<SpyTab> tab;
};

TEST_F(MainTab, LoadsInOrderWithUnsentMessagesFailedBeforeTheIMSignIn) {
    // Three stored messages: one sending, one queued and one sent.
    for (auto [guid, status] : {std::pair{"g-sending", KLMessageStatusSending}, std::pair{"g-queued", KLMessageStatusQueued},
                                std::pair{"g-sent", KLMessageStatusSent}}) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid(std::string(guid));
        m->setChatId(msgtest::kPeer);
        m->setStatus(status);
        ASSERT_TRUE(KLMessageDBHelper::insertMessage(m));
    }
    start(true);
    EXPECT_EQ(tab->calls, (std::vector<std::string>{"theme", "controllers", "connectIM", "observe", "profile", "version"}));
    // Messages still sending or queued are marked failed on load; a sent one keeps its status.
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(std::string("g-sending"))->status(), KLMessageStatusFailed);
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(std::string("g-queued"))->status(), KLMessageStatusFailed);
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(std::string("g-sent"))->status(), KLMessageStatusSent);
    // The IM sign-in with the account, then the profile and version requests (and the
    // home dashboard's own profile refresh as it appears).
    ASSERT_TRUE(waitFor([&] { return service->isSignedIn(msgtest::kUid) && service->requestCount() == 3; }));
    // (The channel sends on a concurrent queue: their arrival order is not fixed.)
    std::multiset<std::string> asked;
    // A multiset ignores arrival order but still counts the two user-info requests.
    for (const auto& r : service->requests()) asked.insert(r.interface);
    EXPECT_EQ(asked, (std::multiset<std::string>{kKLGetUserInfoInterface, kKLGetUserInfoInterface,
                                                  kKLGetVersionInterface}));

    // One hidden tab: the home container in a navigation controller, titled in the language.
    EXPECT_TRUE(tab->tabBar()->isHidden());
    ASSERT_EQ(tab->viewControllers().size(), 1u);
    auto nav = std::dynamic_pointer_cast<KLNavigationController>(tab->viewControllers()[0]);
    ASSERT_NE(nav, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<KLHomePageContainerController>(nav->topViewController()), nullptr);
    EXPECT_EQ(nav->tabBarItem()->title(), "首页");
    // Switching the language retitles the tab item at once; zh is set back afterwards for later
    // tests.
    KLLocalizedHelper::shared().setCurrentLanguage("en");
    EXPECT_EQ(nav->tabBarItem()->title(), "Home");
    KLLocalizedHelper::shared().setCurrentLanguage("zh");
}

// is_renewal maps to a prompt: 1 is optional; 2 and 3 are forced; 0, 4, negatives, other strings,
// empty, null and arrays give none. Numeric strings count like the numbers they spell.
TEST(VersionRule, IsRenewalTable) {
    using P = KLTabBarController::VersionPrompt;
    const std::pair<fnd::Json, P> cases[] = {
        {0, P::None},       {1, P::Optional},   {2, P::Forced},    {3, P::Forced},   {4, P::None},
        {-1, P::None},      {"1", P::Optional}, {"2", P::Forced},  {"3", P::Forced}, {"0", P::None},
        {"abc", P::None},   {"", P::None},      {nullptr, P::None}, {fnd::Json::array(), P::None},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(KLTabBarController::versionPromptForRenewal(value), expected) << value.dump();
}

TEST_F(MainTab, VersionRepliesPresentNothingAnOptionalOrAForcedPrompt) {
    struct Case {
        svc::VersionUpdate update;
        bool shown, forced;
    };
    // Each case starts a fresh tab against a service answering with that update kind, version
    // 3.1.0, a change text and an address.
    for (auto c : {Case{svc::VersionUpdate::None, false, false}, Case{svc::VersionUpdate::Optional, true, false},
                   Case{svc::VersionUpdate::Forced, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.update));
        svc::setVersionAnswer(*service, c.update, "3.1.0", "新功能", "https://m.vesparin.com/dl");
        // Counted from the running total, since requests pile up across the cases of one test.
        const size_t before = versionRequests();
        start(true);
        ASSERT_TRUE(waitForVersionReplies(before + 1));
        settle();
        auto p = prompt();
        ASSERT_EQ(p != nullptr, c.shown);
        // Without a prompt (None) the rest of the row is skipped.
        if (!p) continue;
        EXPECT_EQ(p->forceUpdate(), c.forced);
        EXPECT_EQ(p->targetVersion(), "3.1.0");
        EXPECT_EQ(p->updateContent(), "新功能");
        EXPECT_EQ(p->targetUrl(), "https://m.vesparin.com/dl");
        EXPECT_EQ(p->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
        // A forced prompt has no close button.
        EXPECT_EQ(p->closeButton() == nullptr, c.forced);
        ui::drive::tap(*p->updateButton());
        settle();
        EXPECT_EQ(ui::Application::shared().openedURLs().back(), "https://m.vesparin.com/dl");
        // Only the optional prompt closes after opening the address.
        EXPECT_EQ(prompt() != nullptr, c.forced);
    }
}

TEST_F(MainTab, BecomingActiveAsksAgainButNeverStacksASecondPrompt) {
    svc::setVersionAnswer(*service, svc::VersionUpdate::Optional);
    start(true);
    ASSERT_TRUE(waitForVersionReplies(1));
    settle();
    auto first = prompt();
    ASSERT_NE(first, nullptr);
    // A resign and become-active pair asks for the version again. An optional reply while an
    // optional prompt is up keeps that same prompt.
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    ASSERT_TRUE(waitForVersionReplies(2));
    settle();
    EXPECT_EQ(prompt(), first);
    // A forced update replaces the optional prompt rather than waiting behind it.
    svc::setVersionAnswer(*service, svc::VersionUpdate::Forced);
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    ASSERT_TRUE(waitForVersionReplies(3));
    settle();
    ASSERT_NE(prompt(), nullptr);
    EXPECT_NE(prompt(), first);
    EXPECT_TRUE(prompt()->forceUpdate());
    // Closed, it is asked for again at the next activation.
    svc::setVersionAnswer(*service, svc::VersionUpdate::Optional);
    // After dismissal, the next activation presents a new prompt.
    prompt()->dismiss(false);
    settle();
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    ASSERT_TRUE(waitForVersionReplies(4));
    settle();
    EXPECT_NE(prompt(), nullptr);
}

// The window host tells the app it is active again only through the platform's
// notification (posted by Application::becomeActive): that alone asks for the version again.
TEST_F(MainTab, TheBecameActiveNotificationAloneChecksTheVersionAgain) {
    svc::setVersionAnswer(*service, svc::VersionUpdate::None);
    start(true);
    ASSERT_TRUE(waitForVersionReplies(1));
    settle();
    // Posting the notification on the main queue, with no becomeActive call, is enough to trigger
    // the second request.
    fnd::NotificationCenter::defaultCenter().postOnMain(ui::kApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(waitForVersionReplies(2));
}

TEST_F(MainTab, ABurstOfUnreadNotificationsEndsInOneUpdate) {
    start(true);
    // Whatever the sign-in itself announced has settled.
    advance(1);
    tab->unreadUpdates = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    const char* names[] = {"KLMessageCenterDidReceivedMessageNoti", "KLMessageCenterDidMessageReadNotification",
                           "KLMessageCenterSyncChatlistDataFinishNoti", "KLMessageCenterUpdateUnReadCountNoti",
                           "KLMessageCenterDidReceivedNoticeMessageNoti"};
    // Five notifications 0.09 s apart. The update waits 0.4 s after the last one, so none runs
    // during the burst.
    for (const char* name : names) {
        center.post(name);
        advance(0.09);
    }
    EXPECT_EQ(tab->unreadUpdates, 0);
    // After the loop 0.09 s has passed since the last post; this adds 0.305 s for a total of 0.395
    // s, just short of 0.4.
    advance(0.4 - 0.09 - 0.005);
    EXPECT_EQ(tab->unreadUpdates, 0);
    // At 0.405 s after the last post the single update has run. Two more seconds bring no second
    // one.
    advance(0.01);
    EXPECT_EQ(tab->unreadUpdates, 1);
    advance(2);
    EXPECT_EQ(tab->unreadUpdates, 1);
}

TEST_F(MainTab, ConsentComesBackAtEachAppearanceUntilAgreed) {
    start(false);
    auto first = consent();
    ASSERT_NE(first, nullptr);
    // Closed without agreement (say by the system), then a full-screen page comes and goes.
    tab->presentedViewController()->dismiss(false);
    settle();
    auto page = std::make_shared<ui::ViewController>();
    page->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    tab->present(page, false);
    settle();
    EXPECT_EQ(tab->presentedViewController(), page);
    page->dismiss(false);
    settle();
    // When the full-screen page goes away, the tab appears again and presents a new consent.
    ASSERT_NE(consent(), nullptr);
    EXPECT_NE(consent(), first);
    // Agreeing closes the consent, and later appearances present nothing.
    ui::drive::tap(*consent()->agreeButton());
    settle();
    EXPECT_EQ(tab->presentedViewController(), nullptr);
    tab->present(page, false);
    settle();
    page->dismiss(false);
    settle();
    EXPECT_EQ(tab->presentedViewController(), nullptr);
}

TEST_F(MainTab, AForcedPromptWaitsForTheConsentAndShowsWhenItCloses) {
    svc::setVersionAnswer(*service, svc::VersionUpdate::Forced);
    start(false);
    ASSERT_NE(consent(), nullptr);
    ASSERT_TRUE(waitForVersionReplies(1));
    settle();
    // The consent stays on top; the forced prompt is not dropped.
    ASSERT_NE(consent(), nullptr);
    // Once the user agrees, the forced prompt that was held back is presented.
    ui::drive::tap(*consent()->agreeButton());
    settle();
    ASSERT_NE(prompt(), nullptr);
    EXPECT_TRUE(prompt()->forceUpdate());
}

TEST_F(MainTab, BothWaitingTheConsentGoesFirstAndTheOptionalPromptFollows) {
    svc::setVersionAnswer(*service, svc::VersionUpdate::Optional);
    fnd::UserDefaults::standard().setBool(KLUserDefaultsOfPrivacyGuideAgree, false);
    tab = std::make_shared<SpyTab>();
    tab->loadViewIfNeeded();  // loaded, not yet on screen: the reply arrives first
    ASSERT_TRUE(waitForVersionReplies(1));
    showWindow(tab);
    settle();
    // The consent goes first even though the version reply arrived earlier.
    ASSERT_NE(consent(), nullptr);
    ui::drive::tap(*consent()->agreeButton());
    settle();
    ASSERT_NE(prompt(), nullptr);
    // Closing the optional prompt leaves nothing presented.
    ui::drive::tap(*prompt()->closeButton());
    settle();
    EXPECT_EQ(tab->presentedViewController(), nullptr);
}

}  // namespace
