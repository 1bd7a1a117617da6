/*
 * Builds the signed-in root and coordinates the dialogs shown over it. Notification observers, the
 * unread timer and the version reply reach the controller only through weak references, so a
 * released controller ignores them. The consent and the version prompt both go through
 * presentPendingDialogs, which shows one dialog at most, consent first, and each dialog's close
 * handler runs it again for whatever waited. A version prompt stays in pendingPrompt_ until it is
 * really on screen, then lives in shownPrompt_ and shownPromptForced_.
 */
#include "KLTabBarController.h"

#include "DVMT_ScrollViewController.h"
#include "KLAccount.h"
#include "KLChatListController.h"
#include "KLMessageParserManager.h"
#include "KLMessagePreloadManager.h"
#include "KLAccountManager.h"
#include "KLHomePageContainerController.h"
#include "KLIMClientManager.h"
#include "DVSendStateRecovery.h"
#include "KLMessageDBHelper.h"
#include "KLNavigationController.h"
#include "KLPrivacyPolicyAlertController.h"
#include "KLUdpNetwork.h"
#include "KLVersionUpdateController.h"
#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "foundation/Logger.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/ViewController+KLBaseKit.h"

namespace {

// The unread-count notifications; a burst of them ends in one update.
constexpr const char* kUnreadNotifications[] = {
    KLMessageCenterDidReceivedMessageNoti,     kKLMessageCenterDidMessageReadNotification,
    KLMessageCenterSyncChatlistDataFinishNoti, KLMessageCenterUpdateUnReadCountNoti,
    KLMessageCenterDidReceivedNoticeMessageNoti,
};
constexpr double kUnreadCoalesceSeconds = 0.4;

}  // namespace

KLTabBarController::KLTabBarController() = default;

KLTabBarController::~KLTabBarController() {
    // Stops a count refresh that is still waiting.
    if (unreadTimer_) unreadTimer_->invalidate();
}

void KLTabBarController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    setDelegate(sharedAs<KLTabBarController>());
    // The bar is hidden again in viewWillAppear and viewDidAppear, so it stays hidden through
    // every appearance.
    tabBar()->setHidden(true);
    tabBar()->setTranslucent(true);
    configureTabBarTheme();
    setupControllers();
    connectIMClient();
    registerNotification();
    // Sets the count once at load; later changes come through the coalesced notifications
    // registered just before.
    configUnReadMessageCount();
    WillEnterForegroundHandle();
    refreshUserInfo();
    reqForLaunchAdInfo();
    reqForCheckVersion();
}

void KLTabBarController::viewWillAppear(bool animated) {
    ui::TabBarController::viewWillAppear(animated);
    tabBar()->setHidden(true);
}

void KLTabBarController::viewDidAppear(bool animated) {
    ui::TabBarController::viewDidAppear(animated);
    // Runs on every appearance, so a consent that could not be presented yet is tried again the
    // next time the tab appears.
    showPrivacyAlertIfNeeded();
    tabBar()->setHidden(true);
}

void KLTabBarController::configureTabBarTheme() {
    auto bar = tabBar();
    bar->setTintColor(UIColor::textGreenColor());
    bar->setBarTintColor(gfx::Color::white());
    bar->setBackgroundImage(UIImage::kl_imageWithColor(gfx::Color::white()));
    // A 1 by 0.5 point light grey image at scale 1 serves as the bar's shadow line.
    bar->setShadowImage(gfx::Image::solidColor(UIColor::colorWithHexString("E5E5E5"), {1.0, 0.5}, 1));
    auto& look = ui::TabBarItem::appearance();
    look.titlePositionAdjustment = {0, -4.0};
    look.normal.font = gfx::Font::systemFont(10);
    look.normal.color = UIColor::textBlackColor();
    look.selected.font = gfx::Font::systemFont(10);
    look.selected.color = UIColor::mainColor();
}

void KLTabBarController::setupControllers() {
    const std::vector<std::string> titles = {KLLocalizedString("tab_index_home")};
    const std::vector<std::string> images = {"icon_tabbar_home_normal"};
    const std::vector<std::string> selectedImages = {"icon_tabbar_home_selected"};
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<KLHomePageContainerController>());
    // Each page takes the title and images at its index; the loop stops at the shorter of the
    // pages and the titles.
    setViewControllers({nav});
    const auto& pages = viewControllers();
    for (size_t i = 0; i < pages.size() && i < titles.size(); ++i) {
        auto item = pages[i]->tabBarItem();
        item->setTitle(titles[i]);
        item->setImage(gfx::Image::named(images[i]));
        item->setSelectedImage(gfx::Image::named(selectedImages[i]));
    }
}

