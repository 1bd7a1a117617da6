#pragma once
// The call screen: carries one voice or video call with one peer over the media client.
// The call manager creates it and puts it as root into its call window; the screen joins
// the room, reacts to the media client's events and to the peer's call signals, keeps the
// device awake, routes the audio, and at the end closes the client and asks the manager to
// take its window away.
//
// Call state (the info view's status): 0 waiting for the peer (caller only), 1
// connecting, 2 connected. The app only answers: the caller-side wait (ringback, 20 s and
// 60 s) runs only for a screen made with isOriginator.
//
// Threads: the media client's events and the audio session's come on their own threads
// and are moved to the main queue before they touch anything; the loudspeaker is set on
// one serial queue, in the order the screen asks. Everything else is main-thread.
//
// Two window states (full screen, or a floating tile in the call window) times two media
// states (video when either side's video is open, else voice). In video two tiles show the
// pictures: the camera tile (own camera) and the peer tile; one fills the screen, the
// other is a small draggable tile above it, and a tap on the small one swaps them. In voice
// the screen shows the peer's blurred avatar, the info view and the overlay; floating, a
// 69 × 89 tile with the call time. updateCaptureDisplayWithChangeSide arranges the tiles
// for the current states; layoutFaceTimeWindowForVideo/ForAudio animate between full
// screen and floating. "Above" means later in the screen view's subviews.
//
// The overlay (menu container) hides by itself 10 s after it shows, after a panel press
// and after connecting, but only in a connected, full-screen video call; the floating
// video tile fades its minimise button and inner picture 5 s after it shrinks. Both waits
// are the screen's named delayed calls, which showing or hiding the overlay cancels.
//
// The engine draws the peer into whatever tile it was last given: the peer tile is taken
// back from it when the voice state drops the tiles, and the tile shown then is handed to
// it each time the peer's video starts again (onFirstFrame comes after every start).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "media/rtc/RtcAudioSession.h"
#include "media/rtc/RtcClient.h"
#include "ui/DelayedCalls.h"
#include "ui/ViewController.h"

class DVAssistiveTouchView;
class DVFacetimeInfoView;
class DVRTCVideoAssistiveTouchView;
class KLContactItem;
class KLFaceTimeConfig;
class KLFaceTimeMenuContainerView;
class KLSafeTimer;
class KLSuspendFaceTimeWindow;

namespace media {
class AudioPlayer;
}
namespace ui {
class Button;
class ImageView;
}

