// The call screen's set-up, media events and teardown. Its other concerns live beside it:
// the call signals in +Signalling, the tiles and the floating window in +Tiles, the
// controls and overlay in +Controls.
#include "KLFaceTimeController.h"

#include "DVAssistiveTouchView.h"
#include "DVFacetimeInfoView.h"
#include "DVRTCVideoAssistiveTouchView.h"
#include "DVFacetimeMenuView.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeManager.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLMessageParserManager.h"
#include "KLSuspendFaceTimeWindow.h"
#include "foundation/Bundle.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "kits/CallObserver.h"
#include "kits/CaptureAuthorization.h"
#include "kits/KLSafeTimer.h"
#include "media/AudioPlayer.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"
#include "KLLocalizedString.h"

namespace {

// The loudspeaker is the process's; every screen sets it on this one queue so that the
// settings land in the order they were asked for.
fnd::SerialQueue& speakerQueue() {
    // The queue is created on first use and the static pointer is never deleted, so the queue
    // lasts for the rest of the process; C++ makes this function-local static initialization
    // thread-safe.
    static auto* q = new fnd::SerialQueue("com.kelvor.facetime.speaker");
    return *q;
}

// Returns 0 when there is no config or no room id, or when readInt32 yields nothing for the room
// id's JSON value; the result is the room number passed to join in viewDidLoad.
int32_t roomNumber(const std::shared_ptr<KLFaceTimeConfig>& config) {
    if (!config || !config->roomId()) return 0;
    return fnd::readInt32(fnd::Json(*config->roomId())).value_or(0);
}

}  // namespace

// Only queues the change, so the call returns before the engine applies it; successive calls from
// any screen are applied in the order they were made.
void KLFaceTimeController::setLoudSpeaker(bool on) {
    speakerQueue().async([on] { media::RtcClient::setLoudSpeaker(on); });
}

// The controller must be owned by a shared_ptr from the start because client(), weakSelf() and the
// delegate registrations in viewDidLoad all call shared_from_this.
std::shared_ptr<KLFaceTimeController> KLFaceTimeController::initWithChatModelFacetimeTypeConfig(
    std::shared_ptr<KLContactItem> chatUser, int64_t facetimeType, std::shared_ptr<KLFaceTimeConfig> config) {
    return std::shared_ptr<KLFaceTimeController>(
        new KLFaceTimeController(std::move(chatUser), facetimeType, std::move(config)));
}

KLFaceTimeController::KLFaceTimeController(std::shared_ptr<KLContactItem> chatUser, int64_t facetimeType,
                                           std::shared_ptr<KLFaceTimeConfig> config)
    : chatUser_(std::move(chatUser)), facetimeType_(facetimeType), config_(std::move(config)) {}

KLFaceTimeController::~KLFaceTimeController() {
    // The observer id and the saved setting are copied out because the cleanup may run after this
    // object is gone. If viewDidLoad never ran, the observer id is 0 and removal is skipped.
    const uint64_t observer = idleObserver_;
    const bool restore = preIdleTimerDisabled_;
    auto cleanUp = [observer, restore] {
        auto& app = ui::Application::shared();
        if (observer) app.removeIdleTimerObserver(observer);
        if (auto d = app.delegate())
            if (auto w = d->window()) ui::kl_hideHUD(w);
        // Puts back the idle-timer setting that was saved in viewDidLoad, after the observer that
        // kept forcing it off has been removed.
        app.setIdleTimerDisabled(restore);
    };
    // The last reference can go on an engine thread that was just delivering an event.
    if (fnd::isMainThread())
        cleanUp();
    else
        fnd::RunLoop::main().post(cleanUp);
}

std::weak_ptr<KLFaceTimeController> KLFaceTimeController::weakSelf() {
    // Like shared_from_this, this needs an existing shared_ptr owner, so it must not be called
    // from the constructor.
    return std::static_pointer_cast<KLFaceTimeController>(shared_from_this());
}