void KLTabBarController::connectIMClient() {
    // Nothing can be in flight before the IM link is up: whatever was left sending or
    // queued is failed, after noting which of those to ask the service about (a kill may
    // have come after the service accepted them).
    DVSendStateRecovery::shared().remember();
    KLMessageDBHelper::updateSendingMessageFail();
    auto account = KLAccountManager::currentAccount();
    // With no account or a uid below 1, the IM sign-in is skipped, but the unsent messages have
    // already been failed above.
    if (!account || account->uid() < 1) {
        KLLogWarn("main tab loaded without a signed-in account; no IM sign-in");
        return;
    }
    // A missing session id is sent as an empty string.
    KLIMClientManager::shared().loginWithUidSessionId(account->uid(), account->sessionId().value_or(""));
}

void KLTabBarController::registerNotification() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Each observer holds only a weak reference; the tokens stay in observers_ for the
    // controller's lifetime.
    std::weak_ptr<KLTabBarController> weak = sharedAs<KLTabBarController>();
    for (const char* name : kUnreadNotifications) {
        observers_.push_back(center.addObserver(name, [weak](const fnd::Notification&) {
            if (auto s = weak.lock()) s->didMessageUnReadCountChanged();
        }));
    }
    observers_.push_back(center.addObserver(ui::kApplicationWillEnterForegroundNotification,
                                            [weak](const fnd::Notification&) {
        if (auto s = weak.lock()) s->WillEnterForegroundHandle();
    }));
    observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification,
                                            [weak](const fnd::Notification&) {
        if (auto s = weak.lock()) s->becomeActiveHandle();
    }));
    observers_.push_back(center.addObserver(KLLocalizedChangedNotification, [weak](const fnd::Notification&) {
        if (auto s = weak.lock()) s->localizedChangedNoti();
    }));
}

void KLTabBarController::refreshUserInfo() { KLAccountManager::reqCurrentUserInfoComplicationBlock(nullptr); }

// Reads is_renewal as an integer: 1 gives Optional, 2 or 3 give Forced, and 0, 4, a missing value
// or one readInt64 cannot read give None.
KLTabBarController::VersionPrompt KLTabBarController::versionPromptForRenewal(const fnd::Json& isRenewal) {
    const auto value = fnd::readInt64(isRenewal);
    if (!value) return VersionPrompt::None;
    if (*value == 1) return VersionPrompt::Optional;
    if (*value == 2 || *value == 3) return VersionPrompt::Forced;
    return VersionPrompt::None;
}

void KLTabBarController::reqForCheckVersion() {
    std::weak_ptr<KLTabBarController> weak = sharedAs<KLTabBarController>();
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kKLGetVersionInterface, fnd::Json::object(),
        [weak](uint64_t state, int32_t, const std::string&, const fnd::Json& data) {
            auto s = weak.lock();
            // A reply that comes after the controller is gone, with a non-zero state or with a
            // non-object payload, shows nothing.
            if (!s || state != 0 || !data.is_object()) return;
            const VersionPrompt prompt =
                versionPromptForRenewal(data.contains("is_renewal") ? data["is_renewal"] : fnd::Json());
            if (prompt == VersionPrompt::None) return;
            // Each text falls back to an empty string when its key is missing or readString cannot
            // read its value.
            auto text = [&](const char* key) {
                return data.contains(key) ? fnd::readString(data[key]).value_or("") : std::string();
            };
            s->showAlertControllerWithForceExistContentVersionJumpUrl(prompt == VersionPrompt::Forced, text("content"),
                                                                      text("version"), text("url"));
        });
}

bool KLTabBarController::canPresent() const { return viewWindow() && !presentedViewController(); }

void KLTabBarController::showAlertControllerWithForceExistContentVersionJumpUrl(bool forced, const std::string& content,
                                                                                const std::string& version,
                                                                                const std::string& url) {
    PendingPrompt p{forced, content, version, url};
    // Example: an optional prompt is on screen and a forced one arrives; the forced one becomes
    // pending, the shown one is dismissed, and the completion presents the forced one. An optional
    // prompt arriving over any prompt, or any prompt arriving over a forced one, is dropped.
    if (shownVersionPrompt()) {
        // One prompt at a time; only a forced update replaces an optional one on screen.
        if (!forced || shownPromptForced_) return;
        pendingPrompt_ = p;
        auto shown = shownVersionPrompt();
        // Clearing the close handler leaves the dismissal completion below as the only path back
        // to presentedDialogDidClose.
        shown->setCloseHandler(nullptr);
        std::weak_ptr<KLTabBarController> weak = sharedAs<KLTabBarController>();
        shown->dismiss(false, [weak] { if (auto s = weak.lock()) s->presentedDialogDidClose(); });
        return;
    }
    // A forced update that is still waiting is never replaced by an optional one.
    if (pendingPrompt_ && pendingPrompt_->forced && !forced) p.forced = true;
    pendingPrompt_ = p;
    // The prompt shows now if nothing is in the way; otherwise it waits for a dialog to close or
    // for the app to become active.
    presentPendingDialogs();
}

