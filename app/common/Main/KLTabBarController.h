#pragma once
// The root of a signed-in app: one tab (the home page container in a navigation
// controller) with the tab bar hidden. Loading fails every unsent stored message, signs
// the IM client in with the account, refreshes the profile and asks for a newer version;
// each appearance asks for the privacy consent until it is given; becoming active asks for
// the version again.
//
// The consent and the version prompt never push each other aside: a dialog is presented
// only when nothing is presented over the main tab, and what had to wait is shown when
// the dialog on top closes. There is at most one version prompt; a forced update waits
// for its turn but is never dropped.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "ui/Button.h"
#include "ui/TabBarController.h"

inline constexpr const char* kKLGetVersionInterface = "translate.UserPublic.getVersion";

class KLVersionUpdateController;

class KLTabBarController : public ui::TabBarController, public ui::TabBarControllerDelegate {
public:
    KLTabBarController();
    ~KLTabBarController() override;

    std::shared_ptr<ui::Button> centerButton() const { return centerButton_.lock(); }
    void setCenterButton(const std::shared_ptr<ui::Button>& b) { centerButton_ = b; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::Default; }
    bool prefersStatusBarHidden() const override { return false; }

    void showPrivacyAlertIfNeeded();
    virtual void configureTabBarTheme();
    virtual void setupControllers();
    virtual void connectIMClient();
    virtual void registerNotification();
    virtual void refreshUserInfo();
    virtual void reqForCheckVersion();
    void showAlertControllerWithForceExistContentVersionJumpUrl(bool forced, const std::string& content,
                                                                const std::string& version, const std::string& url);

    void didMessageUnReadCountChanged();
    virtual void configUnReadMessageCount() {}
    void localizedChangedNoti();
    void becomeActiveHandle();
    void WillEnterForegroundHandle() {}
    void reqForLaunchAdInfo() {}

    void didSelectViewController(ui::TabBarController& tbc, ui::ViewController& vc) override;

    // The prompt kind for an "is_renewal" value: none, optional or forced.
    enum class VersionPrompt { None, Optional, Forced };
    static VersionPrompt versionPromptForRenewal(const fnd::Json& isRenewal);

    // The version prompt on screen, or null.
    std::shared_ptr<KLVersionUpdateController> shownVersionPrompt() const { return shownPrompt_.lock(); }
    // A dialog over the main tab closed: show what waited for it.
    void presentedDialogDidClose();

private:
    struct PendingPrompt {
        bool forced = false;
        std::string content, version, url;
    };
    bool canPresent() const;
    void presentPendingDialogs();
    bool presentVersionPrompt(const PendingPrompt& p);

    std::weak_ptr<ui::Button> centerButton_;
    std::vector<fnd::ObserverToken> observers_;
    std::shared_ptr<fnd::Timer> unreadTimer_;
    std::optional<PendingPrompt> pendingPrompt_;
    std::weak_ptr<KLVersionUpdateController> shownPrompt_;
    bool shownPromptForced_ = false;
    bool consentWanted_ = false;
};