// Runs the task on the main run loop while holding only a weak reference, so an engine or session
// event that arrives after the screen is released is dropped rather than run on a destroyed
// controller.
void KLFaceTimeController::onMain(std::function<void(KLFaceTimeController&)> task) {
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    fnd::RunLoop::main().post([weak, task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

// Reads 0 until the info view exists. handleJoin sets 2 on a successful join, and the handlers
// below treat status 2 as the connected call.
int64_t KLFaceTimeController::callStatus() const { return infoView_ ? infoView_->status() : 0; }

// False before onChatStart has created the timer, and again after closeFacetime has reset it.
bool KLFaceTimeController::isChattingTimerRunning() const { return chattingTimer_ && chattingTimer_->isValid(); }

std::shared_ptr<media::RtcClient> KLFaceTimeController::client() {
    // The client is created, connected and given this controller as delegate on first use. After
    // closeFacetime resets client_, the next call builds a new one, so teardown paths use client_
    // directly instead.
    if (!client_) {
        client_ = media::RtcClient::make();
        // Without a config or a service, the client connects with an empty string.
        client_->connect(config_ && config_->service() ? *config_->service() : std::string());
        // The aliasing constructor shares ownership with the controller but points at the delegate
        // base, so the delegate pointer keeps the whole controller alive.
        std::shared_ptr<media::RtcClientDelegate> me(shared_from_this(), static_cast<media::RtcClientDelegate*>(this));
        client_->setDelegate(me);
    }
    return client_;
}

void KLFaceTimeController::setFaceTimeWindow(const std::shared_ptr<KLSuspendFaceTimeWindow>& window) {
    faceTimeWindow_ = window;
    // The floating window is laid out only when the view exists and the call is not spread
    // full-screen.
    if (window && !isSpreadFullScreen_ && isViewLoaded()) layoutFaceTimeWindowSize();
}

std::shared_ptr<ui::View> KLFaceTimeController::getHudDisplayView() {
    // While full-screen, messages go on the call view. Otherwise they go on the app delegate's
    // window, so they stay visible over the small floating window; the view is the fallback when
    // there is no delegate or window.
    if (isSpreadFullScreen_) return view();
    if (auto d = ui::Application::shared().delegate())
        if (auto w = d->window()) return w;
    return view();
}

// ---------------------------------------------------------------- loading

void KLFaceTimeController::viewDidLoad() {
    auto v = view();
    v->setBackgroundColor(gfx::Color::white(0.667));
    v->setClipsToBounds(true);

    auto& app = ui::Application::shared();
    // Saved so the destructor can restore whatever setting the app had before the call.
    preIdleTimerDisabled_ = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);
    // Whenever anything re-enables the idle timer, this disables it again at once, keeping the
    // device awake for the call. The destructor removes it using idleObserver_.
    idleObserver_ = app.addIdleTimerObserver([](bool disabled) {
        if (!disabled) ui::Application::shared().setIdleTimerDisabled(true);
    });

    // Type 0 is treated as a video call: my video starts on, and configAudioSessionIfNeed turns
    // the loudspeaker on for the same type.
    if (facetimeType_ == 0) isMySideVideoOpen_ = true;
    // Must run before viewDidAppear, which reads authNotDetermined_ to decide whether it has to
    // start capture itself.
    configAuthStatus();
    configAudioSessionIfNeed();
    setupViews();
    updateInfoView();
    // The second argument is 0 when this side placed the call and 1 when it is answering.
    infoView_->configInfo(chatUser_, isOriginator_ ? 0 : 1);
    configFaceTimeInfo();

    // The join result comes back through onJoin, which may arrive on an engine thread.
    client()->join(KLAccountManager::currentUid(), roomNumber(config_));

    // Only the caller runs the one-second wait timer and plays the ring tone. Both are stopped by
    // a successful join or by closeFacetime.
    if (isOriginator_) {
        waitTimer_ = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
            1.0, weakSelf(),
            [](const std::shared_ptr<void>& target, KLSafeTimer&) {
                static_cast<KLFaceTimeController*>(target.get())->didWaitTimerCount();
            },
            nullptr, true, "NSRunLoopCommonModes");
        setupAudioPlayer();
    }

    // The playback button starts from the current headset state. The headset callback may fire off
    // the main thread, so it posts to main with only a weak reference.
    setPlaybackEnabledFromHeadset(media::RtcClient::hasHeadset());
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    media::RtcClient::setHeadsetCallback([weak](bool present) {
        fnd::RunLoop::main().post([weak, present] {
            if (auto self = weak.lock()) self->setPlaybackEnabledFromHeadset(present);
        });
    });
    // An empty callback discards the engine's log lines.
    media::RtcClient::setLogCallback([](const std::string&) {});
    // Same aliasing pattern as client(): the audio-session delegate pointer shares ownership with
    // the controller.
    media::RtcAudioSession::sharedInstance().addDelegate(
        std::shared_ptr<media::RtcAudioSessionDelegate>(shared_from_this(),
                                                        static_cast<media::RtcAudioSessionDelegate*>(this)));

    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observer tokens are kept in observers_, which closeFacetime clears; each handler holds
    // only a weak reference.
    observers_.push_back(center.addObserver(DVNotificationKeyForVideoCallbackNoti, [weak](const fnd::Notification& n) {
        if (auto self = weak.lock()) self->didReceiveVideoCallback(n);
    }));
    observers_.push_back(center.addObserver(ui::kApplicationWillResignActiveNotification, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->applicationDidWillResignActive();
    }));
    observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
    }));
    observers_.push_back(center.addObserver(ui::kApplicationUserDidTakeScreenshotNotification,
                                            [weak](const fnd::Notification&) {
                                                if (auto self = weak.lock()) self->receivedTakeScreenshotNoti();
                                            }));
}

