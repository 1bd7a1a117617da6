// The app delegate: start-up order, the launch guide, the crash-loop repair, the root
// switch, kick-outs, push registration and taps, the badge, URLs and the channel answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "AppDelegate.h"
#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLBigTitleNavigationView.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "KLControllerPushHelper.h"
#include "KLDatabaseManager.h"
#include "KLFaceTimeManager.h"
#include "KLHomePageContainerController.h"
#include "KLLoggerManager.h"
#include "KLLoginAccountController.h"
#include "KLMessageListController.h"
#include "KLMineController.h"
#include "DVScanFileVC.h"
#include "DVShortVideoController.h"
#include "DVShortVideoView.h"
#include "DDCodeSplitInputView.h"
#include "app/LoginModule/LoginTestSupport.h"
#include "KLMessageParserManager.h"
#include "KLNavigationController.h"
#include "KLPageRegistry.h"
#include "KLPayManager.h"
#include "KLPrivacyPolicyAlertController.h"
#include "KLTabBarController.h"
#include "UIViewController+AnimatedTransition.h"
#include "KLUdpConfig.h"
#include "app/common/ShellTestSupport.h"
#include "service/TestHttp.h"
#include "support/SourceDirs.h"
#include "ui/TouchDriver.h"
#include "foundation/AppHome.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "kits/AudioSession.h"
#include "kits/KLCrashReporter.h"
#include "kits/KLBootingProtection.h"
#include "kits/KLLocalizedHelper.h"
#include "kits/WalletPayKit.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/KeyboardManager.h"
#include "ui/ImageView.h"
#include "ui/IntroductionView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/TextField.h"
#include "ui/UserNotificationCenter.h"

