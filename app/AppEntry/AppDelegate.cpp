/*
 * Runs the app's start-up as a fixed sequence of steps, each reported through step() just before
 * it runs, and leaves the window with one of three roots: the repair page when the booting
 * protection check asks for it, the tab controller when an account is configured, or the sign-in
 * page. Sign-in notifications, the repair page's completion and remoteLoginHandle all rebuild the
 * root through configRootController. Closures capture a weak pointer to the delegate, so they
 * never keep it alive and do nothing once it is gone. The remaining methods answer the push
 * centre, the application's life cycle and the request, IM and HTTP channels, mostly by handing
 * the call to a shared manager.
 */
#include "AppDelegate.h"

#include <cstdio>
#include <iterator>

#include "DVScanFileVC.h"
#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLChatListDBHelper.h"
#include "KLControllerPushHelper.h"
#include "KLFaceTimeManager.h"
#include "KLGradientButton.h"
#include "KLLoggerManager.h"
#include "KLLoginAccountController.h"
#include "KLMessageParserManager.h"
#include "KLNavigationConfig.h"
#include "KLNavigationController.h"
#include "KLNetworkReachabilityManager.h"
#include "KLPayManager.h"
#include "KLScreenMetrics.h"
#include "KLTabBarController.h"
#include "UIViewController+AnimatedTransition.h"
#include "UITabBar+KLHide.h"
#include "KLUdpConfig.h"
#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Logger.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "graphics/Font.h"
#include "kits/AudioSession.h"
#include "kits/KLCrashReporter.h"
#include "kits/KLBootingProtection.h"
#include "ui/Alert.h"
#include "ui/IntroductionView.h"
#include "ui/KeyboardManager.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

// Only user-defaults keys that start with this text are removed by the repair wipe; every other
// key survives it.
constexpr const char* kDefaultsWipePrefix = "KLUserDefaults";

}  // namespace

// ---------------------------------------------------------------- start-up

void AppDelegate::applyNavigationBarLook() {
    // Writes the shared navigation config and calls apply() last, so every value set here takes
    // effect together; being static, it needs no delegate instance.
    auto& nav = KLNavigationConfig::shared();
    const gfx::Color white = UIColor::colorWithHexString("FFFFFF");
    nav.translucent = true;
    nav.hairlineColor = white;
    nav.tintColor = white;
    nav.barTintColor = white;
    nav.barBackgroundColor = white;
    nav.titleTextColor = UIColor::textBlackColor();
    // A white tint on a white bar would leave the back button invisible: the dark back
    // picture (the web page's own) keeps every pushed page's way back in sight.
    nav.backIndicatorImage = gfx::Image::named("icon_nav_back_normal");
    nav.apply();
}

