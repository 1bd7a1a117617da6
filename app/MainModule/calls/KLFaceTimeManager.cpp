/*
 * A process-wide singleton that owns the one call window and the incoming-call banner. Call
 * signals from the message parser arrive in handleCallSignal: a new call raises the banner, or
 * goes to the open call screen when a call is on. Signals 5 and 16 take down the banner with the
 * same record id, and all other signals reach the screen through a notification. Answering from
 * the banner, or a pending call found by checkFacetimeStatusWithGuidMsgid, first passes the
 * camera, microphone and phone-call check. Only then does the manager build a call screen in a
 * window that slides down from above the screen. The screen gives the window back through
 * removeFacetimeWindowOfScreen; facetimeDisplaying_ tells whether a call is on, and only callList_
 * is guarded by a lock.
 */
#include "KLFaceTimeManager.h"

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLCallMiniView.h"
#include "KLContactItem.h"
#include "KLControllerPushHelper.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLIMClientManager.h"
#include "KLMessageParserManager.h"
#include "KLScreenMetrics.h"
#include "KLSuspendFaceTimeWindow.h"
#include "KLUdpNetwork.h"
#include "foundation/Queue.h"
#include "KLLocalizedString.h"
#include "KLMessageParserManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "kits/CallObserver.h"
#include "kits/CaptureAuthorization.h"
#include "media/rtc/RtcClient.h"
#include "ui/Alert.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/PopupContainer.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"