namespace {

// Looks up the text for a key through the shared localization helper, so expected titles match
// whatever the running locale returns rather than the source-language key.
std::string L(const char* key) { return KLLocalizedHelper::shared().localizedStringForKey(key); }

// An empty page type, registered by name in the tap-routing test so an opened route can be
// recognised with a dynamic cast; elsewhere used as a plain page inside a navigation stack.
class RoutedPage : public ui::ViewController {};

// Records every start-up step the delegate reports through its hook, and samples shared state at
// three of those steps, so the order test can check what was already in place when each step was
// reached.
class SpyDelegate : public AppDelegate {
public:
    // Steps in the order the hook received them.
    std::vector<KLStartupStep> steps;
    // True when, at the Edition step, both the UDP network and the IM client already hold this
    // delegate as their callback delegate.
    bool delegatesSetAtEdition = false;
    // The default notification center's observer count, sampled at the RootObservers step and
    // again at BootingProtection, so the test can check how many observers were added between
    // them.
    size_t observersAtRootObservers = 0;
    size_t observersAtProtection = 0;
    // Whether the window already had a root controller when BootingProtection was reached.
    bool rootSetBeforeProtection = false;
protected:
    void didReachStartupStep(KLStartupStep s) override {
        steps.push_back(s);
        auto self = shared_from_this();
        if (s == KLStartupStep::Edition) {
            // Each comparison casts this to the matching callback interface first, because the
            // interface base's address, not this, is what the singleton stores.
            delegatesSetAtEdition =
                KLUdpNetwork::shared().callbackDelegate().get() == static_cast<KLUdpNetworkCallbackDelegate*>(this) &&
                KLIMClientManager::shared().callbackDelegate().get() == static_cast<KLIMClientCallbackDelegate*>(this);
        }
        if (s == KLStartupStep::RootObservers) observersAtRootObservers = fnd::NotificationCenter::defaultCenter().observerCount();
        if (s == KLStartupStep::BootingProtection) {
            observersAtProtection = fnd::NotificationCenter::defaultCenter().observerCount();
            // window() can still be null at this point, so it is checked before its root
            // controller is read.
            rootSetBeforeProtection = window() && window()->rootViewController();
        }
    }
};

// Each test launches its own AppDelegate on the shared application. The IM link is signed out
// first, the common database handle and account info are cleared, the notification, audio and
// crash-reporter fakes are reset, and the privacy agreement is recorded as given before launch.
class AppStart : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        // The shared IM wrapper's reports come in order: once this sign-out's report is in,
        // none of an earlier test's link is left to sign this test's interpreter out.
        {
            // Set by whichever sign-out report arrives, success or failure.
            bool settled = false;
            auto& center = fnd::NotificationCenter::defaultCenter();
            auto a = center.addObserver(KLUserDidUDPExistSuccessNotification, [&](const fnd::Notification&) { settled = true; });
            auto b = center.addObserver(KLUserDidUDPExistFailNotification, [&](const fnd::Notification&) { settled = true; });
            KLIMClientManager::shared().logout();
            // The result is not checked, so a report that never comes only costs the 3.0 wait and
            // does not fail the test.
            waitFor([&] { return settled; }, 3.0);
        }
        // The common database of this test's home, not one an earlier test opened.
        KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        ui::UserNotificationCenter::current().resetForTesting();
        kits::AudioSession::sharedInstance().resetForTesting();
        kits::KLCrashReporter::shared().resetForTesting();
        // Recorded before launch on every test, so start-up finds the agreement already given.
        fnd::UserDefaults::standard().setBool(KLUserDefaultsOfPrivacyGuideAgree, true);
    }
    void TearDown() override {
        // Pending work from the test runs while the delegate is still installed, before it is
        // detached below.
        settle();
        // Reports of this test's IM link that come late must not reach a delegate.
        ui::Application::shared().setDelegate(nullptr);
        delegate.reset();
        KLFaceTimeManager::sharedManager().setFacetimeDisplaying(false);
        ui::UserNotificationCenter::current().resetForTesting();
        // Some tests switch to the classic profile; the next test starts from the tall one again.
        ui::Screen::main().setProfile(ui::DeviceProfile::tall());
        KLLoggerManager::stopServer();
        ShellServiceTest::TearDown();
        // Cleared again after the base teardown, so the next SetUp starts with no database handle
        // left from this test.
        KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);
    }
    // Makes a delegate of type D, stores it as the fixture's delegate so root() and the other
    // helpers follow it, launches the app with it and lets the run loop settle; a second call
    // replaces the stored delegate.
    template <class D = AppDelegate>
    std::shared_ptr<D> launch() {
        auto d = std::make_shared<D>();
        delegate = d;
        ui::Application::shared().launch(d);
        settle();
        return d;
    }
    // Requires launch() to have run: it dereferences the delegate and its window without checks.
    std::shared_ptr<ui::ViewController> root() const { return delegate->window()->rootViewController(); }
    // Null when the root is not a navigation controller, for example while the main tab is the
    // root.
    std::shared_ptr<ui::ViewController> topOfRoot() const {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root());
        return nav ? nav->topViewController() : nullptr;
    }
    bool showsSignIn() const { return std::dynamic_pointer_cast<KLLoginAccountController>(topOfRoot()) != nullptr; }
    bool showsMainTab() const { return std::dynamic_pointer_cast<KLTabBarController>(root()) != nullptr; }
    // Stores an account with the test uid and session, marked as signed in. The ASSERT inside this
    // helper only returns from the helper, so a failed insert does not stop the calling test by
    // itself.
    static void storeSignedInAccount() {
        auto a = std::make_shared<KLAccount>();
        a->setUid(msgtest::kUid);
        a->setSessionId(std::string(msgtest::kSession));
        a->setIsLogin(1);
        ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(a));
    }
    // Writes the booting-protection counter as JSON. For example, writeCounter(3, true) writes
    // {"crashes":3,"launching":true}. The directory is created first so the stream can open the
    // file.
    static void writeCounter(int crashes, bool launching) {
        fnd::AppHome::ensureDirectory(fnd::AppHome::library() + "/KLBootingProtection");
        std::ofstream(KLBootingProtection::counterPath())
            << "{\"crashes\":" << crashes << ",\"launching\":" << (launching ? "true" : "false") << "}";
    }
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppStart, RunsItsStepsInOrderWithDelegatesBeforeTheEditionAndObserversBeforeTheFirstRoot) {
    auto d = launch<SpyDelegate>();
    using S = KLStartupStep;
    // Fourteen steps, with the network config and Edition before the root observers, and the
    // booting protection before the launch guide and MakeVisible.
    EXPECT_EQ(d->steps, (std::vector<S>{S::Window, S::CrashReporter, S::NavigationBarLook, S::Reachability,
                                        S::BarItemSpacing, S::Logger, S::NetworkConfig, S::Edition, S::RootObservers,
                                        S::RemoteNotifications, S::KeyboardManager, S::BootingProtection,
                                        S::LaunchGuide, S::MakeVisible}));
    EXPECT_TRUE(d->delegatesSetAtEdition);
    // Exactly three observers are added between the RootObservers step and the booting protection.
    EXPECT_EQ(d->observersAtProtection, d->observersAtRootObservers + 3);
    // No root exists when the protection step runs, so a repair screen can still become the first
    // root.
    EXPECT_FALSE(d->rootSetBeforeProtection);
    EXPECT_EQ(KLUdpConfig::currentApp(), 10u);
    EXPECT_TRUE(d->window()->isKeyWindow());
    // Start-up turns the manager on; the sign-in page, the first root here, turns it off
    // while it shows.
    EXPECT_FALSE(ui::KeyboardManager::shared().isEnabled());
    EXPECT_TRUE(ui::KeyboardManager::shared().shouldResignOnTouchOutside());
    EXPECT_EQ(kits::KLCrashReporter::shared().appId(), AppDelegate::kCrashReporterAppId);
    EXPECT_FALSE(kits::KLCrashReporter::shared().appVersion().empty());
    EXPECT_FALSE(KLNetworkConfig::sharedConfig().allowInvalidCertificates());
    // The HTTP layer's signature answer keeps GET arguments as they are.
    fnd::Json args{{"a", "1"}};
    // An object in, the same object out.
    EXPECT_EQ(KLNetworkConfig::sharedConfig().signatureVerificationWithOriginalArgument(args), args);
    EXPECT_EQ(d->udpNetworkPreParamer(), (fnd::Json{{"app_type", "2"}}));
}

// The guide waits 0.1 after launch: at 0.09 there is none, and at 0.09 + 0.02 = 0.11 it is on the
// window.
TEST_F(AppStart, FirstLaunchShowsTheGuideAfterATenthOfASecondUntilEnterThenNeverAgain) {
    auto d = launch();
    EXPECT_TRUE(showsSignIn());
    advance(0.09);
    EXPECT_EQ(d->introductionView(), nullptr);
    advance(0.02);
    auto guide = d->introductionView();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->superview().get(), d->window().get());
    EXPECT_EQ(guide->imageNames(), (std::vector<std::string>{"icon_launch_guide_01", "icon_launch_guide_02",
                                                             "icon_launch_guide_03"}));
    // Counts the notification that the enter button is expected to post exactly once.
    int posted = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(KLRefreshOfGuideDisplayedNoti,
                                                                      [&](const fnd::Notification&) { ++posted; });
    guide->enterButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(d->introductionView(), nullptr);
    EXPECT_EQ(guide->superview(), nullptr);
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfLaunchGuideDisplayed));

    // The displayed flag is now stored, so a second launch shows no guide even after a full
    // second.
    auto again = launch();
    advance(1.0);
    EXPECT_EQ(again->introductionView(), nullptr);
}

