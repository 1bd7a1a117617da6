#pragma once
// The call manager: the one place that knows whether a call screen shows. It opens the
// call screen in a call window of its own above the app, lets it go again, checks before
// a call is answered that no phone call is in progress and that the camera and the
// microphone may be used, and shows, updates and dismisses the incoming-call banner and
// runs its answer flow.
//
// Main thread only. The system's permission answers and the media library's status
// callback arrive on other threads and are moved to the main queue before any state is
// read or any alert shows.
//
// States: idle; banner showing (`miniPopView` set); call showing (`isFacetimeDisplaying`,
// a call window); closing (the flag cleared while the screen's delayed removal is
// pending). Only the screen that owns the current call window may remove it or clear the
// flag at the end of its close, so a closing call never takes away the window of a call
// answered during its last second and a half.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"

class KLCallMiniView;
class KLContactItem;
class KLFaceTimeConfig;
class KLFaceTimeController;
class KLSuspendFaceTimeWindow;

namespace ui {
class PopupContainer;
}

// The permission check's result: 0 go on, 1 camera or microphone refused, 2 a phone call
// is in progress.
using KLCallAuthCompletion = std::function<void(uint64_t result)>;

class KLFaceTimeManager {
public:
    static KLFaceTimeManager& sharedManager();

    // Makes the incoming parser hand its call signals to handleCallSignal; the app calls
    // it once at start-up (the parser sits below the call screens and cannot reach them).
    static void installCallSignalHandler();
    // A call signal pushed by the service (main thread): handletype 1 is a new call (the
    // banner, or the showing call's screen is told), 5 and 16 end one (its banner goes),
    // anything else goes to the call screen. The call list is told to refresh where a
    // call comes or goes.
    static void handleCallSignal(const std::shared_ptr<fnd::Json>& content, int64_t handletype);

    static constexpr double kWindowSlideDuration = 0.3;
    static constexpr double kQuickEntryShowDuration = 0.25;
    static constexpr double kMessageSeconds = 1.2;

    // True from the moment a call screen is created until the manager is told to hide it.
    bool isFacetimeDisplaying() const { return facetimeDisplaying_; }
    void setFacetimeDisplaying(bool displaying) { facetimeDisplaying_ = displaying; }

    // Opens the call screen (type 0 video, 1 voice), or, while one shows and no banner is
    // up, brings its window back to full screen.
    void showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(const std::shared_ptr<KLContactItem>& user,
                                                                    bool isOriginator, int64_t facetimeType,
                                                                    const std::shared_ptr<KLFaceTimeConfig>& config);
    // Dismisses the banner, clears the flag and asks the call screen to close itself.
    void hideFacetimeViewWithDelay(bool delay);
    // Hides the current call window and lets it go.
    void removeFacetimeWindow();
    // The end of a screen's close: removes the window and clears the flag only when the
    // screen still owns the current window.
    void removeFacetimeWindowOfScreen(const KLFaceTimeController* screen);

    // Runs the permission check; `completion` once, on the main queue, before any alert.
    void configAuthStatusWithCompliteDisplayError(KLCallAuthCompletion completion, bool displayError);

    // Shows the banner for the caller and call unless one already shows.
    void displayCallMiniViewWithUserIsVideoConfig(const std::shared_ptr<KLContactItem>& user, bool isVideo,
                                                  const std::shared_ptr<KLFaceTimeConfig>& config);
    void hideQuickEntryViewWithAnimated(bool animated);
    // Dismisses the banner (animated) only when it shows this call record.
    void hideQuickEntryViewWithRecordId(const std::string& recordId);
    void updateQuickEntryViewToAudioType();
    // The banner's answer button: the permission check with alerts, then the answer.
    void answerQuickEntryCall(const std::shared_ptr<KLFaceTimeConfig>& config,
                              const std::shared_ptr<KLContactItem>& user);

    void checkFacetimeStatusWithGuidMsgid(const std::string& guid, int32_t msgid);
    // Kept for their callers; they do nothing (the service learns of no refusal).
    void closeFacetimeWithFromIdIsVideoCallFacetimeSipGuidTitle(int32_t fromId, bool isVideoCall,
                                                                 const std::string& facetimeSip,
                                                                 const std::string& guid, const std::string& title);
    void displayOfflineHangupMessageWithFromIdIsVideoCallGuidTime(int32_t fromId, bool isVideoCall,
                                                                  const std::string& guid, int32_t time) {
        (void)fromId, (void)isVideoCall, (void)guid, (void)time;
    }

    // ---- State.
    std::shared_ptr<KLSuspendFaceTimeWindow> curFaceTimeWindow() const { return curFaceTimeWindow_; }
    std::shared_ptr<KLFaceTimeController> currentScreen() const;
    std::shared_ptr<ui::PopupContainer> miniPopView() const { return miniPopView_.lock(); }
    std::shared_ptr<KLCallMiniView> callMiniView() const { return callMiniView_.lock(); }
    std::vector<fnd::Json> callList() const;
    bool isQuickEntryShowing() const { return callMiniView() != nullptr; }
    std::shared_ptr<KLContactItem> quickEntryUser() const;
    std::shared_ptr<KLFaceTimeConfig> quickEntryConfig() const;
    bool quickEntryIsVideo() const;
    // The record id the banner shows, "" when none is showing.
    std::string quickEntryRecordId() const;

    // Tests: drop the banner, the window and the flag at once; observe the sign-out again.
    void resetForTesting();

private:
    KLFaceTimeManager();
    KLFaceTimeManager(const KLFaceTimeManager&) = delete;
    KLFaceTimeManager& operator=(const KLFaceTimeManager&) = delete;

    void spreadCurrentWindow();
    void observeSignOut();
    void checkMicrophone(const std::shared_ptr<KLCallAuthCompletion>& done, bool displayError);
    static void presentAlert(const std::string& title, const std::string& message, bool settingsAction);

    bool facetimeDisplaying_ = false;
    std::shared_ptr<KLSuspendFaceTimeWindow> curFaceTimeWindow_;
    std::weak_ptr<ui::PopupContainer> miniPopView_;
    std::weak_ptr<KLCallMiniView> callMiniView_;
    mutable std::mutex callListLock_;
    std::vector<fnd::Json> callList_;
    fnd::ObserverToken signedOutObserver_;
};
