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
// Layout here is the least a full-screen voice call needs (the info view, the overlay with
// its panel and call time); the video tiles and the floating tile build on
// layoutFaceTimeWindowSize and updateCaptureDisplayWithChangeSide.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "media/rtc/RtcAudioSession.h"
#include "media/rtc/RtcClient.h"
#include "ui/DelayedCalls.h"
#include "ui/ViewController.h"

class DVFacetimeInfoView;
class KLContactItem;
class KLFaceTimeConfig;
class KLFaceTimeMenuContainerView;
class KLSafeTimer;
class KLSuspendFaceTimeWindow;

namespace media {
class AudioPlayer;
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
    void setFaceTimeWindow(const std::shared_ptr<KLSuspendFaceTimeWindow>& window) { faceTimeWindow_ = window; }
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

    // ---- Layout (the least form).
    void setupViews();
    void updateInfoView();
    void configFaceTimeInfo();
    void configConnectedState();
    void updateCaptureDisplayWithChangeSide(bool changeSide);
    void layoutFaceTimeWindowSize();
    void didChattingTimerCount();
    bool isDisplayVideoStatus() const { return isMySideVideoOpen_ || isOtherSideVideoOpen_; }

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

protected:
    KLFaceTimeController(std::shared_ptr<KLContactItem> chatUser, int64_t facetimeType,
                         std::shared_ptr<KLFaceTimeConfig> config);
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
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
    uint64_t idleObserver_ = 0;
    std::shared_ptr<media::AudioPlayer> audioPlayer_;
    std::shared_ptr<KLSafeTimer> waitTimer_, chattingTimer_;
    int32_t waitTime_ = 0, chattingTime_ = 0;
    std::weak_ptr<KLFaceTimeMenuContainerView> menuContainerView_;
    std::shared_ptr<DVFacetimeInfoView> infoView_;
    std::vector<fnd::ObserverToken> observers_;
    ui::DelayedCalls delayed_;
};
