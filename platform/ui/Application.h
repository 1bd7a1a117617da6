#pragma once
// The application: its delegate, windows and key window, icon badge, URL opening (recorded,
// with a configurable set of installed schemes), the idle-timer flag, life-cycle events
// with their notifications, touch delivery with an event hook, and a terminate hook.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "ui/Responder.h"
#include "ui/Touch.h"

namespace ui {

class Window;

// Notification names posted on the default centre (object: none).
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ui.ApplicationDidFinishLaunching";
inline constexpr const char* kApplicationWillResignActiveNotification = "ui.ApplicationWillResignActive";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ui.ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ui.ApplicationWillEnterForeground";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ui.ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillTerminateNotification = "ui.ApplicationWillTerminate";
inline constexpr const char* kApplicationUserDidTakeScreenshotNotification = "ui.ApplicationUserDidTakeScreenshot";
// The system is short of memory (driven by simulateMemoryWarning).
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification = "ui.ApplicationDidReceiveMemoryWarning";

// The address of the app's own page in the system settings (always openable).
inline constexpr const char* kOpenSettingsURLString = "app-settings:";

enum class ApplicationState { Active, Inactive, Background };

class Application;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The delegate's window, which the app's lookups of "the delegate's window" read.
    virtual std::shared_ptr<Window> window() const { return nullptr; }
    virtual bool didFinishLaunching(Application& app, const fnd::Json& options) { (void)app; (void)options; return true; }
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual bool openURL(Application& app, const std::string& url, const fnd::Json& options) {
        (void)app; (void)url; (void)options; return false;
    }
};

class Application : public Responder {
public:
    static Application& shared();
    // The instance as a shared pointer (the responder chain's last link).
    static std::shared_ptr<Application> sharedPtr();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    // Sets the delegate, asks it to finish launching and makes the app active.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const fnd::Json& options = fnd::Json::object());

    // Visible windows, back to front (by level, then by the order they were shown).
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }

    int64_t applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int64_t n) { badge_ = n < 0 ? 0 : n; }

    // Records the URL and answers through `completion` (on the main queue) whether an
    // installed app takes its scheme.
    void openURL(const std::string& url, const fnd::Json& options = fnd::Json::object(),
                 std::function<void(bool)> completion = nullptr);
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    void clearOpenedURLs() { openedURLs_.clear(); }
    // Schemes that "installed apps" answer (lower case, without "://").
    void setInstalledSchemes(std::set<std::string> schemes) { schemes_ = std::move(schemes); }
    const std::set<std::string>& installedSchemes() const { return schemes_; }
    // Hands an incoming URL to the app (as the system does for URL callbacks): to the
    // open-URL handler when one is installed, else to the delegate's openURL.
    bool deliverURL(const std::string& url, const fnd::Json& options = fnd::Json::object());
    // The app's own taker of incoming URLs (installed at launch); empty to remove it.
    using OpenURLHandler = std::function<bool(const std::string& url, const fnd::Json& options)>;
    void setOpenURLHandler(OpenURLHandler handler) { openURLHandler_ = std::move(handler); }

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    // Every set tells the flag's observers the new value, in the order they were added
    // (an observer may set the flag again from its call).
    void setIdleTimerDisabled(bool disabled);
    uint64_t addIdleTimerObserver(std::function<void(bool disabled)> observer);
    void removeIdleTimerObserver(uint64_t id);
    size_t idleTimerObserverCount() const { return idleTimerObservers_.size(); }

    // The screenshot driver (tests, the window host): posts
    // kApplicationUserDidTakeScreenshotNotification on the main thread.
    void userDidTakeScreenshot();
    // The memory-warning driver (tests, the window host): posts
    // kApplicationDidReceiveMemoryWarningNotification on the main thread.
    void simulateMemoryWarning();

    void registerForRemoteNotifications() { registeredForRemote_ = true; }
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }

    ApplicationState applicationState() const { return state_; }
    // Life-cycle drivers: call the delegate, then post the notification.
    void resignActive();        // active -> inactive
    void enterBackground();     // (resign active), then background
    void enterForeground();     // background -> inactive
    void becomeActive();        // (enter foreground), then active
    // Ends the app: will-terminate (delegate and notification), then the terminate hook
    // with `status` (the default hook exits the process).
    void terminate(int status = 0);
    void setTerminateHook(std::function<void(int status)> hook) { terminateHook_ = std::move(hook); }
    // The program's run is over (its window closed, or terminate() stopped it): the delegate
    // hears willTerminate now unless terminate() already told it, so it hears it once.
    void finishRun();

    // Touch delivery: screen coordinates; hit-tests the windows front to back. The event's
    // time is `timestamp` (the monotonic clock when negative).
    void sendTouch(uint64_t touchId, TouchPhase phase, double screenX, double screenY, double timestamp = -1);
    // Sees every touch event before it is delivered.
    uint64_t addEventHook(std::function<void(const Event&)> hook);
    void removeEventHook(uint64_t id);
    // Whether the hook is still installed (a test reset drops every hook).
    bool hasEventHook(uint64_t id) const;

    double statusBarHeight() const;
    // The interface orientation (1 portrait ... 4, InterfaceOrientation.h); the device
    // changes it (Device::changeInterfaceOrientationTo).
    int64_t statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(int64_t orientation) { statusBarOrientation_ = orientation; }

    // Tests: forget windows, delegate, URLs, hooks and state.
    void resetForTesting();

private:
    friend class Window;
    Application();
    void windowBecameVisible(Window* w);
    void windowBecameHidden(Window* w);
    void makeKey(Window* w);
    void deliverTouches(const std::vector<std::shared_ptr<Touch>>& changed, TouchPhase phase);

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    uint64_t orderCounter_ = 0;
    int64_t badge_ = 0;
    std::vector<std::string> openedURLs_;
    OpenURLHandler openURLHandler_;
    std::set<std::string> schemes_;
    bool idleTimerDisabled_ = false;
    std::vector<std::pair<uint64_t, std::function<void(bool)>>> idleTimerObservers_;
    uint64_t nextIdleObserverId_ = 1;
    bool registeredForRemote_ = false;
    int64_t statusBarOrientation_ = 1;
    ApplicationState state_ = ApplicationState::Inactive;
    std::function<void(int)> terminateHook_;
    bool willTerminateSent_ = false;
    std::vector<std::pair<uint64_t, std::function<void(const Event&)>>> eventHooks_;
    uint64_t nextHookId_ = 1;
    struct TouchState;
    std::shared_ptr<TouchState> touches_;
};

}  // namespace ui