// The guide's pages hold their pictures: the one in view at once, the next one a moment
// later (decoded in the background), and whatever a swipe or a jump brings into view before it
// is drawn, however far ahead of the background decoding it is.
TEST_F(AppStart, GuidePagesHaveTheirPicturesWhenTheyComeIntoView) {
    auto d = launch();
    // Advances exactly the guide delay, so the guide has just appeared and only its first page
    // should be decoded.
    advance(AppDelegate::kLaunchGuideDelay);
    auto guide = d->introductionView();
    ASSERT_NE(guide, nullptr);
    auto scroll = guide->pagingScrollView();
    std::vector<std::shared_ptr<ui::ImageView>> pages;
    // Only the image-view subviews are the pages; the scroll view can hold other views.
    for (auto& v : scroll->subviews())
        if (auto iv = std::dynamic_pointer_cast<ui::ImageView>(v)) pages.push_back(iv);
    ASSERT_EQ(pages.size(), 3u);
    // True only when page i has a picture and it is the same image as the named picture for that
    // index.
    auto shows = [&](size_t i) {
        return pages[i]->image() && pages[i]->image() == gfx::Image::named(AppDelegate::kLaunchGuidePictures[i]);
    };
    EXPECT_TRUE(shows(0));
    EXPECT_FALSE(pages[2]->image()) << "the last page decoded before anything brought it near";
    EXPECT_FALSE(pages[1]->image());
    advance(ui::IntroductionView::kDecodeAheadDelay);
    // waitFor is needed because the decode-ahead runs off the main thread and may finish after the
    // delay.
    EXPECT_TRUE(waitFor([&] { return shows(1); })) << "the next page was not decoded ahead";
    EXPECT_FALSE(pages[2]->image());

    // Offsets are given in page widths: 0.5 shows halves of pages 0 and 1, 2.2 is past the last
    // page as in a bounce, 0.0 returns to the first.
    const double w = scroll->bounds().width();
    struct Step { const char* name; double pages; std::vector<size_t> inView; };
    for (const Step& s : {Step{"half way to the second", 0.5, {0, 1}}, Step{"the second", 1.0, {1}},
                          Step{"past the last (bounce)", 2.2, {2}}, Step{"back to the first", 0.0, {0}}}) {
        SCOPED_TRACE(s.name);
        scroll->setContentOffset({s.pages * w, 0});
        for (size_t i : s.inView) EXPECT_TRUE(shows(i)) << "page " << i << " is in view without its picture";
    }
    // After scrolling back to offset 0 the page dots follow to the first page.
    EXPECT_EQ(guide->pageControl()->currentPage(), 0);
}

TEST_F(AppStart, GuideJumpedToItsLastPageShowsItAtOnce) {
    // Built directly, with no launch and no decode-ahead delay, so the last page's picture is
    // missing until something scrolls it into view.
    auto guide = AppDelegate::makeLaunchGuide();
    auto scroll = guide->pagingScrollView();
    auto last = std::dynamic_pointer_cast<ui::ImageView>(scroll->subviews().back());
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->image());
    // A jump straight to offset 2 × width must decode the last page at once and move the dots to
    // it.
    scroll->setContentOffset({2 * scroll->bounds().width(), 0});
    EXPECT_EQ(last->image(), gfx::Image::named(AppDelegate::kLaunchGuidePictures[2]));
    EXPECT_EQ(guide->pageControl()->currentPage(), 2);
}

TEST_F(AppStart, GuideSitsHigherOnAPhoneWithABottomSafeArea) {
    struct Case { const char* name; ui::DeviceProfile profile; gfx::Rect dots, button; };
    // Tall: dots at y = 812 − 34 − 25 = 753 and the button at 812 − 64 − 44 = 704. Classic: dots
    // at 667 − 25 = 642 and the button at 667 − 15 − 44 = 608. The x values and sizes are the same
    // on both profiles, so only the heights depend on the bottom area.
    for (const Case& c : {Case{"812", ui::DeviceProfile::tall(), {87.5, 812 - 34 - 25, 200, 30}, {81.5, 812 - 64 - 44, 212, 44}},
                          Case{"667", ui::DeviceProfile::classic(), {87.5, 667 - 25, 200, 30}, {81.5, 667 - 15 - 44, 212, 44}}}) {
        SCOPED_TRACE(c.name);
        ui::Screen::main().setProfile(c.profile);
        // Cleared on each pass, because the first launch's guide flow can store the flag.
        fnd::UserDefaults::standard().setBool(KLUserDefaultsOfLaunchGuideDisplayed, false);
        auto d = launch();
        advance(0.1);
        auto guide = d->introductionView();
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(guide->pageControl()->frame(), c.dots);
        EXPECT_EQ(guide->enterButton()->frame(), c.button);
        EXPECT_EQ(guide->enterButton()->title(ui::ControlStateNormal), L("立即体验"));
        // Hides this pass's window so it does not stay visible over the next pass's launch.
        d->window()->setHidden(true);
    }
}

TEST_F(AppStart, APushedPageShowsADarkBackButtonOnTheWhiteBar) {
    fnd::UserDefaults::standard().setBool(KLUserDefaultsOfLaunchGuideDisplayed, true);
    auto d = launch();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root());
    ASSERT_NE(nav, nullptr);
    auto page = std::make_shared<ui::ViewController>();
    page->navigationItem()->setTitle("消息");
    nav->pushViewController(page, false);
    settle();
    d->window()->layoutIfNeeded();
    auto back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    ASSERT_FALSE(back->isHidden());
    // Taken at scale 1, so a pixel coordinate equals a point in window coordinates, matching the
    // rectangle converted below.
    auto screen = gfx::snapshotScreenImage(NAN, 1);
    ASSERT_NE(screen, nullptr);
    const gfx::Rect r = back->convertRectTo(back->bounds(), d->window().get());
    int dark = 0;
    for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x) {
            const gfx::Color c = screen->pixelAt(x, y);
            // A pixel counts as dark when it is mostly opaque and its channels sum below 1.2, an
            // average under 0.4.
            if (c.a > 0.5 && c.r + c.g + c.b < 1.2) ++dark;
        }
    // More than 10 dark pixels inside the button's frame means something dark is drawn there.
    EXPECT_GT(dark, 10) << "the back button is not visible on the bar";
}