bool AppDelegate::didFinishLaunching(ui::Application& app, const fnd::Json& options) {
    (void)options;
    // What the app's classes install as they load, before any page exists: the tab bars'
    // hiding rule, the hooks that take the pages' leaving snapshots, and the call screens'
    // handler of the pushed call signals.
    UITabBar_KLHide_install();
    DVInstallTransitionHooks();
    KLFaceTimeManager::installCallSignalHandler();
    // Text previews' copies that an earlier run left behind (it ended with a page open, or
    // was stopped), beside the start-up: nothing of this run's can be among them.
    fnd::globalQueue(fnd::QueuePriority::Background).async([tmp = fnd::AppHome::tmp()] {
        DVScanFileVC::removeStalePreviewCopies(tmp);
    });
    // Incoming URLs: the wallet's "safepay" return goes to the payment manager.
    app.setOpenURLHandler([](const std::string& url, const fnd::Json& urlOptions) {
        return KLPayManager::handleOpenURL(url, urlOptions);
    });
    // The window is made before any step that sets a root controller or adds a subview to it.
    step(KLStartupStep::Window);
    window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window_->setBackgroundColor(gfx::Color::white());

    step(KLStartupStep::CrashReporter);
    // A bundle without the version key reports an empty version rather than failing the start-up.
    const std::string version = fnd::Bundle::main().infoValue("CFBundleShortVersionString").value_or("");
    kits::KLCrashReporter::shared().startWithAppId(kCrashReporterAppId);
    kits::KLCrashReporter::shared().setAppVersion(version);

    step(KLStartupStep::NavigationBarLook);
    applyNavigationBarLook();

    // Called only for its side effect of bringing the shared reachability manager up during
    // start-up.
    step(KLStartupStep::Reachability);
    (void)KLNetworkReachabilityManager::sharedNetManager();

    step(KLStartupStep::BarItemSpacing);
    ui::NavigationBar::appearance().itemSpacing = 8.0;

    step(KLStartupStep::Logger);
    KLLoggerManager::startServer();

    step(KLStartupStep::NetworkConfig);
    setupNetworkConfig();

    step(KLStartupStep::Edition);
    KLUdpConfig::configAppEnvironmentType(10, 0);

    step(KLStartupStep::RootObservers);
    // weak_from_this is empty unless the delegate is owned by a shared_ptr; every closure below
    // would then do nothing.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto root = [weak](const fnd::Notification& n) {
        if (auto self = weak.lock()) self->configRootController(&n);
    };
    // The tokens are kept in observers_ for the delegate's lifetime; both sign-in notifications
    // rebuild the root the same way.
    observers_.push_back(center.addObserver(KLUserDidLoginSuccessNotification, root));
    observers_.push_back(center.addObserver(KLUserDidUDPExistSuccessNotification, root));
    observers_.push_back(center.addObserver(KLUserDidExistForReqErrorNotification, [weak](const fnd::Notification& n) {
        if (auto self = weak.lock()) self->remoteLoginHandle(n);
    }));

    step(KLStartupStep::RemoteNotifications);
    registerRemoteNotifications();

    step(KLStartupStep::KeyboardManager);
    ui::KeyboardManager::shared().setShouldResignOnTouchOutside(true);
    ui::KeyboardManager::shared().setEnabled(true);

    step(KLStartupStep::BootingProtection);
    // When the check answers true, the first root is a repair page instead of the normal one; its
    // begin block wipes the prefixed defaults and its completion block builds the normal root, so
    // configRootController runs only after the repair.
    if (KLBootingProtection::factoryOnLaunchNeedToReportContinuousCrashOnLaunchNeedToFixCrashOnLaunchTimeIntervalThreshold(
            3, 4, 15.0)) {
        auto config = std::make_shared<KLProtectionConfig>();
        config->setBtnNormalBackgroudColor(UIColor::buttonNormalBackgroundColor());
        config->setBtnHighBackgroudColor(UIColor::buttonHighlightedBackgroundColor());
        config->setWechatId(kSupportWechatId);
        config->setPhoneId(kSupportPhone);
        config->setProtectionIconName("icon_common_logo");
        auto protection = std::make_shared<KLProtectionController>();
        protection->setConfig(config);
        protection->setBeginFixOperationBlock([weak] {
            if (auto self = weak.lock()) self->wipeUserDefaultsForRepair();
        });
        protection->setComplicateFixOperationBlock([weak] {
            if (auto self = weak.lock()) self->configRootController(nullptr);
        });
        window_->setRootViewController(std::make_shared<ui::NavigationController>(protection));
    } else {
        configRootController(nullptr);
    }

    step(KLStartupStep::LaunchGuide);
    // The guide is scheduled only until its enter button has stored the flag under this key.
    if (!fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfLaunchGuideDisplayed)) {
        // The guide's first picture decodes while the delay runs (the picture cache keeps
        // it), so the guide comes up without that wait; the other pages' pictures decode
        // when the guide is up. It starts halfway through the delay: started at once, it took
        // a core from the root's first frame (tens of milliseconds of decoding beside it).
        fnd::after(kLaunchGuideDelay / 2, fnd::globalQueue(fnd::QueuePriority::High),
                   [] { (void)gfx::Image::named(kLaunchGuidePictures[0]); });
        fnd::after(kLaunchGuideDelay, fnd::mainQueue(), [weak] {
            if (auto self = weak.lock()) self->displayLaunchGuide();
        });
    }

    step(KLStartupStep::MakeVisible);
    // Made visible last, after the root has been chosen and the guide scheduled.
    window_->makeKeyAndVisible();
    return true;
}