void KLFaceTimeController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    ui::Application::shared().setIdleTimerDisabled(false);  // the observer turns it back at once
    // If either permission was already decided, capture started elsewhere and nothing more happens
    // here. Only the first-run case, with both permissions undetermined, goes on.
    if (!authNotDetermined_) return;
    // The caller starts capture straight away on a video call and puts the camera view behind
    // every other subview.
    if (isOriginator_) {
        if (facetimeType_ == 0) {
            isMySideVideoOpen_ = true;
            client()->startCapture(cameraView());
            client()->setBeautyLevel(kBeautyLevel);
            view()->sendSubviewToBack(cameraView().get());
        }
        return;
    }
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    // The callee waits for the manager to settle permissions. A non-zero result shows the
    // localized message and hangs up once it has been shown for kMessageSeconds. A zero result on
    // a video call marks both sides' video open and starts capture.
    KLFaceTimeManager::sharedManager().configAuthStatusWithCompliteDisplayError(
        [weak](uint64_t result) {
            auto self = weak.lock();
            if (!self) return;
            if (result != 0) {
                ui::kl_showMessageDurationCompletion(self->view(), KLLocalizedString("已拒绝"), kMessageSeconds, [weak] {
                    if (auto s = weak.lock()) s->didHangupCall();
                });
                return;
            }
            if (self->facetimeType_ == 0) {
                self->isMySideVideoOpen_ = self->isOtherSideVideoOpen_ = true;
                self->client()->startCapture(self->cameraView());
                self->client()->setBeautyLevel(kBeautyLevel);
                self->view()->sendSubviewToBack(self->cameraView().get());
            }
        },
        false);
}

void KLFaceTimeController::configAuthStatus() {
    using kits::CaptureAuthorization;
    using S = kits::CaptureAuthorizationStatus;
    // True only when both camera and microphone are still NotDetermined; a decision on either
    // makes it false.
    authNotDetermined_ = CaptureAuthorization::status(kits::CaptureKind::Video) == S::NotDetermined &&
                         CaptureAuthorization::status(kits::CaptureKind::Audio) == S::NotDetermined;
}

// Loudspeaker on for type 0 and off for any other type.
void KLFaceTimeController::configAudioSessionIfNeed() { setLoudSpeaker(facetimeType_ == 0); }

void KLFaceTimeController::setPlaybackEnabledFromHeadset(bool headset) {
    // A connected headset disables the playback button. This does nothing until the menu container
    // exists.
    if (auto menu = menuContainerView()) menu->bottomMenuView()->configPlaybackEnable(!headset);
}