TEST_F(AppStart, CrashLoopRepairWipesOnlyItsKeysAndSetsNoRootUntilDone) {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setBool(KLUserDefaultsOfLaunchGuideDisplayed, true);
    defaults.setBool(KLUserDefaultsOfPrivacyGuideAgree, true);
    defaults.setString(KLUserDefaultsKeyOfRemoteNotiToken, "abcd");
    // A key outside the wiped set, used to show that the wipe removes only its own keys.
    defaults.setString("kUserDefaultsKeyOfLoginUserAgentCache", "UA");
    storeSignedInAccount();
    // Three launches in a row ended early; this one is the fourth.
    writeCounter(3, true);
    // With the counter at three early ends and launching set, this launch opens the repair page as
    // the first root inside a navigation controller.
    auto d = launch();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root());
    ASSERT_NE(nav, nullptr);
    auto repair = std::dynamic_pointer_cast<KLProtectionController>(nav->topViewController());
    ASSERT_NE(repair, nullptr);
    EXPECT_EQ(repair->config()->protectionIconName(), "icon_common_logo");
    // The device token arrives meanwhile; the wipe takes it too (it comes again later).
    repair->fixButton()->sendActionsForControlEvents(ui::TouchUpInside);
    settle();
    // The databases stay: the stored account comes back as the root.
    EXPECT_TRUE(showsMainTab());
    EXPECT_NE(KLAccountDBHelper::selectLoginAccount(), nullptr);
    // Each wiped key is gone from the defaults entirely, not merely set to false or empty.
    for (auto key : {KLUserDefaultsOfLaunchGuideDisplayed, KLUserDefaultsOfPrivacyGuideAgree, KLUserDefaultsKeyOfRemoteNotiToken}) {
        EXPECT_FALSE(defaults.dictionaryRepresentation().contains(key)) << key;
    }
    EXPECT_EQ(defaults.stringForKey("kUserDefaultsKeyOfLoginUserAgentCache"), "UA");
    // The counter is reset, so the next launch does not open the repair page again.
    EXPECT_EQ(KLBootingProtection::continuousCrashCount(), 0);
}

TEST_F(AppStart, CountsOnlyLaunchesThatEndEarly) {
    struct Case { const char* name; int crashes; bool launching; bool repair; };
    // By the case names, a stored 2 with launching set counts as three in a row and calls for no
    // repair, while 3 counts as the fourth and does. With launching false, the previous launch
    // finished, so even 5 calls for none.
    for (const Case& c : {Case{"three in a row", 2, true, false}, Case{"fourth in a row", 3, true, true},
                          Case{"last launch was clean", 5, false, false}}) {
        SCOPED_TRACE(c.name);
        writeCounter(c.crashes, c.launching);
        EXPECT_EQ(KLBootingProtection::factoryOnLaunchNeedToReportContinuousCrashOnLaunchNeedToFixCrashOnLaunchTimeIntervalThreshold(3, 4, 15.0),
                  c.repair);
    }
    // Surviving the threshold makes this launch a clean one.
    writeCounter(0, true);
    EXPECT_FALSE(KLBootingProtection::factoryOnLaunchNeedToReportContinuousCrashOnLaunchNeedToFixCrashOnLaunchTimeIntervalThreshold(3, 4, 15.0));
    // Advancing the 15.0 passed as the threshold marks the launch as survived, and the count stays
    // at zero.
    advance(15.0);
    EXPECT_FALSE(KLBootingProtection::factoryOnLaunchNeedToReportContinuousCrashOnLaunchNeedToFixCrashOnLaunchTimeIntervalThreshold(3, 4, 15.0));
    EXPECT_EQ(KLBootingProtection::continuousCrashCount(), 0);
}

TEST_F(AppStart, RootSwitchFollowsTheStoredAccount) {
    auto d = launch();
    EXPECT_TRUE(showsSignIn());
    // Signed in: a new main tab, the badge left alone, what was presented dismissed.
    auto presented = std::make_shared<ui::ViewController>();
    // Something presented over the sign-in page, to show that the switch to the main tab dismisses
    // it.
    root()->present(presented, false);
    settle();
    storeSignedInAccount();
    ui::Application::shared().setApplicationIconBadgeNumber(5);
    // Set to running beforehand, so the sign-in path can be seen to leave the parser as it is.
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateRunning);
    // Posted by its literal name, the same name the delegate observes for a successful sign-in.
    fnd::NotificationCenter::defaultCenter().post("KLUserDidLoginSuccessNotification");
    settle();
    EXPECT_TRUE(showsMainTab());
    EXPECT_EQ(presented->presentingViewController(), nullptr);
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 5);
    EXPECT_EQ(KLAccountManager::currentAccount()->uid(), msgtest::kUid);
    auto firstTab = root();
    // Each call builds a new main tab rather than keeping the one already shown.
    d->configRootController(nullptr);
    EXPECT_NE(root(), firstTab);
    // Signed out: badge 0, the sign-in page, the parser stopped.
    KLAccountManager::exitAccount();
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateRunning);
    // The parser is stopped inside the handler itself: the state reads "0" before the run loop is
    // settled.
    fnd::NotificationCenter::defaultCenter().post(KLUserDidUDPExistSuccessNotification);
    EXPECT_EQ(KLMessageParserManager::shared().parserState(), "0");
    settle();
    EXPECT_TRUE(showsSignIn());
    // Signing out clears the badge that the sign-in left at 5.
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
}