// Registers this delegate with the HTTP config, the IM client manager and the UDP network; each
// gets a weak pointer, so none of them keeps the delegate alive.
void AppDelegate::setupNetworkConfig() {
    auto& config = KLNetworkConfig::sharedConfig();
    config.setDebugLogEnabled(true);
    config.setIsSignatureVerification(true);
    config.setIsUrlArgumentsFilterEnabel(true);
    // Certificates are always checked: an app that talks to its service over a network
    // someone else controls must never accept an invalid one.
    config.setAllowInvalidCertificates(false);
    config.setDelegate(weak_from_this());
    KLIMClientManager::shared().setCallbackDelegate(weak_from_this());
    KLUdpNetwork::shared().setCallbackDelegate(weak_from_this());
}

// Iterates a copy of the defaults, so removing keys does not disturb the loop; rfind at position 0
// is a starts-with test, so a key such as KLUserDefaultsFoo is removed and any key without the
// prefix is kept.
void AppDelegate::wipeUserDefaultsForRepair() {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Json all = defaults.dictionaryRepresentation();
    if (all.is_object()) {
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.key().rfind(kDefaultsWipePrefix, 0) == 0) defaults.remove(it.key());
        }
    }
    // Written out at once, before the completion block rebuilds the root from what remains.
    defaults.synchronize();
}

void AppDelegate::displayLaunchGuide() {
    // Before didFinishLaunching has made the window there is nothing to add the guide to.
    if (!window_) return;
    auto guide = makeLaunchGuide();
    window_->addSubview(guide);
    // Held weakly: the window's view tree owns the guide, and the enter block removes it.
    introductionView_ = guide;

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    guide->setDidSelectedEnter([weak] {
        auto self = weak.lock();
        if (!self) return;
        // The lock fails if the guide has already gone, and then there is nothing to remove.
        if (auto shown = self->introductionView_.lock()) shown->removeFromSuperview();
        self->introductionView_.reset();
        // Storing the flag and posting the refresh only after removal means the guide is never
        // shown again on later launches.
        fnd::UserDefaults::standard().setBool(KLUserDefaultsOfLaunchGuideDisplayed, true);
        fnd::UserDefaults::standard().synchronize();
        fnd::NotificationCenter::defaultCenter().post(KLRefreshOfGuideDisplayedNoti);
    });
}

// Lays the guide out from the main screen's size; for an 812-point-tall screen with a bottom safe
// area the dots sit at 812 − 34 − 25 = 753 and the enter button at 812 − 64 − 44 = 704.
std::shared_ptr<ui::IntroductionView> AppDelegate::makeLaunchGuide() {
    const gfx::Size screen = ui::Screen::main().bounds().size;
    auto guide = ui::IntroductionView::create({0, 0, screen.width, screen.height},
                                              std::vector<std::string>(std::begin(kLaunchGuidePictures), std::end(kLaunchGuidePictures)), {});
    const bool bottom = KLHasBottomSafeArea();
    auto dots = guide->pageControl();
    // A 200-point-wide strip centred horizontally: its x is half the width minus 100.
    dots->setFrame({screen.width / 2 - 100, screen.height - (bottom ? 34.0 : 0.0) - 25, 200, 30});
    dots->setPageIndicatorTintColor(UIColor::textPlaceholderColor());
    dots->setCurrentPageIndicatorTintColor(UIColor::textDarkGrayColor());

    auto enter = std::make_shared<KLGradientButton>(
        gfx::Rect{screen.width / 2 - 106, screen.height - (bottom ? 64.0 : 15.0) - 44, 212, 44});
    enter->setTitle(KLLocalizedString("立即体验"), ui::ControlStateNormal);
    // A radius of 22 is half the 44-point height, so the button's ends are fully round.
    enter->setMCornerRadius(22);
    enter->setCornerRadius(22);
    enter->titleLabel()->setFont(gfx::Font::systemFont(18));
    guide->setEnterButton(enter);
    return guide;
}

// ---------------------------------------------------------------- root switch, kicked out

void AppDelegate::configRootController(const fnd::Notification* notification) {
    (void)notification;
    if (!window_) return;
    // The sign-in state is read before anything is torn down, and picks which root is built.
    const bool signedIn = KLAccountManager::configLoginAccount();
    if (auto current = window_->rootViewController()) {
        // Anything presented over the old root is dismissed without animation, so nothing is left
        // above the new root.
        if (current->presentedViewController()) current->dismiss(false);
    }
    // The message parser is stopped on every root switch; imClientDidOk sets it running again.
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
    if (signedIn) {
        window_->setRootViewController(std::make_shared<KLTabBarController>());
    } else {
        // Signed out, no unread count applies, so the icon badge is cleared.
        ui::Application::shared().setApplicationIconBadgeNumber(0);
        window_->setRootViewController(
            std::make_shared<KLNavigationController>(std::make_shared<KLLoginAccountController>()));
    }
}