// ---------------------------------------------------------------- sounds

void KLFaceTimeController::stopAudioPlayer() {
    // Drops any pending decode together with the playing player, so a tone that is still loading
    // never starts after a stop.
    soundLoad_.reset();
    if (audioPlayer_) audioPlayer_->stop();
    audioPlayer_.reset();
}

void KLFaceTimeController::setupAudioPlayer() {
    // Works as a toggle: if a tone is playing or loading, the call only stops it and does not
    // start a new one.
    if (audioPlayer_ || soundLoad_) {
        stopAudioPlayer();
        return;
    }
    auto path = fnd::Bundle::main().pathForResource("voice_tel_connecting", "mp3");
    // With the resource missing there is no ring tone, and the call goes on without it.
    if (!path) return;
    // Decoded on a worker: the screen slides in meanwhile, and the tone starts the moment it
    // is ready, as it did after a decode that held the main thread. Our own tone is 5 s; the
    // limits only bound a replaced file.
    constexpr media::SoundLimits kRingToneLimits{16LL * 1024 * 1024, 120};
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    soundLoad_ = media::AudioPlayer::loadWithContentsOfURL(
        *path, kRingToneLimits, [weak](std::shared_ptr<media::AudioPlayer> player, const media::Error&) {
            auto self = weak.lock();
            if (!self) return;
            // The handle is cleared first so that stopAudioPlayer and the toggle see no load in
            // flight. A failed load yields a null player, so nothing plays.
            self->soundLoad_.reset();
            if (!player) return;
            self->audioPlayer_ = std::move(player);
            self->audioPlayer_->setVolume(1.0f);
            self->audioPlayer_->setCurrentTime(0);
            // The ring tone repeats, unlike the prompt in onNotify, which is set to 0 loops.
            self->audioPlayer_->setNumberOfLoops(20);
            self->audioPlayer_->prepareToPlay();
            self->audioPlayer_->play();
        });
}

// ---------------------------------------------------------------- media events

void KLFaceTimeController::onJoin(int32_t result) {
    onMain([result](KLFaceTimeController& self) { self.handleJoin(result); });
}

void KLFaceTimeController::handleJoin(int32_t result) {
    // Shows the localized text on the HUD view and, once it has been shown for kMessageSeconds,
    // tears the screen down through the delayed exit path.
    auto endAfter = [this](const char* text) {
        std::weak_ptr<KLFaceTimeController> weak = weakSelf();
        ui::kl_showMessageDurationCompletion(getHudDisplayView(), KLLocalizedString(text), kMessageSeconds, [weak] {
            if (auto self = weak.lock()) self->hideFacetimeViewWithDelay(true);
        });
    };
    // Result 0 is a successful join. Results 1, 2 and 3 each show their own message and then end
    // the call. Any other value is ignored.
    switch (result) {
        case 0:
            // On the caller's side a successful join ends the ringing and the wait timer. If the
            // status already reads 2, connectedSetUp is not run a second time.
            if (isOriginator_) {
                stopAudioPlayer();
                waitTimer_.reset();
                ui::kl_hideHUD(view());
                if (callStatus() == 2) return;
            }
            infoView_->setStatus(2);
            connectedSetUp();
            break;
        case 1: endAfter("未知错误"); break;
        case 2: endAfter("暂时无法接通"); break;
        case 3: endAfter("对方已取消"); break;
        default: break;
    }
}

void KLFaceTimeController::connectedSetUp() {
    configConnectedState();
    // Audio is always sent, and video only when my side's video is on. The remote video flag stays
    // false until onFirstFrame or notifyMediaStart sets it.
    client()->startSendAudio(0);
    if (isMySideVideoOpen_) client()->startSendVideo(0);
    isOtherSideVideoOpen_ = false;
}

void KLFaceTimeController::onClose(int32_t reason) {
    // On the main thread this runs synchronously. Otherwise it is posted and dropped if the
    // controller is gone by then.
    if (fnd::isMainThread())
        handleClose(reason);
    else
        onMain([reason](KLFaceTimeController& self) { self.handleClose(reason); });
}