bool KLTabBarController::presentVersionPrompt(const PendingPrompt& p) {
    auto prompt = std::make_shared<KLVersionUpdateController>();
    prompt->setForceUpdate(p.forced);
    prompt->setTargetVersion(p.version);
    prompt->setUpdateContent(p.content);
    prompt->setTargetUrl(p.url);
    prompt->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    std::weak_ptr<KLTabBarController> weak = sharedAs<KLTabBarController>();
    prompt->setCloseHandler([weak] { if (auto s = weak.lock()) s->presentedDialogDidClose(); });
    present(prompt, false);
    // Presenting may not take effect, so only a prompt that is really presented is recorded; a
    // false result leaves it in pendingPrompt_ for a later try.
    if (presentedViewController() != prompt) return false;
    shownPrompt_ = prompt;
    shownPromptForced_ = p.forced;
    return true;
}

void KLTabBarController::showPrivacyAlertIfNeeded() {
    // Once the agreement is stored, the consent is not asked for again on later appearances.
    if (fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfPrivacyGuideAgree)) {
        consentWanted_ = false;
        return;
    }
    consentWanted_ = true;
    presentPendingDialogs();
}

void KLTabBarController::presentPendingDialogs() {
    if (!canPresent()) return;
    // The stored agreement is read again, as it may have been given since the consent was wanted.
    // While the consent is up, the version prompt waits for the consent's close handler.
    if (consentWanted_ && !fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfPrivacyGuideAgree)) {
        auto consent = std::make_shared<KLPrivacyPolicyAlertController>();
        std::weak_ptr<KLTabBarController> weak = sharedAs<KLTabBarController>();
        consent->setCloseHandler([weak] { if (auto s = weak.lock()) s->presentedDialogDidClose(); });
        auto nav = std::make_shared<KLNavigationController>(consent);
        ui::kl_setAutomaticallySetModalPresentationStyle(*nav, false);
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        nav->setModalPresentationCapturesStatusBarAppearance(true);
        // The dialog dims the main tab; the container itself must not hide it.
        nav->view()->setBackgroundColor(gfx::Color::clear());
        present(nav, false);
        // The flag is cleared only if the consent is really presented, so a present that fails
        // leaves it for the next call.
        if (presentedViewController() == nav) consentWanted_ = false;
        return;
    }
    // Reached when no consent is wanted or it has already been given, so the version prompt gets
    // its turn.
    consentWanted_ = false;
    if (pendingPrompt_ && presentVersionPrompt(*pendingPrompt_)) pendingPrompt_.reset();
}

void KLTabBarController::presentedDialogDidClose() { presentPendingDialogs(); }

void KLTabBarController::didMessageUnReadCountChanged() {
    if (unreadTimer_) unreadTimer_->invalidate();
    std::weak_ptr<KLTabBarController> weak = sharedAs<KLTabBarController>();
    unreadTimer_ = fnd::Timer::schedule(kUnreadCoalesceSeconds, false, [weak] {
        if (auto s = weak.lock()) s->configUnReadMessageCount();
    });
}

void KLTabBarController::localizedChangedNoti() {
    // Three titles are built, but the loop renames only as many pages as exist; with the single
    // page from setupControllers, only the home title is used.
    const std::vector<std::string> titles = {KLLocalizedString("tab_index_home"), KLLocalizedString("tab_index_messages"), KLLocalizedString("tab_index_mine")};
    const auto& pages = viewControllers();
    for (size_t i = 0; i < pages.size() && i < titles.size(); ++i) pages[i]->tabBarItem()->setTitle(titles[i]);
}

void KLTabBarController::becomeActiveHandle() {
    // Each activation asks for the version again; while a prompt is on screen, the rules in
    // showAlertControllerWithForceExistContentVersionJumpUrl keep a repeated answer from stacking
    // on it.
    reqForCheckVersion();
    // Something presented over the main tab may have gone while the app was away.
    presentPendingDialogs();
}

void KLTabBarController::didSelectViewController(ui::TabBarController& tbc, ui::ViewController& vc) {
    (void)tbc; (void)vc;
}