// Clears the account and logs the IM client out before showing anything.
void AppDelegate::remoteLoginHandle(const fnd::Notification& notification) {
    KLAccountManager::exitAccount();
    KLIMClientManager::shared().logout();
    std::string title;
    // The notification's object, when present, is read as the title; a missing or empty one falls
    // back to the localized default, which is what the request-error path sends, since it posts
    // without an object.
    if (auto text = std::static_pointer_cast<std::string>(notification.object); text && !text->empty()) {
        title = *text;
    } else {
        title = KLLocalizedString("您的账号已在其他设备登录");
    }
    // A second sign-out while an alert is up replaces it, so only one alert is ever shown.
    if (existAlertView_) {
        existAlertView_->dismissWithClickedButtonIndex(0, false);
        existAlertView_.reset();
    }
    // One button, the re-login title, and no others.
    existAlertView_ = std::make_shared<ui::AlertView>(title, "", KLLocalizedString("重新登录"), std::vector<std::string>{});
    existAlertView_->show();
    // The alert lives in its own window, so the sign-in page can come at once: the IM
    // library's signed-out report may never arrive (offline, or a failed sign-out).
    configRootController(nullptr);
}

// ---------------------------------------------------------------- remote notifications

void AppDelegate::registerRemoteNotifications() {
    auto& center = ui::UserNotificationCenter::current();
    // Asks for badge, sound, alert and CarPlay; a refusal is only logged and registration below
    // goes on regardless.
    center.requestAuthorizationWithOptions(
        ui::NotificationOptionBadge | ui::NotificationOptionSound | ui::NotificationOptionAlert |
            ui::NotificationOptionCarPlay,
        [](bool granted, const std::string&) {
            if (!granted) KLLogWarn("iOS 10 request notification fail");
        });
    center.setDelegate(weak_from_this());
    center.registerForRemoteNotifications(weak_from_this());
    ui::Application::shared().setApplicationIconBadgeNumber(1);
    ui::Application::shared().setApplicationIconBadgeNumber(0);
}

// Each byte gives its high nibble then its low nibble as a digit, so {0x0A, 0xFF} becomes "0aff"
// and an empty token becomes an empty string.
std::string AppDelegate::hexToken(const std::vector<uint8_t>& token) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(token.size() * 2);
    for (uint8_t b : token) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>* token) {
    // A null token stores nothing, so any earlier stored token stays.
    if (!token) return;
    const std::string hex = hexToken(*token);
    // Written and synchronized at once, so the token is on disk before anything reads it.
    fnd::UserDefaults::standard().setString(KLUserDefaultsKeyOfRemoteNotiToken, hex);
    fnd::UserDefaults::standard().synchronize();
    KLLogInfo(">>>>>>>>>>>>token = %s", hex.c_str());
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    (void)error;
    KLLogWarn("注册远程推送失败");
}

void AppDelegate::willPresentNotification(ui::UserNotificationCenter&, const ui::UserNotification&,
                                          std::function<void(unsigned)> completion) {
    // A notification that arrives while the app is in front is still shown with badge, sound and
    // alert; an empty completion is skipped.
    if (completion) {
        completion(ui::NotificationOptionBadge | ui::NotificationOptionSound | ui::NotificationOptionAlert);
    }
}

void AppDelegate::didReceiveNotificationResponse(ui::UserNotificationCenter&, const ui::NotificationResponse& response,
                                                 std::function<void()> completion) {
    // A tapped notification is routed the same way as one that brings the app to the foreground.
    didEnterForegroundWithRemoteNotiWithUserInfo(response.notification.userInfo);
    if (completion) completion();
}