void KLFaceTimeController::handleClose(int32_t reason) {
    // Reason 1 tears the screen down at once and shows the message on the HUD view chosen before
    // teardown. Reason 3 shows its message first and tears down in the completion. Other reasons
    // change nothing.
    if (reason == 1) {
        auto hud = getHudDisplayView();
        hideFacetimeViewWithDelay(true);
        ui::kl_showMessageDuration(hud, KLLocalizedString("视频连接中断"), kMessageSeconds);
    } else if (reason == 3) {
        std::weak_ptr<KLFaceTimeController> weak = weakSelf();
        ui::kl_showMessageDurationCompletion(getHudDisplayView(), KLLocalizedString("对方已掉线"), kMessageSeconds, [weak] {
            if (auto self = weak.lock()) self->hideFacetimeViewWithDelay(true);
        });
    }
}

void KLFaceTimeController::onChatStart(int64_t) {
    onMain([](KLFaceTimeController& self) {
        // Invalidating the previous timer first means a repeated chat-start event leaves only one
        // ticking timer.
        if (self.chattingTimer_) self.chattingTimer_->invalidate();
        self.chattingTimer_ = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
            1.0, self.weakSelf(),
            [](const std::shared_ptr<void>& target, KLSafeTimer&) {
                static_cast<KLFaceTimeController*>(target.get())->didChattingTimerCount();
            },
            nullptr, true, "NSRunLoopCommonModes");
    });
}

void KLFaceTimeController::onFirstFrame() {
    onMain([](KLFaceTimeController& self) {
        self.isOtherSideVideoOpen_ = true;
        // The remote renderer is bound only when the first remote frame arrives. closeFacetime
        // unbinds it and clears remoteRendererBound_.
        self.client()->setRemoteRenderer(self.remoteView());
        self.remoteRendererBound_ = true;
        self.remoteView()->blurImageView()->setHidden(true);
        self.updateCaptureDisplayWithChangeSide(false);
    });
}

void KLFaceTimeController::onNetStat(int32_t state) {
    onMain([state](KLFaceTimeController& self) {
        auto hud = self.getHudDisplayView();
        // States 1, 2 and 3 show a persistent warning for 30 seconds. Any other value, 0 included,
        // shows the recovered message for kMessageSeconds.
        const char* text = state == 1 ? "我方网络质量不佳" : state == 2 ? "对方网络情况不好" : state == 3 ? "双方网络情况不好" : nullptr;
        if (text)
            ui::kl_showMeetingErrorActivityMessageDurationType(hud, KLLocalizedString(text), 30.0, 0);
        else
            ui::kl_showMessageDuration(hud, KLLocalizedString("网络已恢复"), kMessageSeconds);
    });
}

void KLFaceTimeController::notifyMediaStart(bool video, int32_t data) {
    onMain([video, data](KLFaceTimeController& self) {
        auto hud = self.getHudDisplayView();
        if (video) {
            // A video start is ignored while remote video is already marked open, so duplicate
            // events give one message. For data 1 or 2, the info view is hidden and the layout
            // refreshed once connected.
            if (self.isOtherSideVideoOpen_) return;
            self.isOtherSideVideoOpen_ = true;
            ui::kl_showMessageDuration(hud, KLLocalizedString("对方开启视频"), kMessageSeconds);
            if (data == 1 || data == 2) {
                self.infoView_->setHidden(true);
                if (self.callStatus() == 2) self.updateCaptureDisplayWithChangeSide(false);
            }
        } else if (self.isRemoteVoiceStop_) {
            self.isRemoteVoiceStop_ = false;
            ui::kl_showMessageDuration(hud, KLLocalizedString("对方开启音频"), kMessageSeconds);
        }
    });
}