namespace {

// Where the manager's own messages show: the application delegate's window, else the key
// window.
std::shared_ptr<ui::View> hudWindow() {
    // Either the delegate or its window may be missing, so this can return null; every caller
    // checks before showing a HUD.
    if (auto d = ui::Application::shared().delegate())
        if (auto w = d->window()) return w;
    return ui::Application::shared().keyWindow();
}

// The app's own name in the permission texts.
std::string appDisplayName() {
    // The fixed name is used only when the bundle has no display name.
    return fnd::Bundle::main().infoValue("CFBundleDisplayName").value_or("Vesparin");
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again. Example: "%@ and %@" with "X" becomes "X and X".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

KLFaceTimeManager& KLFaceTimeManager::sharedManager() {
    // The instance is never deleted, so the notification and banner lambdas that reach it through
    // sharedManager stay valid until the process ends.
    static auto* instance = new KLFaceTimeManager();
    return *instance;
}

KLFaceTimeManager::KLFaceTimeManager() { observeSignOut(); }

void KLFaceTimeManager::observeSignOut() {
    // The token is kept so that resetForTesting can subscribe again. On this notification a
    // running call is closed at once, with no delay, and the banner is dropped.
    signedOutObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        KLUserDidUDPExistSuccessNotification,
        [](const fnd::Notification&) { KLFaceTimeManager::sharedManager().hideFacetimeViewWithDelay(false); });
}

std::shared_ptr<KLFaceTimeController> KLFaceTimeManager::currentScreen() const {
    if (!curFaceTimeWindow_) return nullptr;
    // This is null when there is no window, or when the window's root is not a call screen.
    return std::dynamic_pointer_cast<KLFaceTimeController>(curFaceTimeWindow_->rootViewController());
}

// ---------------------------------------------------------------- the call window

void KLFaceTimeManager::showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(
    const std::shared_ptr<KLContactItem>& user, bool isOriginator, int64_t facetimeType,
    const std::shared_ptr<KLFaceTimeConfig>& config) {
    // While a call is on, a second request never starts a new call. It only brings the existing
    // window back to full screen, and does nothing at all while the banner is up.
    if (facetimeDisplaying_) {
        if (miniPopView()) return;
        if (!curFaceTimeWindow_) return;
        curFaceTimeWindow_->show();
        if (auto screen = currentScreen()) {
            screen->setIsSpreadFullScreen(true);
            screen->layoutFaceTimeWindowSize();
        }
        return;
    }
    // The flag is set before the screen exists, so a show request made while this one runs takes
    // the branch above.
    facetimeDisplaying_ = true;
    auto screen = KLFaceTimeController::initWithChatModelFacetimeTypeConfig(user, facetimeType, config);
    screen->setIsOriginator(isOriginator);
    const gfx::Rect bounds = ui::Screen::main().bounds();
    // The window starts one screen height above the visible area. Example: on a 375 × 812 screen,
    // the frame (0, −812, 375, 812) slides to (0, 0, 375, 812).
    auto window = std::make_shared<KLSuspendFaceTimeWindow>(
        gfx::Rect{0, -bounds.size.height, bounds.size.width, bounds.size.height}, screen);
    // A window still held for a closing call is hidden, and the reference is replaced by the new
    // one.
    if (curFaceTimeWindow_) curFaceTimeWindow_->setHidden(true);  // a closing call's window gives way
    curFaceTimeWindow_ = window;
    window->show();
    std::weak_ptr<KLSuspendFaceTimeWindow> weakWindow = window;
    std::weak_ptr<KLFaceTimeController> weakScreen = screen;
    ui::animate(kWindowSlideDuration, [window, bounds] { window->setFrame(bounds); },
                [weakWindow, weakScreen](bool) {
                    // Weak captures let a call that ends during the slide drop its window; the
                    // completion then does nothing.
                    auto w = weakWindow.lock();
                    if (!w) return;
                    // While the window fills the screen, its pan and tap gestures stay off, and
                    // the screen gets its window only after the slide ends.
                    if (w->panGesture()) w->panGesture()->setEnabled(false);
                    if (w->tapGesture()) w->tapGesture()->setEnabled(false);
                    if (auto s = weakScreen.lock()) s->setFaceTimeWindow(w);
                });
}

void KLFaceTimeManager::hideFacetimeViewWithDelay(bool delay) {
    // The banner goes at once, and the flag is cleared before the screen is told. A show request
    // made during the screen's closing therefore starts a new call instead of re-showing this one.
    hideQuickEntryViewWithAnimated(false);
    facetimeDisplaying_ = false;
    if (auto screen = currentScreen()) screen->hideFacetimeViewWithDelay(delay);
}

void KLFaceTimeManager::removeFacetimeWindow() {
    // The window is hidden first; releasing it frees the screen only if nothing else holds it.
    if (curFaceTimeWindow_) curFaceTimeWindow_->setHidden(true);
    curFaceTimeWindow_.reset();
}

void KLFaceTimeManager::removeFacetimeWindowOfScreen(const KLFaceTimeController* screen) {
    if (!screen || currentScreen().get() != screen) return;  // a newer call owns the window now
    // The window holds the screen that is asking: keep both alive until the call returns.
    auto keep = curFaceTimeWindow_;
    removeFacetimeWindow();
    facetimeDisplaying_ = false;
    // The posted lambda holds the last reference, so the window and its screen are freed on a
    // later main-loop turn, after the screen's calling method has returned.
    fnd::RunLoop::main().post([keep] {});
}

void KLFaceTimeManager::spreadCurrentWindow() {
    auto window = curFaceTimeWindow_;
    if (!window) return;
    const gfx::Rect bounds = ui::Screen::main().bounds();
    std::weak_ptr<KLSuspendFaceTimeWindow> weak = window;
    // The window goes back from its floating size to the full bounds. Its gestures are turned off
    // at the end, while the screen's flag is set at once, before the animation ends.
    ui::animate(kWindowSlideDuration, [window, bounds] { window->setFrame(bounds); }, [weak](bool) {
        if (auto w = weak.lock()) {
            if (w->panGesture()) w->panGesture()->setEnabled(false);
            if (w->tapGesture()) w->tapGesture()->setEnabled(false);
        }
    });
    if (auto screen = currentScreen()) screen->setIsSpreadFullScreen(true);
}

// ---------------------------------------------------------------- permission check

void KLFaceTimeManager::presentAlert(const std::string& title, const std::string& message, bool settingsAction) {
    auto alert = ui::AlertController::create(title, message, ui::AlertStyle::Alert);
    // With settingsAction there are two buttons, and the second opens the system settings when the
    // app can open that URL; otherwise there is a single button.
    if (settingsAction) {
        alert->addAction(ui::AlertAction::create(KLLocalizedString("我知道了"), ui::AlertActionStyle::Default));
        alert->addAction(ui::AlertAction::create(KLLocalizedString("前往设置"), ui::AlertActionStyle::Default, [](ui::AlertAction&) {
            auto& app = ui::Application::shared();
            if (app.canOpenURL(ui::kOpenSettingsURLString)) app.openURL(ui::kOpenSettingsURLString);
        }));
    } else {
        alert->addAction(ui::AlertAction::create(KLLocalizedString("好的"), ui::AlertActionStyle::Default));
    }
    auto top = KLControllerPushHelper::getTopDisplayCtl();
    if (!top) top = KLControllerPushHelper::currentRootViewCtl();
    // With neither a top controller nor a root controller, no alert is shown.
    if (top) top->present(alert, true);
}

namespace {

std::string permissionMessage() {
    return replaceAll(KLLocalizedString("请在设备的 设置-%@ 选项中，允许%@访问你的摄像头和麦克风。"), "%@", appDisplayName());
}

}  // namespace

// The result codes are 0 for allowed, 1 for a refused camera or microphone, and 2 for a phone call
// in progress. The phone-call check comes first, then the camera, then the microphone.
void KLFaceTimeManager::configAuthStatusWithCompliteDisplayError(KLCallAuthCompletion completion, bool displayError) {
    // Called once, always on the main queue, before any alert.
    auto done = std::make_shared<KLCallAuthCompletion>(std::move(completion));
    auto finish = [done](uint64_t result) {
        // The result is posted even when this already runs on the main queue, so the completion
        // always runs on a later turn, after this function has returned.
        fnd::RunLoop::main().post([done, result] {
            if (auto c = std::exchange(*done, nullptr)) c(result);
        });
    };
    if (kits::CallObserver::callCount() > 0) {
        finish(2);
        if (displayError)
            fnd::RunLoop::main().post([] { presentAlert(KLLocalizedString("电话通话中，请结束后再拨打"), "", false); });
        return;
    }
    using kits::CaptureAuthorization;
    using S = kits::CaptureAuthorizationStatus;
    auto cameraRefused = [finish, displayError] {
        finish(1);
        if (displayError)
            fnd::RunLoop::main().post([] { presentAlert(KLLocalizedString("相机权限未开启"), permissionMessage(), true); });
    };
    // Restricted is let through like Authorized, to the microphone check.
    switch (CaptureAuthorization::status(kits::CaptureKind::Video)) {
        case S::Denied: cameraRefused(); return;
        case S::NotDetermined:
            // The request may answer on any thread, so its answer is moved to the main queue
            // before the microphone check runs or the refusal is reported.
            CaptureAuthorization::requestAccess(kits::CaptureKind::Video, [done, displayError, cameraRefused](bool granted) {
                fnd::RunLoop::main().post([done, displayError, cameraRefused, granted] {
                    if (!granted)
                        cameraRefused();
                    else
                        KLFaceTimeManager::sharedManager().checkMicrophone(done, displayError);
                });
            });
            return;
        case S::Restricted:
        case S::Authorized: break;
    }
    checkMicrophone(done, displayError);
}

void KLFaceTimeManager::checkMicrophone(const std::shared_ptr<KLCallAuthCompletion>& done, bool displayError) {
    // This uses the same one-shot slot as the camera check, so the completion still runs at most
    // once.
    auto finish = [done](uint64_t result) {
        fnd::RunLoop::main().post([done, result] {
            if (auto c = std::exchange(*done, nullptr)) c(result);
        });
    };
    auto refused = [finish, displayError] {
        finish(1);
        if (displayError)
            fnd::RunLoop::main().post([] { presentAlert(KLLocalizedString("麦克风权限未开启"), permissionMessage(), true); });
    };
    using kits::CaptureAuthorization;
    using S = kits::CaptureAuthorizationStatus;
    switch (CaptureAuthorization::status(kits::CaptureKind::Audio)) {
        case S::Denied: refused(); return;
        case S::NotDetermined:
            // A denied request ends as a refusal, with its alert when displayError is set.
            CaptureAuthorization::requestAccess(kits::CaptureKind::Audio, [finish, refused](bool granted) {
                fnd::RunLoop::main().post([finish, refused, granted] {
                    if (granted)
                        finish(0);
                    else
                        refused();
                });
            });
            return;
        case S::Restricted:
        case S::Authorized: finish(0); return;
    }
}

// ---------------------------------------------------------------- the banner

void KLFaceTimeManager::displayCallMiniViewWithUserIsVideoConfig(const std::shared_ptr<KLContactItem>& user,
                                                                 bool isVideo,
                                                                 const std::shared_ptr<KLFaceTimeConfig>& config) {
    // Only one banner exists at a time, so an incoming call that arrives while a banner is up gets
    // no banner of its own.
    if (miniPopView()) return;
    const double w = ui::Screen::main().bounds().size.width;
    // The banner is inset 8 pt on each side and is 102 pt high. Example: on a 375 pt wide screen
    // it is 359 pt wide.
    auto banner = std::make_shared<KLCallMiniView>(gfx::Rect{8, 0, w - 16, 102}, user, isVideo, config);
    banner->setBackgroundColor(gfx::colorWithHexString("#333333"));
    banner->setBorderColor(gfx::Color::clear());
    banner->setCornerRadius(10);
    callMiniView_ = banner;

    auto pop = std::make_shared<ui::PopupContainer>(banner);
    pop->verticalAdjustment = KLStatusBarHeight() + 2;
    pop->showDuration = pop->dismissDuration = kQuickEntryShowDuration;
    pop->touchFeedback = true;
    pop->dragDistance = 30;
    pop->swipeVelocity = 500;
    miniPopView_ = pop;
    std::weak_ptr<ui::PopupContainer> weakPop = pop;
    // The manager's references are cleared only if this popup is still the current one. A late
    // dismissal of an older banner therefore never drops a newer banner.
    pop->didDismissBlock = [weakPop] {
        auto& m = KLFaceTimeManager::sharedManager();
        if (m.miniPopView_.lock() == weakPop.lock()) {
            m.miniPopView_.reset();
            m.callMiniView_.reset();
        }
    };

    // A tap on the banner's body removes the banner and spreads the current call window to full
    // screen.
    banner->clickMiniViewBlock = [] {
        auto& m = KLFaceTimeManager::sharedManager();
        m.hideQuickEntryViewWithAnimated(false);
        m.spreadCurrentWindow();
    };
    banner->clickPickupBtnBlock = [](std::shared_ptr<KLFaceTimeConfig> c, std::shared_ptr<KLContactItem> u) {
        KLFaceTimeManager::sharedManager().answerQuickEntryCall(c, u);
    };
    // The hang-up button only dismisses the banner, with animation.
    banner->clickHangupBtnBlock = [] { KLFaceTimeManager::sharedManager().hideQuickEntryViewWithAnimated(true); };
    pop->pop();
}

void KLFaceTimeManager::answerQuickEntryCall(const std::shared_ptr<KLFaceTimeConfig>& config,
                                             const std::shared_ptr<KLContactItem>& user) {
    // Permissions are checked first, with their alerts shown; on a refusal the HUD and the banner
    // go and nothing is sent.
    configAuthStatusWithCompliteDisplayError(
        [config, user](uint64_t result) {
            auto& m = KLFaceTimeManager::sharedManager();
            if (result != 0) {
                if (auto w = hudWindow()) ui::kl_hideHUD(w);
                m.hideQuickEntryViewWithAnimated(false);
                return;
            }
            if (auto w = hudWindow()) ui::kl_showActivity(w);
            // Every value is sent as a string, with handletype "2". The record id is empty when
            // the config has none, and the peer id is 0 without a user.
            fnd::Json p = {
                {"record_id", config && config->recordId() ? *config->recordId() : std::string()},
                {"id", std::to_string(KLAccountManager::currentUid())},
                {"toid", std::to_string(user ? user->contactId() : 0)},
                {"handletype", "2"},
                {"client_type", "2"},
                {"mediaType", "1"},
            };
            KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
                KLFaceTimeController::kSignalInterface, p,
                [user](uint64_t state, int32_t, const std::string& msg, const fnd::Json& data) {
                    auto& m = KLFaceTimeManager::sharedManager();
                    auto w = hudWindow();
                    // On failure the error shows and the banner stays up, so the same call can be
                    // answered again.
                    if (state != 0) {
                        if (w) ui::kl_showErrorDuration(w, msg, kMessageSeconds);
                        return;
                    }
                    if (w) ui::kl_hideHUD(w);
                    // The new config holds only the reply's record_id, room_id and service. A
                    // reply that is not an object, or that lacks a key, leaves that field empty.
                    auto answered = std::make_shared<KLFaceTimeConfig>();
                    auto text = [&data](const char* key) -> std::optional<std::string> {
                        if (!data.is_object()) return std::nullopt;
                        auto it = data.find(key);
                        if (it == data.end()) return std::nullopt;
                        return fnd::readString(*it);
                    };
                    answered->setRecordId(text("record_id"));
                    answered->setRoomId(text("room_id"));
                    answered->setService(text("service"));
                    // The banner would otherwise stay up, and answer the same call again.
                    m.hideQuickEntryViewWithAnimated(false);
                    // The screen opens as the answering side (not the originator) with
                    // facetimeType 1.
                    m.showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(user, false, 1, answered);
                    // The service signals the other interpreters only: the request list here
                    // asks for the service's list again, which no longer holds this call.
                    fnd::NotificationCenter::defaultCenter().post(KLMessageCenterOfRefreshCallListNotification);
                });
        },
        true);
}