void AppDelegate::didEnterForegroundWithRemoteNotiWithUserInfo(const fnd::Json& userInfo) {
    // Every level is checked: the payload comes from outside.
    if (!userInfo.is_object()) return;
    auto aps = userInfo.find("aps");
    if (aps == userInfo.end() || !aps->is_object()) return;
    auto push = aps->find("klPush");
    if (push == aps->end() || !push->is_object()) return;
    auto url = push->find("pushUrl");
    if (url == push->end() || !url->is_string()) return;
    const std::string text = url->get<std::string>();
    if (text.empty()) return;
    // pushUrl holds JSON text of its own: a payload {"aps":{"klPush":{"pushUrl":"{...}"}}} reaches
    // the router only if that inner text parses to an object.
    fnd::Json route = fnd::parseJson(text);
    if (!route.is_object()) return;
    KLControllerPushHelper::pushControllerWithPushParamer(route);
}

// ---------------------------------------------------------------- life cycle and URLs

void AppDelegate::didEnterBackground(ui::Application& app) {
    auto account = KLAccountManager::currentAccount();
    // A uid of 0 counts as signed out, so the badge is cleared instead of showing the unread
    // count.
    if (account && account->uid() >= 1) {
        app.setApplicationIconBadgeNumber(KLChatListDBHelper::selectUnReadMessageCount());
    } else {
        app.setApplicationIconBadgeNumber(0);
    }
}

void AppDelegate::willTerminate(ui::Application& app) {
    (void)app;
    // Only while the call screen is up is the audio session set to ambient and deactivated before
    // the app ends.
    if (KLFaceTimeManager::sharedManager().isFacetimeDisplaying()) {
        auto& session = kits::AudioSession::sharedInstance();
        session.setCategory(kits::AudioSession::kCategoryAmbient);
        session.setActive(false, true);
    }
    // Marks the exit for the booting protection check that the next launch runs.
    KLBootingProtection::markCleanExit();
}

bool AppDelegate::openURL(ui::Application& app, const std::string& url, const fnd::Json& options) {
    (void)app;
    // Only the wallet's "safepay" return is taken; the payment manager ignores the rest.
    KLPayManager::handleOpenURL(url, options);
    return true;
}

bool AppDelegate::continueUserActivity(ui::Application& app, const fnd::Json& userActivity,
                                       const std::function<void(const fnd::Json&)>& restorationHandler) {
    (void)app; (void)userActivity; (void)restorationHandler;
    return true;
}

// ---------------------------------------------------------------- channel delegates

const fnd::Json& AppDelegate::udpNetworkPreParamer() {
    // Built once and returned by reference, so the reference stays valid after the call.
    static const fnd::Json kPreParamer{{"app_type", "2"}};
    return kPreParamer;
}

bool AppDelegate::udpNetworkOutputLog(const std::string& line) {
    KLLogDebug("%s", line.c_str());
    return true;
}

bool AppDelegate::udpNetworkCommonReqErrorCallback(const std::string& code) {
    // Only these two codes sign the user out; for "100010" the notification is posted, while any
    // other code returns true without posting.
    if (code != "100010" && code != "110111") return true;
    KLLogWarn("账号登陆退出_接口请求异地操作");
    // Posted on the main queue, where the observer added at start-up runs remoteLoginHandle.
    fnd::NotificationCenter::defaultCenter().postOnMain(KLUserDidExistForReqErrorNotification);
    return true;
}

bool AppDelegate::imClientDidOutputLog(const std::string& line) {
    KLLogDebug("UDP_%s", line.c_str());
    return true;
}

bool AppDelegate::imClientDidOk() {
    // The IM link is up: the parser stopped by a root switch or paused by a timeout runs again.
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateRunning);
    return true;
}

bool AppDelegate::imClientDidTimeout() {
    // Paused, not stopped: pushes received but not parsed yet are kept for when the link
    // comes back.
    KLMessageParserManager::shared().updateParserState(KLMessageParserStatePause);
    return true;
}

bool AppDelegate::imClientDidLoginOut() {
    // Only the account is cleared here; the root is not rebuilt by this callback.
    KLAccountManager::exitAccount();
    return true;
}

bool AppDelegate::imClientDidReceiveMessage(const std::string& message, const im::PushAck& ack) {
    // Each pushed message goes to the shared parser with its acknowledgement.
    KLMessageParserManager::shared().receivedOnlineMessage(message, ack);
    return true;
}

fnd::Json AppDelegate::signatureVerificationWithOriginalArgument(const fnd::Json& argument) {
    // Unchanged: an empty answer would drop every argument of a GET request.
    return argument;
}

fnd::Json AppDelegate::requestHeaderFieldValueDictionary() { return nullptr; }