void KLFaceTimeController::notifyMediaStop(bool video, int32_t data) {
    onMain([video, data](KLFaceTimeController& self) {
        auto hud = self.getHudDisplayView();
        if (video) {
            // This mirrors notifyMediaStart. The blur placeholder is shown fully opaque over the
            // stale remote picture, and for data 1 or 2 the info view returns.
            if (!self.isOtherSideVideoOpen_) return;
            self.isOtherSideVideoOpen_ = false;
            ui::kl_showMessageDuration(hud, KLLocalizedString("对方关闭视频"), kMessageSeconds);
            auto blur = self.blurImageView();
            blur->setAlpha(1.0);
            blur->setHidden(false);
            if (data == 1 || data == 2) {
                self.infoView_->setHidden(false);
                if (self.callStatus() == 2) {
                    // When connected and not full-screen, the pending kSmallHideCall action is
                    // cancelled before the layout refresh.
                    if (!self.isSpreadFullScreen_) self.delayed_.cancel(kSmallHideCall);
                    self.updateCaptureDisplayWithChangeSide(false);
                }
            }
        } else if (!self.isRemoteVoiceStop_) {
            self.isRemoteVoiceStop_ = true;
            ui::kl_showMessageDuration(hud, KLLocalizedString("对方关闭音频"), kMessageSeconds);
        }
    });
}

void KLFaceTimeController::onNotify(const std::string& text) {
    onMain([text](KLFaceTimeController& self) {
        const fnd::Json json = fnd::parseJson(text);
        if (!json.is_object()) return;
        const auto it = json.find("type");
        // Only a JSON object whose "type" reads as the integer 0 is acted on. Unparsable text,
        // other JSON values or other types are ignored.
        if (it == json.end() || fnd::readInt64(*it) != std::optional<int64_t>(0)) return;
        // When connected, the current tone is stopped. With video on or the speaker selected, the
        // session switches to the playback category before the prompt is loaded.
        if (self.callStatus() == 2) self.stopAudioPlayer();
        bool speaker = false;
        if (auto menu = self.menuContainerView()) speaker = menu->bottomMenuView()->isPlaybackSelected();
        if (self.isMySideVideoOpen_ || speaker)
            kits::AudioSession::sharedInstance().setCategory(kits::AudioSession::kCategoryPlayback);
        auto path = fnd::Bundle::main().pathForResource("voice_otherside_call", "m4a");
        if (!path) return;
        // Decoded on a worker like the ring tone. What plays now (the ring tone) goes on
        // until the prompt is ready and then gives way to it, as it did when the decode held
        // the main thread; a tone still loading never sounds. Whatever stops the player
        // meanwhile (a hang-up, the connection) cancels the prompt with it.
        constexpr media::SoundLimits kPromptLimits{16LL * 1024 * 1024, 120};
        std::weak_ptr<KLFaceTimeController> weak = self.weakSelf();
        self.soundLoad_ = media::AudioPlayer::loadWithContentsOfURL(
            *path, kPromptLimits, [weak](std::shared_ptr<media::AudioPlayer> player, const media::Error&) {
                auto self = weak.lock();
                if (!self) return;
                self->soundLoad_.reset();
                if (!player) return;
                // The ringing tone is stopped only here, once the prompt has decoded, and the
                // prompt then plays a single time.
                if (self->audioPlayer_) self->audioPlayer_->stop();
                self->audioPlayer_ = std::move(player);
                self->audioPlayer_->setVolume(1.0f);
                self->audioPlayer_->setCurrentTime(0);
                self->audioPlayer_->setNumberOfLoops(0);
                self->audioPlayer_->prepareToPlay();
                self->audioPlayer_->play();
            });
    });
}

// The session reports on its own thread; what it changes is the screen's, so it moves.
void KLFaceTimeController::audioSessionDidBeginInterruption() {
    onMain([](KLFaceTimeController& self) {
        ui::kl_showMeetingErrorActivityMessageDurationType(self.getHudDisplayView(), KLLocalizedString("通话暂停中 被其它应用中断"), 30.0, 0);
        // The notify goes to the peer only while connected, while the call observer counts at
        // least one ongoing call, and while a client still exists. Reading client_ directly avoids
        // creating a new client after teardown.
        if (self.callStatus() == 2 && kits::CallObserver::callCount() > 0 && self.client_)
            self.client_->sendNotify(fnd::dumpJson(fnd::Json{{"type", "0"}}));
    });
}