void KLFaceTimeManager::hideQuickEntryViewWithAnimated(bool animated) {
    auto pop = miniPopView();
    if (!pop) return;
    // The references are cleared before the dismissal, so callers see no banner at once, and the
    // dismiss block finds nothing to clear. A duration of 0 dismisses at once.
    miniPopView_.reset();
    callMiniView_.reset();
    pop->dismissWithDuration(animated ? kQuickEntryShowDuration : 0);
}

void KLFaceTimeManager::hideQuickEntryViewWithRecordId(const std::string& recordId) {
    auto banner = callMiniView();
    // A banner that belongs to another call stays up.
    if (!banner || banner->currentRecordId().value_or("") != recordId) return;
    hideQuickEntryViewWithAnimated(true);
}

void KLFaceTimeManager::updateQuickEntryViewToAudioType() {
    if (auto banner = callMiniView()) banner->updateToAudioStatus();
}

std::shared_ptr<KLContactItem> KLFaceTimeManager::quickEntryUser() const {
    auto b = callMiniView();
    return b ? b->chatUser() : nullptr;
}

std::shared_ptr<KLFaceTimeConfig> KLFaceTimeManager::quickEntryConfig() const {
    auto b = callMiniView();
    return b ? b->config() : nullptr;
}

bool KLFaceTimeManager::quickEntryIsVideo() const {
    auto b = callMiniView();
    return b && b->isVideo();
}