class KLFaceTimeController : public ui::ViewController,
                             public media::RtcClientDelegate,
                             public media::RtcAudioSessionDelegate {
public:
    static constexpr double kMessageSeconds = 1.2;
    static constexpr double kHideDelay = 1.0;
    static constexpr double kSlideDuration = 0.3;
    static constexpr const char* kSignalInterface = "translate.Msg.sendRequestVideo";

    static std::shared_ptr<KLFaceTimeController> initWithChatModelFacetimeTypeConfig(
        std::shared_ptr<KLContactItem> chatUser, int64_t facetimeType, std::shared_ptr<KLFaceTimeConfig> config);
    ~KLFaceTimeController() override;

    void setIsOriginator(bool originator) { isOriginator_ = originator; }
    bool isOriginator() const { return isOriginator_; }
    // The window comes when it has slid in: a screen minimised before then moves it now.
    void setFaceTimeWindow(const std::shared_ptr<KLSuspendFaceTimeWindow>& window);
    std::shared_ptr<KLSuspendFaceTimeWindow> faceTimeWindow() const { return faceTimeWindow_.lock(); }

    void hideFacetimeViewWithDelay(bool delay);
    void closeFacetime();
    // The media client, made on first use.
    std::shared_ptr<media::RtcClient> client();
    bool hasClient() const { return client_ != nullptr; }
    std::shared_ptr<ui::View> getHudDisplayView();

    void applicationDidWillResignActive();
    void applicationDidBecomeActive();
    void receivedTakeScreenshotNoti();

    // ---- Signalling.
    void didHangupCall();
    void reqForHangupFacetime();
    void reqForChangeVoice();
    void didChooseVoiceCall();
    void didReceiveVideoCallback(const fnd::Notification& note);
    void didWaitTimerCount();
    void reqForPickupFacetime() {}
    void createFacetimeMessageRecordWithHandleTypeByMyself(int64_t handletype, bool byMyself) {
        (void)handletype, (void)byMyself;
    }
    static void reqForBusyTalkFacetimeSipFactimeTypeGuid(int64_t peer, const std::string& sip, int64_t type,
                                                         const std::string& guid) {
        (void)peer, (void)sip, (void)type, (void)guid;
    }

    // ---- Tiles and the floating window.
    static constexpr double kArrangeDuration = 0.25;
    static constexpr double kSpreadLayoutDuration = 0.5;
    static constexpr double kSmallHideDelay = 5.0;
    static constexpr double kMenuHideDelay = 10.0;
    static constexpr double kMenuDuration = 0.3;
    static constexpr double kBeautyLevel = 0.4;
    static constexpr gfx::Size kVideoTileSize{90, 166};
    static constexpr gfx::Size kVoiceTileSize{69, 89};
    // Names of the screen's delayed calls.
    static constexpr const char* kHideMenuCall = "didHideMenuView";
    static constexpr const char* kSmallHideCall = "didSmallStateHideMenuView";

    // (W − 105, SB + 15, 90, 166): the small video tile and the video window by default.
    static gfx::Rect defaultSmallVideoFrame();
    // (W − 74, SB, 69, 89): the voice window by default.
    static gfx::Rect defaultVoiceWindowFrame();
    // (57, 3, 30, 50): the inner picture of the floating video window.
    static gfx::Rect innerPictureFrame();

    // The screen's views, each made (and added to the screen's view) on first use.
    std::shared_ptr<DVAssistiveTouchView> cameraView();
    std::shared_ptr<DVRTCVideoAssistiveTouchView> remoteView();
    std::shared_ptr<ui::ImageView> blurImageView();
    std::shared_ptr<ui::Button> smallZoomBtn();
    std::shared_ptr<ui::Button> voiceGrideView();
    // The same views as they are now (null when not made or dropped), without making them.
    const std::shared_ptr<DVAssistiveTouchView>& loadedCameraView() const { return cameraView_; }
    const std::shared_ptr<DVRTCVideoAssistiveTouchView>& loadedRemoteView() const { return remoteView_; }
    const std::shared_ptr<ui::ImageView>& loadedBlurImageView() const { return blurImageView_; }
    const std::shared_ptr<ui::Button>& loadedSmallZoomBtn() const { return smallZoomBtn_; }
    const std::shared_ptr<ui::Button>& loadedVoiceGrideView() const { return voiceGrideView_; }

    void updateCaptureDisplayWithChangeSide(bool changeSide);
    void layoutFaceTimeWindowSize();
    void layoutFaceTimeWindowForVideo();
    void layoutFaceTimeWindowForAudio();
    void didClickZoomBtn();
    void didClickVoiceGrideView();
    void exchangeCameraViewIndex();
    void configConnectedState();
    void didTapCameraView();
    void didTapRemoteView();

    bool isDisplayVideoStatus() const { return isMySideVideoOpen_ || isOtherSideVideoOpen_; }
    // The camera tile lies above the peer tile; a tile not in the view counts as above.
    bool isMyCameraOnFront() const;
    gfx::Rect currentSmallViewFrame() const;
    gfx::Rect lastCameraRect() const { return lastCameraRect_; }
    void setLastCameraRect(gfx::Rect rect) { lastCameraRect_ = rect; }

    // ---- Controls and overlay.
    void setupViews();
    void updateInfoView();
    void configFaceTimeInfo();
    void operateMenuContainerIsDisplay(bool show, bool animated);
    bool menuContainerViewIsDisplaying() const { return menuContainerViewIsDisplaying_; }
    void didHideMenuView();
    void didSmallStateHideMenuView();
    void didChattingTimerCount();
    void clickHangUpBtn();
    void clickVoicePickUpBtn();
    void clickPickUpBtn();
    void didChangedCamera();
    void updateMenuContainerView(int64_t status) { (void)status; }
    bool frontCamera() const { return frontCamera_; }
    bool isPending(const char* call) const { return delayed_.isPending(call); }

    // ---- Media events (engine threads; moved to the main queue).
    void onJoin(int32_t result) override;
    void onClose(int32_t reason) override;
    void onChatStart(int64_t peerUid) override;
    void onFirstFrame() override;
    void onNetStat(int32_t state) override;
    void notifyMediaStart(bool video, int32_t data) override;
    void notifyMediaStop(bool video, int32_t data) override;
    void onNotify(const std::string& text) override;
    void audioSessionDidBeginInterruption() override;
    void audioSessionDidEndInterruption(bool shouldResume) override;

    // ---- State.
    const std::shared_ptr<KLContactItem>& chatUser() const { return chatUser_; }
    const std::shared_ptr<KLFaceTimeConfig>& config() const { return config_; }
    int64_t facetimeType() const { return facetimeType_; }
    int64_t callStatus() const;
    bool isSpreadFullScreen() const { return isSpreadFullScreen_; }
    void setIsSpreadFullScreen(bool spread) { isSpreadFullScreen_ = spread; }
    bool isMySideVideoOpen() const { return isMySideVideoOpen_; }
    bool isOtherSideVideoOpen() const { return isOtherSideVideoOpen_; }
    bool isRemoteVoiceStop() const { return isRemoteVoiceStop_; }
    bool shouldReOpenMyVideo() const { return shouldReOpenMyVideo_; }
    int32_t chattingTime() const { return chattingTime_; }
    int32_t waitTime() const { return waitTime_; }
    bool isChattingTimerRunning() const;
    const std::shared_ptr<media::AudioPlayer>& audioPlayer() const { return audioPlayer_; }
    std::shared_ptr<DVFacetimeInfoView> infoView() const { return infoView_; }
    std::shared_ptr<KLFaceTimeMenuContainerView> menuContainerView() const { return menuContainerView_.lock(); }
    bool prefersStatusBarHidden() const override { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden);

protected:
    KLFaceTimeController(std::shared_ptr<KLContactItem> chatUser, int64_t facetimeType,
                         std::shared_ptr<KLFaceTimeConfig> config);
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    // The loudspeaker is the process's: every screen sets it on one serial queue, so the
    // settings land in the order they were asked for.
    static void setLoudSpeaker(bool on);
    std::weak_ptr<KLFaceTimeController> weakSelf();
    // Runs `task` on the main queue while the screen lives.
    void onMain(std::function<void(KLFaceTimeController&)> task);
    void configAuthStatus();
    void configAudioSessionIfNeed();
    void setupAudioPlayer();
    void stopAudioPlayer();
    void handleJoin(int32_t result);
    void handleClose(int32_t reason);
    void connectedSetUp();
    void endWithMessage(const std::string& text, double seconds, int64_t handletype);
    void sendSignal(const std::string& handletype, std::function<void(uint64_t, const std::string&)> reply);
    void setPlaybackEnabledFromHeadset(bool headset);
    // Restarts the overlay's 10 s wait after a press: connected, video, full screen only.
    void restartMenuHideTimer();
    void setMySideCameraOpen(bool open);
    void setWindowRecognizersEnabled(bool enabled);
    void endKeyWindowEditing();
    // Sets the bottom menu's status from the call state and own video.
    void configMenuStatusFromState();
    void dropVideoTiles();
    void dropVoiceGrideView();
    // A tile's frame, shown state and dragging in one step.
    static void placeTile(DVAssistiveTouchView& tile, gfx::Rect frame, bool hidden, bool draggable);

    std::shared_ptr<KLContactItem> chatUser_;
    int64_t facetimeType_;
    std::shared_ptr<KLFaceTimeConfig> config_;
    bool isOriginator_ = false;
    std::shared_ptr<media::RtcClient> client_;
    std::weak_ptr<KLSuspendFaceTimeWindow> faceTimeWindow_;
    bool isSpreadFullScreen_ = true;
    bool isMySideVideoOpen_ = false;
    bool isOtherSideVideoOpen_ = false;
    bool frontCamera_ = true;
    bool shouldReOpenMyVideo_ = false;
    bool isRemoteVoiceStop_ = false;
    bool preIdleTimerDisabled_ = false;
    bool statusBarHidden_ = false;
    bool authNotDetermined_ = false;
    bool hangingUp_ = false;
    bool peerHungUp_ = false;
    bool remoteRendererBound_ = false;  // the engine draws the peer into remoteView_  // the voice tile says so until the screen closes
    uint64_t idleObserver_ = 0;
    std::shared_ptr<media::AudioPlayer> audioPlayer_;
    // The ring tone or the peer's prompt being decoded off the main thread; releasing it
    // cancels the load.
    std::shared_ptr<void> soundLoad_;
    std::shared_ptr<KLSafeTimer> waitTimer_, chattingTimer_;
    int32_t waitTime_ = 0, chattingTime_ = 0;
    std::weak_ptr<KLFaceTimeMenuContainerView> menuContainerView_;
    std::shared_ptr<DVFacetimeInfoView> infoView_;
    std::shared_ptr<DVAssistiveTouchView> cameraView_;
    std::shared_ptr<DVRTCVideoAssistiveTouchView> remoteView_;
    std::shared_ptr<ui::ImageView> blurImageView_;
    std::shared_ptr<ui::Button> smallZoomBtn_, voiceGrideView_;
    gfx::Rect lastCameraRect_;
    bool menuContainerViewIsDisplaying_ = true;
    std::vector<fnd::ObserverToken> observers_;
    ui::DelayedCalls delayed_;
    // The end-of-call slide: not one of the screen's own waits, so cancelling those (the
    // overlay does it on every show and hide) never keeps a hung-up call on screen.
    ui::DelayedCalls exitDelayed_;
};