TEST_F(AppStart, KickOutShowsOneWindowLevelAlertAndTheSignInPageAtOnce) {
    storeSignedInAccount();
    auto d = launch();
    // The message lists the actual root type, whether an account is stored and how many alerts are
    // up, to explain a failed launch.
    ASSERT_TRUE(showsMainTab()) << (root() ? typeid(*root()).name() : "none") << " stored "
                                << (KLAccountDBHelper::selectLoginAccount() != nullptr) << " alerts "
                                << ui::AlertView::visibleAlerts().size();
    struct Case { const char* name; std::shared_ptr<std::string> object; std::string title; };
    // The notification's object, when present, becomes the alert title; with no object the
    // localized default text is used.
    for (const Case& c : {Case{"version too low", std::make_shared<std::string>(kKLVersionTooLowTitle), kKLVersionTooLowTitle},
                          Case{"no object", nullptr, L("您的账号已在其他设备登录")}}) {
        SCOPED_TRACE(c.name);
        fnd::NotificationCenter::defaultCenter().post(KLUserDidExistForReqErrorNotification, c.object);
        settle();
        ASSERT_NE(d->existAlertView(), nullptr);
        EXPECT_EQ(d->existAlertView()->title(), c.title);
        EXPECT_EQ(d->existAlertView()->buttonTitleAtIndex(0), L("重新登录"));
        // No IM signed-out report needed.
        EXPECT_TRUE(showsSignIn());
        EXPECT_EQ(KLAccountManager::currentAccount(), nullptr);
        EXPECT_EQ(KLAccountDBHelper::selectLoginAccount(), nullptr);
    }
    // After two kick-outs there is still one alert, and it is the delegate's own exist alert.
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], d->existAlertView());
    // The alert has its own window, placed above the app window's level.
    EXPECT_GT(alerts[0]->window()->windowLevel(), d->window()->windowLevel());
}

TEST_F(AppStart, OnlyTheTwoOtherDeviceCodesKickOut) {
    auto d = launch();
    int kicks = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(KLUserDidExistForReqErrorNotification,
                                                                      [&](const fnd::Notification&) { ++kicks; });
    // Only 100010 and 110111 post the kick-out notification; the other codes, including near
    // misses, post nothing.
    for (auto [code, kicked] : {std::pair{"100010", 1}, std::pair{"110111", 1}, std::pair{"110105", 0},
                                std::pair{"10002", 0}, std::pair{"1", 0}}) {
        kicks = 0;
        d->udpNetworkCommonReqErrorCallback(code);
        settle();
        EXPECT_EQ(kicks, kicked) << code;
    }
}

TEST_F(AppStart, StoresTheDeviceTokenAsLowerCaseHex) {
    // The bytes 0x0a and 0xff become "0aff": two lowercase hex digits per byte, the leading zero
    // kept.
    ui::UserNotificationCenter::current().setDeviceToken({0x0a, 0xff});
    auto d = launch();
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(KLUserDefaultsKeyOfRemoteNotiToken), "0aff");
    EXPECT_TRUE(ui::Application::shared().isRegisteredForRemoteNotifications());
    // The options requested at launch are checked as this exact value.
    EXPECT_EQ(ui::UserNotificationCenter::current().requestedOptions(), 15u);
    EXPECT_EQ(ui::UserNotificationCenter::current().delegate().get(),
              static_cast<ui::UserNotificationCenterDelegate*>(d.get()));
    // Something that is not data leaves the stored token alone.
    d->didRegisterForRemoteNotificationsWithDeviceToken(nullptr);
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(KLUserDefaultsKeyOfRemoteNotiToken), "0aff");
    unsigned presented = 0;
    // The foreground delivery hands its presentation options to the completion, captured here and
    // checked as an exact value.
    ui::UserNotificationCenter::current().deliverForeground({"n1", fnd::Json::object()}, [&](unsigned o) { presented = o; });
    EXPECT_EQ(presented, 7u);
}