std::string KLFaceTimeManager::quickEntryRecordId() const {
    auto b = callMiniView();
    return b ? b->currentRecordId().value_or("") : std::string();
}

// ---------------------------------------------------------------- media-status check

void KLFaceTimeManager::checkFacetimeStatusWithGuidMsgid(const std::string& guid, int32_t msgid) {
    // An empty guid adds nothing to the list. Each entry stores the guid, and the msgid as a
    // string.
    if (!guid.empty()) {
        std::lock_guard<std::mutex> lock(callListLock_);
        callList_.push_back(fnd::Json{{"guid", guid}, {"msgid", std::to_string(msgid)}});
    }
    const int64_t uid = KLAccountManager::currentUid();
    media::RtcClient::checkMedia("facetimeServer", uid, [uid](int64_t type, int64_t peer, const std::string& guid) {
        // A type of −1, or an account uid below 1, ends the check with nothing shown.
        if (type == -1 || uid < 1) return;
        fnd::RunLoop::main().post([type, peer, guid] {
            auto& m = KLFaceTimeManager::sharedManager();
            // A call that is already displayed when the reply reaches the main queue wins, and the
            // pending call is ignored.
            if (m.isFacetimeDisplaying()) return;
            m.configAuthStatusWithCompliteDisplayError(
                [type, peer, guid](uint64_t result) {
                    auto& m = KLFaceTimeManager::sharedManager();
                    if (result != 0) {
                        // After a refusal, the peer's call is answered as busy; type 1 counts as a
                        // video call.
                        m.closeFacetimeWithFromIdIsVideoCallFacetimeSipGuidTitle(static_cast<int32_t>(peer), type == 1,
                                                                                 "", guid, KLLocalizedString("已拒绝"));
                        return;
                    }
                    auto open = [type, peer] {
                        auto contact = std::make_shared<KLContactItem>();
                        contact->setContactId(peer);
                        KLFaceTimeManager::sharedManager().showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(
                            contact, false, type == 1 ? 0 : 1, nullptr);
                    };
                    // When an earlier call's window is still held, the new screen opens 1 s later
                    // instead of at once.
                    if (m.curFaceTimeWindow())
                        fnd::after(1.0, open);
                    else
                        open();
                },
                true);
        });
    });
}