void KLFaceTimeController::audioSessionDidEndInterruption(bool) {
    onMain([](KLFaceTimeController& self) {
        // The flag passed to the end-of-interruption callback is not used; recovery is always
        // reported.
        ui::kl_showMessageWithGestureEnableDuration(self.getHudDisplayView(), KLLocalizedString("通话已恢复"), kMessageSeconds);
    });
}

// ---------------------------------------------------------------- app state

void KLFaceTimeController::applicationDidWillResignActive() {
    // On resigning active during a connected call with my video on, sending stops and a flag is
    // set so it resumes later. The argument here is 1, while connectedSetUp passes 0.
    if (callStatus() == 2 && isMySideVideoOpen_) {
        shouldReOpenMyVideo_ = true;
        client()->stopSendVideo(1);
    }
}

void KLFaceTimeController::applicationDidBecomeActive() {
    // Resumes only when the flag was set and the client is not already sending video.
    if (callStatus() == 2 && shouldReOpenMyVideo_ && !client()->isSendVideo()) client()->startSendVideo(1);
}

void KLFaceTimeController::receivedTakeScreenshotNoti() {
    // A screenshot taken while full-screen shrinks the call back into the floating window.
    if (!isSpreadFullScreen_) return;
    isSpreadFullScreen_ = false;
    layoutFaceTimeWindowSize();
}

// ---------------------------------------------------------------- closing

void KLFaceTimeController::closeFacetime() {
    // The order is: sounds, then capture, engine close and renderer unbind before the client is
    // dropped. After that come observers, delayed actions and timers. A second call finds client_
    // and the timers empty.
    stopAudioPlayer();
    if (client_) {
        client_->stopCapture();
        client_->close();
        client_->setRemoteRenderer(nullptr);
        remoteRendererBound_ = false;
        client_.reset();
    }
    observers_.clear();
    delayed_.cancelAll();
    if (chattingTimer_) chattingTimer_->invalidate();
    chattingTimer_.reset();
    if (waitTimer_) {
        waitTimer_->invalidate();
        waitTimer_.reset();
        // The wait HUD is hidden only when the wait timer was still pending, which happens when
        // the call ends before it connected.
        ui::kl_hideHUD(view());
    }
}

void KLFaceTimeController::hideFacetimeViewWithDelay(bool delay) {
    auto& manager = KLFaceTimeManager::sharedManager();
    // The manager's displaying flag is cleared only if this controller is its current screen, so
    // ending an older screen leaves a newer call's state alone. Input is disabled before the media
    // closes so no tap lands during the exit.
    if (manager.currentScreen().get() == this) manager.setFacetimeDisplaying(false);
    manager.hideQuickEntryViewWithAnimated(false);
    if (infoView_) infoView_->setUserInteractionEnabled(false);
    if (auto menu = menuContainerView()) menu->setUserInteractionEnabled(false);
    closeFacetime();

    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    auto finish = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->view()->removeFromSuperview();
        KLFaceTimeManager::sharedManager().removeFacetimeWindowOfScreen(self.get());
    };
    auto slide = [weak, finish] {
        auto self = weak.lock();
        if (!self) return;
        auto window = self->faceTimeWindow();
        // Without full-screen or without a window, the view and window are removed at once with no
        // animation.
        if (!self->isSpreadFullScreen_ || !window) {
            finish();
            return;
        }
        const gfx::Rect screen = ui::Screen::main().bounds();
        // Slides the window up by its full screen height over kSlideDuration, then removes the
        // view and the manager's window.
        ui::animate(
            kSlideDuration, [window, screen] { window->setFrame({0, -screen.size.height, screen.size.width, screen.size.height}); },
            [finish](bool) { finish(); });
    };
    // The exit goes through exitDelayed_ rather than delayed_, so closeFacetime's cancelAll on
    // delayed_ does not cancel it.
    if (delay)
        exitDelayed_.perform("hide", kHideDelay, slide);
    else
        slide();
}