TEST_F(AppStart, TappedNotificationsRouteOnlyWhenEveryLevelHasItsType) {
    KLPageRegistry::registerPlain<RoutedPage>("RoutedPage");
    storeSignedInAccount();
    launch();
    ASSERT_TRUE(showsMainTab());
    // Builds {"aps":{"alert":"hi","klPush":push}}, so each case below varies only the klPush part.
    auto wrap = [](fnd::Json push) { return fnd::Json{{"aps", {{"alert", "hi"}, {"klPush", std::move(push)}}}}; };
    // pushUrl carries JSON as text, not as an object; the route is parsed out of that text.
    const std::string route = R"({"page":"RoutedPage"})";
    struct Case { const char* name; fnd::Json info; bool opens; };
    // Each rejected case breaks exactly one level: aps, klPush, the pushUrl field, its type,
    // emptiness, parsing, or the parsed shape. Only the last passes every level.
    const Case cases[] = {
        {"no aps", fnd::Json{{"klPush", {{"pushUrl", route}}}}, false},
        {"aps not an object", fnd::Json{{"aps", "x"}}, false},
        {"klPush not an object", wrap(route), false},
        {"pushUrl missing", wrap(fnd::Json::object()), false},
        {"pushUrl not text", wrap({{"pushUrl", {{"page", "RoutedPage"}}}}), false},
        {"pushUrl empty", wrap({{"pushUrl", ""}}), false},
        {"pushUrl not JSON", wrap({{"pushUrl", "{page"}}), false},
        {"pushUrl JSON but a list", wrap({{"pushUrl", "[\"RoutedPage\"]"}}), false},
        {"a page route", wrap({{"pushUrl", route}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        // The completion must run in every case, including those that open nothing.
        ui::UserNotificationCenter::current().deliverTap({"n", c.info}, [&] { done = true; });
        settle();
        EXPECT_TRUE(done);
        auto shown = KLControllerPushHelper::getCurrentDisplayCtl();
        EXPECT_EQ(std::dynamic_pointer_cast<RoutedPage>(shown) != nullptr, c.opens);
    }
    // Removed so the registration does not outlast this test.
    KLPageRegistry::unregisterPage("RoutedPage");
}

TEST_F(AppStart, BackgroundBadgeIsTheUnreadCountOnlyWhenSignedIn) {
    auto d = launch();
    ui::Application::shared().setApplicationIconBadgeNumber(9);
    // Signed out, the badge is set to 0 whatever it was before.
    d->didEnterBackground(ui::Application::shared());
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
    storeSignedInAccount();
    d->configRootController(nullptr);
    settle();
    ui::Application::shared().setApplicationIconBadgeNumber(9);
    d->didEnterBackground(ui::Application::shared());
    // Signed in, the badge becomes the unread count from the chat list database; the next check
    // shows that the value was rewritten rather than left at 9.
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), KLChatListDBHelper::selectUnReadMessageCount());
    EXPECT_NE(ui::Application::shared().applicationIconBadgeNumber(), 9);
}

TEST_F(AppStart, LaunchInstallsTheTabBarRuleAndTheLeavingSnapshots) {
    auto before = std::make_shared<ui::TabBar>();
    before->setHidden(true);
    before->setHidden(false);
    // Before any launch, a tab bar shown again after being hidden is visible, so the rule checked
    // below comes from the launch.
    ASSERT_FALSE(before->isHidden()) << "nothing installed before the launch";
    launch();
    auto bar = std::make_shared<ui::TabBar>();
    bar->setHidden(true);
    bar->setHidden(false);
    // After launch, a tab bar that was hidden stays hidden when asked to show again.
    EXPECT_TRUE(bar->isHidden()) << "a hidden tab bar stays hidden";
    // A page that leaves its navigation keeps a picture of it, for the fade animators.
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<RoutedPage>());
    // A separate window, so the pop below runs outside the app's own root.
    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto page = std::make_shared<RoutedPage>();
    nav->pushViewController(page, false);
    settle();
    nav->popViewController(false);
    settle();
    // The popped page still has a snapshot after leaving its navigation stack.
    EXPECT_NE(snapshot(*page), nullptr);
    window->setHidden(true);
}

// Copies of previewed texts that an earlier run left (it ended with a preview open) are
// removed at launch; so is nothing else in the temporary folder: not a copy of this run, not
// a folder of another name, not a download waiting to be resumed.
TEST_F(AppStart, LaunchRemovesOnlyThePreviewCopiesEarlierRunsLeft) {
    const std::string tmp = fnd::AppHome::tmp();
    // The folder's name and its folders' are kept on disk from run to run.
    const std::string copies = tmp + "/text-preview-copies";
    // The folder expected to go; each kept path below differs in one way: a folder with another
    // name, the same name without the suffix, a loose file, or a folder outside the copies folder.
    const std::string stale = copies + "/0123456789abcdef-3";
    const std::vector<std::string> kept = {
        copies + "/notes/notes.txt",
        copies + "/0123456789abcdef/notes.txt",
        copies + "/notes.txt",
        tmp + "/0123456789abcdef0123456789abcdef/report.txt",
    };
    // Both a full file and a partial download under the stale folder; the whole folder must
    // disappear.
    for (const auto& path : std::vector<std::string>{stale + "/notes.txt", stale + "/notes.txt.1-2.part"})
        ASSERT_TRUE(vs::writeFile(path, std::string(4096, '\n')));
    for (const auto& path : kept) ASSERT_TRUE(vs::writeFile(path, "keep"));
    // A page of this run, open while the app starts, keeps its copy.
    const std::string text = fnd::AppHome::root() + "/Documents/open.txt";
    ASSERT_TRUE(vs::writeFile(text, "口译记录\n"));
    // The page is opened before launch with no message model; once given a path, it makes its own
    // copy, and backS() is that copy's path, not the original.
    auto open = DVScanFileVC::initWithMessageModel(nullptr);
    open->setFilepath(text);
    const std::string copy = open->backS();
    ASSERT_NE(copy, text);
    launch();
    // Up to 30 is allowed because the removal runs in the background after launch.
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(stale); }, 30));
    // Lets any remaining removal work run before the kept paths are checked, so a late deletion
    // would still be seen.
    fnd::RunLoop::main().runUntilIdle(10);
    for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(copy));
    // Releasing the page removes its copy, which the launch had left alone.
    open.reset();
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(AppStart, TerminationDuringACallCalmsTheAudioSession) {
    auto d = launch();
    // With no call on screen, termination makes no audio session calls.
    d->willTerminate(ui::Application::shared());
    EXPECT_TRUE(kits::AudioSession::sharedInstance().calls().empty());
    KLFaceTimeManager::sharedManager().setFacetimeDisplaying(true);
    d->willTerminate(ui::Application::shared());
    // During a call: the ambient category is set first, then the session is deactivated with the
    // notify option.
    EXPECT_EQ(kits::AudioSession::sharedInstance().calls(),
              (std::vector<std::string>{std::string("category:") + kits::AudioSession::kCategoryAmbient, "deactivate:notify"}));
}

