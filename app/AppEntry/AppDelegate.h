#pragma once
// The application delegate: brings the app up in a fixed order on the main thread, then
// switches the root between the main tab and the sign-in page, handles being signed out
// elsewhere, push registration and taps, the payment return URL, and answers the request
// channel, the IM wrapper and the HTTP layer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KLIMClientManager.h"
#include "KLLoginAccountController.h"
#include "KLNetworkConfig.h"
#include "KLUdpNetwork.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/UserNotificationCenter.h"

namespace ui { class AlertView; class IntroductionView; class Window; }

inline constexpr const char* KLRefreshOfGuideDisplayedNoti = "KLRefreshOfGuideDisplayedNoti";

// The start-up steps, in the order they run (each is reported to `didReachStartupStep`
// just before it runs).
enum class KLStartupStep {
    Window, CrashReporter, NavigationBarLook, Reachability, BarItemSpacing, Logger, NetworkConfig,
    Edition, RootObservers, RemoteNotifications, KeyboardManager, BootingProtection, LaunchGuide, MakeVisible,
};

class AppDelegate : public ui::ApplicationDelegate,
                    public ui::UserNotificationCenterDelegate,
                    public ui::RemoteNotificationRegistrationDelegate,
                    public KLNetworkConfigDelegate,
                    public KLIMClientCallbackDelegate,
                    public KLUdpNetworkCallbackDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The crash reporter's id and the repair screen's support contacts.
    static constexpr const char* kCrashReporterAppId = "4c1a7e20b9";
    static constexpr const char* kSupportWechatId = "vesparin-support";
    static constexpr const char* kSupportPhone = "400-820-0000";
    static constexpr double kLaunchGuideDelay = 0.1;
    static constexpr const char* kLaunchGuidePictures[] = {"icon_launch_guide_01", "icon_launch_guide_02",
                                                           "icon_launch_guide_03"};

    AppDelegate() = default;
    ~AppDelegate() override = default;

    std::shared_ptr<ui::Window> window() const override { return window_; }
    std::shared_ptr<ui::IntroductionView> introductionView() const { return introductionView_.lock(); }
    std::shared_ptr<ui::AlertView> existAlertView() const { return existAlertView_; }

    // ---- start-up ----
    bool didFinishLaunching(ui::Application& app, const fnd::Json& options) override;
    // The navigation bars' look of the start-up (also what the app's gallery shows).
    static void applyNavigationBarLook();
    void setupNetworkConfig();
    void displayLaunchGuide();
    // The launch guide as start-up shows it (pages, dots and enter button), not yet placed.
    static std::shared_ptr<ui::IntroductionView> makeLaunchGuide();

    // ---- root switch and kicked out ----
    void configRootController(const fnd::Notification* notification);
    void remoteLoginHandle(const fnd::Notification& notification);

    // ---- remote notifications ----
    void registerRemoteNotifications();
    // `token` null: the system handed over something that is not data.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>* token) override;
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) override;
    void willPresentNotification(ui::UserNotificationCenter& center, const ui::UserNotification& notification,
                                 std::function<void(unsigned options)> completion) override;
    void didReceiveNotificationResponse(ui::UserNotificationCenter& center, const ui::NotificationResponse& response,
                                        std::function<void()> completion) override;
    void didEnterForegroundWithRemoteNotiWithUserInfo(const fnd::Json& userInfo);
    // Lower-case hex, two digits per byte.
    static std::string hexToken(const std::vector<uint8_t>& token);

    // ---- life cycle and URLs ----
    void didEnterBackground(ui::Application& app) override;
    void willTerminate(ui::Application& app) override;
    bool openURL(ui::Application& app, const std::string& url, const fnd::Json& options) override;
    bool continueUserActivity(ui::Application& app, const fnd::Json& userActivity,
                              const std::function<void(const fnd::Json&)>& restorationHandler);

    // ---- channel delegates ----
    const fnd::Json& udpNetworkPreParamer() override;
    bool udpNetworkOutputLog(const std::string& line) override;
    bool udpNetworkCommonReqErrorCallback(const std::string& code) override;
    bool imClientDidOutputLog(const std::string& line) override;
    bool imClientDidOk() override;
    bool imClientDidTimeout() override;
    bool imClientDidLoginOut() override;
    bool imClientDidReceiveMessage(const std::string& message, const im::PushAck& ack) override;
    fnd::Json signatureVerificationWithOriginalArgument(const fnd::Json& argument) override;
    fnd::Json requestHeaderFieldValueDictionary() override;

protected:
    // Tests watch the order of start-up here.
    virtual void didReachStartupStep(KLStartupStep step) { (void)step; }

private:
    void wipeUserDefaultsForRepair();
    void step(KLStartupStep s) { didReachStartupStep(s); }

    std::shared_ptr<ui::Window> window_;
    std::weak_ptr<ui::IntroductionView> introductionView_;
    std::shared_ptr<ui::AlertView> existAlertView_;
    std::vector<fnd::ObserverToken> observers_;
};