void KLFaceTimeManager::closeFacetimeWithFromIdIsVideoCallFacetimeSipGuidTitle(int32_t fromId, bool isVideoCall,
                                                                            const std::string& facetimeSip,
                                                                            const std::string& guid,
                                                                            const std::string& title) {
    (void)title;
    // The title is unused. A video call maps to type 0 and a voice call to type 1.
    KLFaceTimeController::reqForBusyTalkFacetimeSipFactimeTypeGuid(fromId, facetimeSip, isVideoCall ? 0 : 1, guid);
}

std::vector<fnd::Json> KLFaceTimeManager::callList() const {
    std::lock_guard<std::mutex> lock(callListLock_);
    // Callers get a copy taken under the lock, never the live list.
    return callList_;
}

void KLFaceTimeManager::resetForTesting() {
    // The banner is dismissed without animation, and any open screen is closed before its window
    // is removed and the flag cleared.
    if (auto pop = miniPopView()) pop->dismissWithDuration(0);
    miniPopView_.reset();
    callMiniView_.reset();
    if (auto screen = currentScreen()) screen->closeFacetime();
    removeFacetimeWindow();
    facetimeDisplaying_ = false;
    // A test's reset of the notification centre drops the manager's observer with the rest.
    observeSignOut();
    std::lock_guard<std::mutex> lock(callListLock_);
    callList_.clear();
}