TEST_F(AppStart, SafepayReturnReachesThePaymentKitAndOtherHostsDoNothing) {
    auto d = launch();
    fnd::Json result;
    int results = 0;
    KLPayManager::sharedPayManager().setPayCompletionHandler([&](bool, const std::string&) { ++results; });
    // A URL with another host is still answered true, but the payment completion is never called.
    EXPECT_TRUE(d->openURL(ui::Application::shared(), "vesparin://other/?resultStatus=9000", fnd::Json::object()));
    settle();
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(d->openURL(ui::Application::shared(),
                           kits::WalletPayKit::returnURL(KLPayManager::kAliPayUrlScheme, 9000, "ok"), fnd::Json::object()));
    settle();
    EXPECT_EQ(results, 1);
    // Answered true even with an empty activity and no handler.
    EXPECT_TRUE(d->continueUserActivity(ui::Application::shared(), fnd::Json::object(), nullptr));
}

TEST_F(AppStart, IMTimeoutPausesTheParserAndKeepsWhatItReceived) {
    auto d = launch();
    d->imClientDidOk();
    // A successful IM link sets the parser to "1"; a timeout moves it to "2", pausing it without
    // clearing what it received.
    EXPECT_EQ(KLMessageParserManager::shared().parserState(), "1");
    d->imClientDidTimeout();
    EXPECT_EQ(KLMessageParserManager::shared().parserState(), "2");
    // Stopped again so the parser does not stay paused after this test.
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
}

TEST_F(AppStart, TheServiceKickOutControlSignsTheRunningAppOut) {
    storeSignedInAccount();
    auto d = launch();
    // The service must see the session before the control can kick it out.
    ASSERT_TRUE(waitFor([&] { return service->isSignedIn(msgtest::kUid); }));
    // Each body is refused with 400: an unknown uid, a known uid with another code, or a list
    // instead of an object. None of them signs the app out.
    for (auto [body, status] : {std::pair{R"({"uid":0})", 400L}, std::pair{R"({"uid":424242})", 400L},
                                std::pair{R"({"uid":10001,"code":5})", 400L}, std::pair{R"([1])", 400L}}) {
        EXPECT_EQ(vs::controlFetch(*service, "POST", "kick-out", body).status, status) << body;
    }
    EXPECT_TRUE(showsMainTab());
    auto r = vs::controlFetch(*service, "POST", "kick-out", fnd::Json{{"uid", msgtest::kUid}, {"code", 100010}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    // A valid kick-out leads to the sign-in page and the exist alert together.
    ASSERT_TRUE(waitFor([&] { return showsSignIn() && d->existAlertView(); }));
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    // The request code too: the next version check is answered 100010, and kicks out again.
    int kicks = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(KLUserDidExistForReqErrorNotification,
                                                                      [&](const fnd::Notification&) { ++kicks; });
    // The service now answers requests with the kick-out code, so this version check triggers a
    // second kick-out while the alert count stays at one.
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler("translate.UserPublic.getVersion",
                                                                    fnd::Json::object(), nullptr);
    EXPECT_TRUE(waitFor([&] { return kicks == 1; }));
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
}

TEST_F(AppStart, AScriptedSignInAgainstTheServiceShowsTheHomePage) {
    fnd::UserDefaults::standard().setBool(KLUserDefaultsOfLaunchGuideDisplayed, true);
    auto d = launch();
    advance(0.2);
    EXPECT_EQ(d->introductionView(), nullptr);
    ASSERT_TRUE(showsSignIn());
    // The sign-in page is white above its keyboard.
    auto before = gfx::snapshotImage(*d->window(), NAN, 2.0);
    ASSERT_NE(before, nullptr);
    if (const char* keep = std::getenv("VS_KEEP_SHOTS")) before->writePng(std::string(keep) + "/sign-in.png");
    // Red above 0.98 at that pixel shows the area is white.
    EXPECT_GT(before->pixelAt(375, 850).r, 0.98);

    auto page = std::dynamic_pointer_cast<KLLoginAccountController>(topOfRoot());
    const std::string phone = "13800000001";
    page->phoneField()->becomeFirstResponder();
    page->phoneField()->type(phone);
    // The agreement must be ticked before the code button is enabled.
    page->agreeBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    ASSERT_TRUE(page->countBtn()->isEnabled());
    EXPECT_EQ(page->countBtn()->title().value_or(""), L("获取验证码"));
    page->countBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    // Counting starts only after the service has accepted the code request.
    ASSERT_TRUE(waitFor([&] { return page->countBtn()->isCounting(); }));
    // The code is read from the service's control interface for this phone; it has four
    // characters.
    const auto code = vstest::smsCodeFromControl(*service, phone);
    ASSERT_EQ(code.size(), 4u);
    page->codeView()->becomeResponder();
    // Typing the full code into the split input submits the sign-in with no further tap.
    page->codeView()->textField()->type(code);

    ASSERT_TRUE(waitFor([&] { return showsMainTab(); }));
    settle();
    auto account = KLAccountManager::currentAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->uid(), 10001);
    auto tab = std::dynamic_pointer_cast<KLTabBarController>(root());
    auto selected = tab->selectedViewController();
    // The selected tab can be wrapped in a navigation controller; its top page is what gets
    // checked.
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(selected)) selected = nav->topViewController();
    EXPECT_NE(std::dynamic_pointer_cast<KLHomePageContainerController>(selected), nullptr)
        << (selected ? typeid(*selected).name() : "none");
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    auto after = gfx::snapshotImage(*d->window(), NAN, 2.0);
    ASSERT_NE(after, nullptr);
    if (const char* keep = std::getenv("VS_KEEP_SHOTS")) after->writePng(std::string(keep) + "/signed-in-home.png");
    // The home page: its tinted background under the status card, and the green order switch.
    EXPECT_LT(after->pixelAt(375, 1200).r, 0.97);
    const gfx::Color button = after->pixelAt(150, 1340);
    // Green at least 0.15 above red marks the green switch.
    EXPECT_GT(button.g - button.r, 0.15) << button.r << "," << button.g << "," << button.b;
    EXPECT_TRUE(waitFor([&] { return service->isSignedIn(10001); }));
}

// Every notification route documented for `--push` opens a page the interpreter can leave:
// the control that leads back is in sight on the page, a tap on it returns to the page the
// route was opened over. On both phones, since the header and bar heights differ. Opened
// over the home page's "服务" tab, which switches the swipe back off: the control is all
// there is.
class PushRoutes : public AppStart, public ::testing::WithParamInterface<ui::DeviceProfile> {};

TEST_P(PushRoutes, EveryDocumentedRouteOpensAPageWithAWayBack) {
    using WayBack = std::function<std::shared_ptr<ui::View>(ui::ViewController& page, ui::NavigationController& nav)>;
    // Maps each documented route file to a function that finds its way back on the pushed page.
    // Each function returns null when the page is not of the expected type, so a wrong page fails
    // at ASSERT_NE.
    const std::map<std::string, WayBack> wayBack = {
        {"chat-list.json", [](ui::ViewController& page, ui::NavigationController&) -> std::shared_ptr<ui::View> {
             auto list = dynamic_cast<KLChatListController*>(&page);
             return list ? list->titleNavView()->backButton() : nullptr;
         }},
        {"notice-list.json", [](ui::ViewController& page, ui::NavigationController& nav) -> std::shared_ptr<ui::View> {
             // This route's way back is the navigation bar's own back button, so the bar must be
             // shown.
             if (!dynamic_cast<KLMessageListController*>(&page) || nav.isNavigationBarHidden()) return nullptr;
             return nav.navigationBar()->backButton();
         }},
        {"mine.json", [](ui::ViewController& page, ui::NavigationController&) -> std::shared_ptr<ui::View> {
             auto mine = dynamic_cast<KLMineController*>(&page);
             return mine ? mine->backButton() : nullptr;
         }},
        {"camera.json", [](ui::ViewController& page, ui::NavigationController&) -> std::shared_ptr<ui::View> {
             auto camera = dynamic_cast<DVShortVideoController*>(&page);
             return camera ? camera->shortVideoView()->backBtn() : nullptr;
         }},
    };
    ui::Screen::main().setProfile(GetParam());
    fnd::UserDefaults::standard().setBool(KLUserDefaultsOfLaunchGuideDisplayed, true);
    storeSignedInAccount();
    auto d = launch();
    ASSERT_TRUE(showsMainTab());
    auto tabs = std::dynamic_pointer_cast<KLTabBarController>(root());
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    ASSERT_NE(nav, nullptr);
    const auto beneath = nav->viewControllers();
    // The home page is the bottom of the selected tab's stack, and the routes are opened over it.
    auto home = std::dynamic_pointer_cast<KLHomePageContainerController>(beneath.front());
    ASSERT_NE(home, nullptr);
    // Index 1 is the tab that turns off the swipe back, checked on the next line.
    home->categoryView()->selectItemAtIndex(1);
    settle();
    ASSERT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());

    int routes = 0;
    // Every file in the folder must have a way back in the map; an unknown file stops the test at
    // the find below.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VS_SOURCE_DIR) + "/docs/push")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++routes;
        auto it = wayBack.find(name);
        ASSERT_NE(it, wayBack.end()) << "a documented route whose way back this test does not know";
        // Tapped with no completion, unlike the routing test.
        ui::UserNotificationCenter::current().deliverTap({"n", fnd::parseJson(vs::readFile(entry.path().string()))});
        advance(0.5);
        settle();
        d->window()->layoutIfNeeded();
        // The route must push exactly one page onto the stack beneath.
        ASSERT_EQ(nav->viewControllers().size(), beneath.size() + 1) << "the route pushed no page";
        auto page = nav->topViewController();
        auto control = it->second(*page, *nav);
        ASSERT_NE(control, nullptr);
        // In sight: shown, inside the window, and the view a finger at its centre reaches.
        EXPECT_FALSE(control->isHidden());
        EXPECT_GT(control->alpha(), 0.01);
        const gfx::Point c = ui::drive::centerOf(*control);
        EXPECT_TRUE(d->window()->bounds().contains(c)) << c.x << "," << c.y;
        // The hit test at the control's centre must land on the control or a view inside it, so
        // nothing lies on top of it.
        auto hit = d->window()->hitTest(c, nullptr);
        EXPECT_TRUE(hit && hit->isDescendantOf(control.get())) << "something covers the way back";
        if (const char* keep = std::getenv("VS_KEEP_SHOTS"))
            if (auto shot = gfx::snapshotImage(*d->window(), NAN, 2.0))
                shot->writePng(std::string(keep) + "/" + GetParam().name + "-" + entry.path().stem().string() + ".png");
        ui::drive::tap(*control);
        advance(0.5);
        settle();
        // The stack must match the one beneath exactly, not merely have the same size.
        const bool returned = nav->viewControllers() == beneath;
        EXPECT_TRUE(returned) << "the way back did not return to the page beneath";
        if (!returned) {
            // Restores the stack so the next route starts from the same page even after a failure.
            nav->popToViewController(beneath.back(), false);
            settle();
        }
        EXPECT_EQ(root()->presentedViewController(), nullptr);
    }
    // Exactly four route files, one per entry in the map.
    EXPECT_EQ(routes, 4);
}

INSTANTIATE_TEST_SUITE_P(BothPhones, PushRoutes, ::testing::Values(ui::DeviceProfile::tall(), ui::DeviceProfile::classic()),
                         [](const ::testing::TestParamInfo<ui::DeviceProfile>& info) {
                             // The tall profile's status bar is over 20 high, which gives each
                             // instance a readable name.
                             return info.param.statusBarHeight > 20 ? "Tall" : "Classic";
                         });

}  // namespace