void KLFaceTimeManager::installCallSignalHandler() {
    // The handler is registered as a plain static function, so it reaches the manager only through
    // sharedManager.
    KLMessageParserManager::setCallSignalHandler(&KLFaceTimeManager::handleCallSignal);
}

// A missing record_id gives an empty record id.
void KLFaceTimeManager::handleCallSignal(const std::shared_ptr<fnd::Json>& content, int64_t handletype) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto& manager = KLFaceTimeManager::sharedManager();
    const fnd::Json* recordValue = fnd::jsonPath(*content, "record_id");
    const std::string recordId = recordValue ? fnd::readString(*recordValue).value_or("") : "";
    // Handletype 1 is a new call. While a call is displayed it goes to the open screen; otherwise
    // it raises a banner.
    if (handletype == 1) {
        if (manager.isFacetimeDisplaying()) {
            center.post(DVNotificationKeyForVideoCallbackNoti, content);
        } else {
            auto config = std::make_shared<KLFaceTimeConfig>();
            config->setRecordId(recordId);
            auto user = std::make_shared<KLContactItem>();
            const fnd::Json* uid = fnd::jsonPath(*content, "user_id");
            // A missing user_id gives contact 0. Only a mediaType of 1 makes the banner a video
            // call.
            user->setContactId(uid ? fnd::jsonInt64(*uid) : 0);
            const fnd::Json* avatar = fnd::jsonPath(*content, "profile_photo");
            if (avatar) user->setAvatarUrl(fnd::readString(*avatar));
            const fnd::Json* nickname = fnd::jsonPath(*content, "nickname");
            if (nickname) user->setNickname(fnd::readString(*nickname));
            const fnd::Json* mediaType = fnd::jsonPath(*content, "mediaType");
            const bool isVideo = mediaType && fnd::jsonInt64(*mediaType) == 1;
            manager.displayCallMiniViewWithUserIsVideoConfig(user, isVideo, config);
        }
        // The call list is refreshed for a new call in both branches.
        center.post(KLMessageCenterOfRefreshCallListNotification);
    } else if (handletype == 5 || handletype == 16) {
        // For 5 and 16, the list is refreshed first, then a banner with the same record id is
        // hidden, and only then is the screen notified.
        center.post(KLMessageCenterOfRefreshCallListNotification);
        manager.hideQuickEntryViewWithRecordId(recordId);
        center.post(DVNotificationKeyForVideoCallbackNoti, content);
    } else {
        // Every other handletype goes straight to the screen.
        center.post(DVNotificationKeyForVideoCallbackNoti, content);
    }
}
