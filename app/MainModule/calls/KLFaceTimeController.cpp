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
#include "KLScreenMetrics.h"
#include "KLSuspendFaceTimeWindow.h"
#include "KLUdpNetwork.h"
#include "foundation/Bundle.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "kits/CallObserver.h"
#include "kits/CaptureAuthorization.h"
#include "kits/KLSafeTimer.h"
#include "media/AudioPlayer.h"
#include "UIColor+Theme.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/NetworkImage.h"
#include "ui/Toolbar.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"
#include "KLLocalizedString.h"

namespace {

// The loudspeaker is the process's; every screen sets it on this one queue so that the
// settings land in the order they were asked for.
fnd::SerialQueue& speakerQueue() {
    static auto* q = new fnd::SerialQueue("com.kelvor.facetime.speaker");
    return *q;
}

void setLoudSpeaker(bool on) {
    speakerQueue().async([on] { media::RtcClient::setLoudSpeaker(on); });
}

int32_t roomNumber(const std::shared_ptr<KLFaceTimeConfig>& config) {
    if (!config || !config->roomId()) return 0;
    return fnd::readInt32(fnd::Json(*config->roomId())).value_or(0);
}

}  // namespace

std::shared_ptr<KLFaceTimeController> KLFaceTimeController::initWithChatModelFacetimeTypeConfig(
    std::shared_ptr<KLContactItem> chatUser, int64_t facetimeType, std::shared_ptr<KLFaceTimeConfig> config) {
    return std::shared_ptr<KLFaceTimeController>(
        new KLFaceTimeController(std::move(chatUser), facetimeType, std::move(config)));
}

KLFaceTimeController::KLFaceTimeController(std::shared_ptr<KLContactItem> chatUser, int64_t facetimeType,
                                           std::shared_ptr<KLFaceTimeConfig> config)
    : chatUser_(std::move(chatUser)), facetimeType_(facetimeType), config_(std::move(config)) {}

KLFaceTimeController::~KLFaceTimeController() {
    const uint64_t observer = idleObserver_;
    const bool restore = preIdleTimerDisabled_;
    auto cleanUp = [observer, restore] {
        auto& app = ui::Application::shared();
        if (observer) app.removeIdleTimerObserver(observer);
        if (auto d = app.delegate())
            if (auto w = d->window()) ui::kl_hideHUD(w);
        app.setIdleTimerDisabled(restore);
    };
    // The last reference can go on an engine thread that was just delivering an event.
    if (fnd::isMainThread())
        cleanUp();
    else
        fnd::RunLoop::main().post(cleanUp);
}

std::weak_ptr<KLFaceTimeController> KLFaceTimeController::weakSelf() {
    return std::static_pointer_cast<KLFaceTimeController>(shared_from_this());
}

void KLFaceTimeController::onMain(std::function<void(KLFaceTimeController&)> task) {
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    fnd::RunLoop::main().post([weak, task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

int64_t KLFaceTimeController::callStatus() const { return infoView_ ? infoView_->status() : 0; }

bool KLFaceTimeController::isChattingTimerRunning() const { return chattingTimer_ && chattingTimer_->isValid(); }

std::shared_ptr<media::RtcClient> KLFaceTimeController::client() {
    if (!client_) {
        client_ = media::RtcClient::make();
        client_->connect(config_ && config_->service() ? *config_->service() : std::string());
        std::shared_ptr<media::RtcClientDelegate> me(shared_from_this(), static_cast<media::RtcClientDelegate*>(this));
        client_->setDelegate(me);
    }
    return client_;
}

std::shared_ptr<ui::View> KLFaceTimeController::getHudDisplayView() {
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
    preIdleTimerDisabled_ = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);
    idleObserver_ = app.addIdleTimerObserver([](bool disabled) {
        if (!disabled) ui::Application::shared().setIdleTimerDisabled(true);
    });

    if (facetimeType_ == 0) isMySideVideoOpen_ = true;
    configAuthStatus();
    configAudioSessionIfNeed();
    setupViews();
    updateInfoView();
    infoView_->configInfo(chatUser_, isOriginator_ ? 0 : 1);
    configFaceTimeInfo();

    client()->join(KLAccountManager::currentUid(), roomNumber(config_));

    if (isOriginator_) {
        waitTimer_ = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
            1.0, weakSelf(),
            [](const std::shared_ptr<void>& target, KLSafeTimer&) {
                static_cast<KLFaceTimeController*>(target.get())->didWaitTimerCount();
            },
            nullptr, true, "NSRunLoopCommonModes");
        setupAudioPlayer();
    }

    setPlaybackEnabledFromHeadset(media::RtcClient::hasHeadset());
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    media::RtcClient::setHeadsetCallback([weak](bool present) {
        fnd::RunLoop::main().post([weak, present] {
            if (auto self = weak.lock()) self->setPlaybackEnabledFromHeadset(present);
        });
    });
    media::RtcClient::setLogCallback([](const std::string&) {});
    media::RtcAudioSession::sharedInstance().addDelegate(
        std::shared_ptr<media::RtcAudioSessionDelegate>(shared_from_this(),
                                                        static_cast<media::RtcAudioSessionDelegate*>(this)));

    auto& center = fnd::NotificationCenter::defaultCenter();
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
    if (!authNotDetermined_) return;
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
    authNotDetermined_ = CaptureAuthorization::status(kits::CaptureKind::Video) == S::NotDetermined &&
                         CaptureAuthorization::status(kits::CaptureKind::Audio) == S::NotDetermined;
}

void KLFaceTimeController::configAudioSessionIfNeed() { setLoudSpeaker(facetimeType_ == 0); }

void KLFaceTimeController::setPlaybackEnabledFromHeadset(bool headset) {
    if (auto menu = menuContainerView()) menu->bottomMenuView()->configPlaybackEnable(!headset);
}

// ---------------------------------------------------------------- sounds

void KLFaceTimeController::stopAudioPlayer() {
    if (audioPlayer_) audioPlayer_->stop();
    audioPlayer_.reset();
}

void KLFaceTimeController::setupAudioPlayer() {
    if (audioPlayer_) {
        stopAudioPlayer();
        return;
    }
    auto path = fnd::Bundle::main().pathForResource("voice_tel_connecting", "mp3");
    if (!path) return;
    audioPlayer_ = media::AudioPlayer::createWithContentsOfURL(*path);
    if (!audioPlayer_) return;
    audioPlayer_->setVolume(1.0f);
    audioPlayer_->setCurrentTime(0);
    audioPlayer_->setNumberOfLoops(20);
    audioPlayer_->prepareToPlay();
    audioPlayer_->play();
}

// ---------------------------------------------------------------- media events

void KLFaceTimeController::onJoin(int32_t result) {
    onMain([result](KLFaceTimeController& self) { self.handleJoin(result); });
}

void KLFaceTimeController::handleJoin(int32_t result) {
    auto endAfter = [this](const char* text) {
        std::weak_ptr<KLFaceTimeController> weak = weakSelf();
        ui::kl_showMessageDurationCompletion(getHudDisplayView(), KLLocalizedString(text), kMessageSeconds, [weak] {
            if (auto self = weak.lock()) self->hideFacetimeViewWithDelay(true);
        });
    };
    switch (result) {
        case 0:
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
    client()->startSendAudio(0);
    if (isMySideVideoOpen_) client()->startSendVideo(0);
    isOtherSideVideoOpen_ = false;
}

void KLFaceTimeController::onClose(int32_t reason) {
    if (fnd::isMainThread())
        handleClose(reason);
    else
        onMain([reason](KLFaceTimeController& self) { self.handleClose(reason); });
}

void KLFaceTimeController::handleClose(int32_t reason) {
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
        self.client()->setRemoteRenderer(self.remoteView());
        self.remoteView()->blurImageView()->setHidden(true);
        self.updateCaptureDisplayWithChangeSide(false);
    });
}

void KLFaceTimeController::onNetStat(int32_t state) {
    onMain([state](KLFaceTimeController& self) {
        auto hud = self.getHudDisplayView();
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
            if (!self.isOtherSideVideoOpen_) return;
            self.isOtherSideVideoOpen_ = false;
            ui::kl_showMessageDuration(hud, KLLocalizedString("对方关闭视频"), kMessageSeconds);
            auto blur = self.blurImageView();
            blur->setAlpha(1.0);
            blur->setHidden(false);
            if (data == 1 || data == 2) {
                self.infoView_->setHidden(false);
                if (self.callStatus() == 2) {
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
        if (it == json.end() || fnd::readInt64(*it) != std::optional<int64_t>(0)) return;
        if (self.callStatus() == 2) self.stopAudioPlayer();
        bool speaker = false;
        if (auto menu = self.menuContainerView()) speaker = menu->bottomMenuView()->isPlaybackSelected();
        if (self.isMySideVideoOpen_ || speaker)
            kits::AudioSession::sharedInstance().setCategory(kits::AudioSession::kCategoryPlayback);
        auto path = fnd::Bundle::main().pathForResource("voice_otherside_call", "m4a");
        if (!path) return;
        self.audioPlayer_ = media::AudioPlayer::createWithContentsOfURL(*path);
        if (!self.audioPlayer_) return;
        self.audioPlayer_->setVolume(1.0f);
        self.audioPlayer_->setCurrentTime(0);
        self.audioPlayer_->setNumberOfLoops(0);
        self.audioPlayer_->prepareToPlay();
        self.audioPlayer_->play();
    });
}

// The session reports on its own thread; what it changes is the screen's, so it moves.
void KLFaceTimeController::audioSessionDidBeginInterruption() {
    onMain([](KLFaceTimeController& self) {
        ui::kl_showMeetingErrorActivityMessageDurationType(self.getHudDisplayView(), KLLocalizedString("通话暂停中 被其它应用中断"), 30.0, 0);
        if (self.callStatus() == 2 && kits::CallObserver::callCount() > 0 && self.client_)
            self.client_->sendNotify(fnd::dumpJson(fnd::Json{{"type", "0"}}));
    });
}

void KLFaceTimeController::audioSessionDidEndInterruption(bool) {
    onMain([](KLFaceTimeController& self) {
        ui::kl_showMessageWithGestureEnableDuration(self.getHudDisplayView(), KLLocalizedString("通话已恢复"), kMessageSeconds);
    });
}

// ---------------------------------------------------------------- app state

void KLFaceTimeController::applicationDidWillResignActive() {
    if (callStatus() == 2 && isMySideVideoOpen_) {
        shouldReOpenMyVideo_ = true;
        client()->stopSendVideo(1);
    }
}

void KLFaceTimeController::applicationDidBecomeActive() {
    if (callStatus() == 2 && shouldReOpenMyVideo_ && !client()->isSendVideo()) client()->startSendVideo(1);
}

void KLFaceTimeController::receivedTakeScreenshotNoti() {
    if (!isSpreadFullScreen_) return;
    isSpreadFullScreen_ = false;
    layoutFaceTimeWindowSize();
}

// ---------------------------------------------------------------- closing

void KLFaceTimeController::closeFacetime() {
    stopAudioPlayer();
    if (client_) {
        client_->stopCapture();
        client_->close();
        client_->setRemoteRenderer(nullptr);
        client_.reset();
    }
    observers_.clear();
    delayed_.cancelAll();
    if (chattingTimer_) chattingTimer_->invalidate();
    chattingTimer_.reset();
    if (waitTimer_) {
        waitTimer_->invalidate();
        waitTimer_.reset();
        ui::kl_hideHUD(view());
    }
}

void KLFaceTimeController::hideFacetimeViewWithDelay(bool delay) {
    auto& manager = KLFaceTimeManager::sharedManager();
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
        if (!self->isSpreadFullScreen_ || !window) {
            finish();
            return;
        }
        const gfx::Rect screen = ui::Screen::main().bounds();
        ui::animate(
            kSlideDuration, [window, screen] { window->setFrame({0, -screen.size.height, screen.size.width, screen.size.height}); },
            [finish](bool) { finish(); });
    };
    if (delay)
        exitDelayed_.perform("hide", kHideDelay, slide);
    else
        slide();
}

// ---------------------------------------------------------------- signalling

void KLFaceTimeController::sendSignal(const std::string& handletype,
                                      std::function<void(uint64_t, const std::string&)> reply) {
    fnd::Json p = {
        {"record_id", config_ && config_->recordId() ? *config_->recordId() : std::string()},
        {"id", std::to_string(KLAccountManager::currentUid())},
        {"toid", std::to_string(chatUser_ ? chatUser_->contactId() : 0)},
        {"client_type", "2"},
        {"mediaType", std::to_string(facetimeType_)},
        {"handletype", handletype},
    };
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kSignalInterface, p,
        [reply = std::move(reply)](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            if (reply) reply(state, msg);
        });
}

void KLFaceTimeController::didHangupCall() {
    if (hangingUp_) return;  // one hang-up per screen
    hangingUp_ = true;
    view()->setUserInteractionEnabled(false);
    reqForHangupFacetime();
    if (client_) client_->close();
    createFacetimeMessageRecordWithHandleTypeByMyself(3, true);
    hideFacetimeViewWithDelay(true);
}

void KLFaceTimeController::reqForHangupFacetime() { sendSignal(callStatus() == 1 ? "3" : "5", nullptr); }

void KLFaceTimeController::reqForChangeVoice() {
    ui::kl_showActivityMessage(view(), KLLocalizedString("切换语音中"));
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    sendSignal("15", [weak](uint64_t state, const std::string& msg) {
        auto self = weak.lock();
        if (!self) return;
        if (state != 0) {
            ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
            return;
        }
        self->didChooseVoiceCall();
        if (auto menu = self->menuContainerView()) menu->bottomMenuView()->configMenuViewStatus(0, false, false);
        if (self->callStatus() != 2) {
            self->stopAudioPlayer();
            self->reqForPickupFacetime();
        }
        ui::kl_showSuccessDuration(self->view(), KLLocalizedString("切换成功"), kMessageSeconds);
    });
}

void KLFaceTimeController::didChooseVoiceCall() {
    facetimeType_ = 1;
    isMySideVideoOpen_ = isOtherSideVideoOpen_ = false;
    if (client_) {
        client_->stopCapture();
        if (client_->isSendVideo()) client_->stopSendVideo(0);
        client_->setRemoteRenderer(nullptr);
    }
    updateCaptureDisplayWithChangeSide(true);
    setLoudSpeaker(false);
    if (auto menu = menuContainerView()) menu->bottomMenuView()->configPlaybackSelected(false, false);
}

void KLFaceTimeController::endWithMessage(const std::string& text, double seconds, int64_t handletype) {
    auto keep = std::static_pointer_cast<KLFaceTimeController>(shared_from_this());
    ui::kl_showMessageDurationCompletion(getHudDisplayView(), text, seconds, [keep, handletype] {
        keep->createFacetimeMessageRecordWithHandleTypeByMyself(handletype, false);
        keep->hideFacetimeViewWithDelay(true);
    });
}

void KLFaceTimeController::didReceiveVideoCallback(const fnd::Notification& note) {
    auto object = std::static_pointer_cast<fnd::Json>(note.object);
    if (!object || !object->is_object()) return;
    const auto rid = object->find("record_id");
    const std::string recordId = rid == object->end() ? std::string() : fnd::readString(*rid).value_or("");
    if (!config_ || !config_->recordId() || recordId != *config_->recordId()) return;
    const auto ht = object->find("handletype");
    const int64_t handletype = ht == object->end() ? -1 : fnd::readInt64(*ht).value_or(-1);
    const bool connected = callStatus() == 2;
    switch (handletype) {
        case 1:
            if (!connected) infoView_->setStatus(1);
            break;
        case 3:
            endWithMessage(KLLocalizedString(connected ? "对方已挂断" : "对方已拒绝"), kMessageSeconds, 3);
            break;
        case 4:
        case 5:
            if (handletype == 4 && !client_) break;
            endWithMessage(KLLocalizedString(connected ? "通话结束" : isOriginator_ ? "对方已拒绝" : "对方已取消"), 1.0, handletype);
            break;
        case 6: endWithMessage(KLLocalizedString("对方忙线中"), kMessageSeconds, 6); break;
        case 7:
            if (!connected) endWithMessage(KLLocalizedString("视频请求已在其他设备处理"), 1.0, 7);
            break;
        case 15:
            KLFaceTimeManager::sharedManager().updateQuickEntryViewToAudioType();
            didChooseVoiceCall();
            if (!isSpreadFullScreen_) {
                infoView_->setHidden(false);
                if (auto menu = menuContainerView()) menu->setHidden(false);
                layoutFaceTimeWindowSize();
            }
            break;
        default: break;
    }
}

void KLFaceTimeController::didWaitTimerCount() {
    ++waitTime_;
    if (waitTime_ == 20) {
        ui::kl_showMessageWithGestureEnableDuration(getHudDisplayView(), KLLocalizedString("对方手机可能不在身边，建议稍后重试"), 20.0);
    } else if (waitTime_ == 60) {
        std::weak_ptr<KLFaceTimeController> weak = weakSelf();
        ui::kl_showMessageDurationCompletion(getHudDisplayView(), KLLocalizedString("通话已取消"), 20.0, [weak] {
            if (auto self = weak.lock()) self->didHangupCall();
        });
    }
}

// ---------------------------------------------------------------- views

namespace {

gfx::Size screenSize() { return ui::Screen::main().bounds().size; }

gfx::Rect screenBounds() {
    const gfx::Size s = screenSize();
    return {0, 0, s.width, s.height};
}

// Where a dragged tile is pulled back to, inside the call screen.
gfx::EdgeInsets tileEdgeInset() {
    const bool safeArea = KLHasBottomSafeArea();
    return {safeArea ? KLStatusBarHeight() - 5.0 : 35.0, 15, safeArea ? 49.0 : 15.0, 15};
}

}  // namespace

gfx::Rect KLFaceTimeController::defaultSmallVideoFrame() {
    return {screenSize().width - kVideoTileSize.width - 15, KLStatusBarHeight() + 15.0, kVideoTileSize.width,
            kVideoTileSize.height};
}

gfx::Rect KLFaceTimeController::defaultVoiceWindowFrame() {
    return {screenSize().width - kVoiceTileSize.width - 5, KLStatusBarHeight(), kVoiceTileSize.width,
            kVoiceTileSize.height};
}

gfx::Rect KLFaceTimeController::innerPictureFrame() { return {57, 3, 30, 50}; }

std::shared_ptr<DVAssistiveTouchView> KLFaceTimeController::cameraView() {
    if (cameraView_) return cameraView_;
    cameraView_ = std::make_shared<DVAssistiveTouchView>(screenBounds());
    // Clear until the camera draws into it: a voice call keeps the tile at the corner.
    cameraView_->setBackgroundColor(std::nullopt);
    cameraView_->setAutoEdgeInset(tileEdgeInset());
    cameraView_->setIsPanEnable(false);
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    cameraView_->setDidTapAssistiveTouchViewCallback([weak] {
        if (auto self = weak.lock()) self->didTapCameraView();
    });
    view()->addSubview(cameraView_);
    return cameraView_;
}

std::shared_ptr<DVRTCVideoAssistiveTouchView> KLFaceTimeController::remoteView() {
    if (remoteView_) return remoteView_;
    remoteView_ = std::make_shared<DVRTCVideoAssistiveTouchView>(screenBounds());
    remoteView_->setBackgroundColor(gfx::Color{1, 0, 0, 1});
    remoteView_->setUserInteractionEnabled(true);
    remoteView_->setAutoEdgeInset(tileEdgeInset());
    remoteView_->setIsPanEnable(false);
    remoteView_->setChatUser(chatUser_);
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    remoteView_->setDidTapAssistiveTouchViewCallback([weak] {
        if (auto self = weak.lock()) self->didTapRemoteView();
    });
    view()->addSubview(remoteView_);
    return remoteView_;
}

std::shared_ptr<ui::ImageView> KLFaceTimeController::blurImageView() {
    if (blurImageView_) return blurImageView_;
    blurImageView_ = std::make_shared<ui::ImageView>();
    blurImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    blurImageView_->setClipsToBounds(true);
    auto placeholder = gfx::Image::named("icon_common_avatar_boy");
    const std::string url = chatUser_ ? chatUser_->avatarUrl().value_or("") : "";
    if (url.empty())
        blurImageView_->setImage(placeholder);
    else
        ui::setImageWithURL(*blurImageView_, url, placeholder);
    view()->addSubview(blurImageView_);
    ui::Layout::make(blurImageView_, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    auto bar = std::make_shared<ui::Toolbar>();
    bar->setBarStyle(ui::BarStyle::Black);
    blurImageView_->addSubview(bar);
    ui::Layout::make(bar, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    view()->sendSubviewToBack(blurImageView_.get());
    return blurImageView_;
}

std::shared_ptr<ui::Button> KLFaceTimeController::smallZoomBtn() {
    if (smallZoomBtn_) return smallZoomBtn_;
    smallZoomBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    smallZoomBtn_->setImage(gfx::Image::named("btn_videochat_minimize_mini"));
    smallZoomBtn_->setImage(gfx::Image::named("btn_videochat_minimize_mini"), ui::ControlStateHighlighted);
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    smallZoomBtn_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->didClickZoomBtn();
        },
        ui::TouchUpInside);
    smallZoomBtn_->setHidden(true);
    view()->addSubview(smallZoomBtn_);
    ui::Layout::make(smallZoomBtn_, [](ui::ConstraintMaker& m) {
        m.leading().equalToSuperview().offset(6);
        m.top().equalToSuperview().offset(6);
        m.size().equalTo(gfx::Size{21, 21});
    });
    return smallZoomBtn_;
}

std::shared_ptr<ui::Button> KLFaceTimeController::voiceGrideView() {
    if (voiceGrideView_) return voiceGrideView_;
    voiceGrideView_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    voiceGrideView_->setBackgroundImage(gfx::Image::named("icon_videochat_wait"));
    voiceGrideView_->setBackgroundImage(gfx::Image::named("icon_videochat_wait_pressed"), ui::ControlStateHighlighted);
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    voiceGrideView_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->didClickVoiceGrideView();
        },
        ui::TouchUpInside);
    auto menu = menuContainerView();
    voiceGrideView_->setTitle(callStatus() == 2 && menu ? menu->facetimeChatTime() : KLLocalizedString("等待接听"));
    voiceGrideView_->titleLabel()->setFont(gfx::Font::systemFont(13));
    voiceGrideView_->setTitleColor(UIColor::buttonNormalBackgroundColor());
    // 23 points below the middle, under the handset. This button stand-in moves a title by
    // the whole difference of its top and bottom insets, the phone's by half of it: these
    // are the phone's (23, 0, −23, 0).
    voiceGrideView_->setTitleEdgeInsets({11.5, 0, -11.5, 0});
    view()->addSubview(voiceGrideView_);
    ui::Layout::make(voiceGrideView_, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    return voiceGrideView_;
}

void KLFaceTimeController::dropVideoTiles() {
    if (cameraView_) cameraView_->removeFromSuperview();
    if (remoteView_) remoteView_->removeFromSuperview();
    cameraView_.reset();
    remoteView_.reset();
}

void KLFaceTimeController::dropVoiceGrideView() {
    if (voiceGrideView_) voiceGrideView_->removeFromSuperview();
    voiceGrideView_.reset();
}

void KLFaceTimeController::placeTile(DVAssistiveTouchView& tile, gfx::Rect frame, bool hidden, bool draggable) {
    tile.setFrame(frame);
    tile.setHidden(hidden);
    tile.setIsPanEnable(draggable);
}

bool KLFaceTimeController::isMyCameraOnFront() const {
    auto root = viewIfLoaded();
    if (!root) return true;
    const auto& subviews = root->subviews();
    auto indexOf = [&](const ui::View* v) -> std::ptrdiff_t {
        if (!v) return -1;
        for (size_t i = 0; i < subviews.size(); ++i)
            if (subviews[i].get() == v) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    const auto camera = indexOf(cameraView_.get());
    const auto remote = indexOf(remoteView_.get());
    if (camera < 0) return true;
    if (remote < 0) return false;
    return camera > remote;
}

gfx::Rect KLFaceTimeController::currentSmallViewFrame() const {
    const double w = kVideoTileSize.width;
    if (cameraView_ && cameraView_->frame().size.width == w) return cameraView_->frame();
    if (remoteView_ && remoteView_->frame().size.width == w) return remoteView_->frame();
    if (lastCameraRect_.size.width == w) return lastCameraRect_;
    return defaultSmallVideoFrame();
}

void KLFaceTimeController::exchangeCameraViewIndex() {
    auto camera = cameraView();
    auto remote = remoteView();
    const auto& subviews = view()->subviews();
    size_t c = subviews.size(), r = subviews.size();
    for (size_t i = 0; i < subviews.size(); ++i) {
        if (subviews[i] == camera) c = i;
        if (subviews[i] == remote) r = i;
    }
    if (c < subviews.size() && r < subviews.size()) view()->exchangeSubviews(c, r);
}

void KLFaceTimeController::setWindowRecognizersEnabled(bool enabled) {
    auto window = faceTimeWindow();
    if (!window) return;
    if (window->panGesture()) window->panGesture()->setEnabled(enabled);
    if (window->tapGesture()) window->tapGesture()->setEnabled(enabled);
}

void KLFaceTimeController::endKeyWindowEditing() {
    if (auto key = ui::Application::shared().keyWindow()) key->endEditing(true);
}

void KLFaceTimeController::setStatusBarHidden(bool hidden) {
    statusBarHidden_ = hidden;
    setNeedsStatusBarAppearanceUpdate();
}

// ---------------------------------------------------------------- arrangement

void KLFaceTimeController::updateCaptureDisplayWithChangeSide(bool) {
    updateInfoView();
    auto menu = menuContainerView();
    auto window = faceTimeWindow();
    const gfx::Rect bounds = view()->bounds();
    const gfx::Size tile = kVideoTileSize;

    if (!isDisplayVideoStatus()) {
        delayed_.cancel(kSmallHideCall);
        delayed_.cancel(kHideMenuCall);
        if (!isSpreadFullScreen_) {
            infoView_->setHidden(true);
            operateMenuContainerIsDisplay(false, false);
            blurImageView()->setHidden(true);
            auto voiceTile = voiceGrideView();
            voiceTile->setHidden(false);
            view()->setBackgroundColor(gfx::Color::clear());
            gfx::Rect target = defaultVoiceWindowFrame();
            if (window && window->frame().size.width != kVoiceTileSize.width &&
                lastCameraRect_.size.width == kVoiceTileSize.width)
                target = lastCameraRect_;
            voiceTile->setTitle(menu ? menu->facetimeChatTime() : std::string());
            if (window)
                ui::animate(kArrangeDuration, [window, target] {
                    window->setFrame(target);
                    window->layoutIfNeeded();
                });
        } else {
            infoView_->setHidden(false);
            infoView_->setAlpha(1.0);
            operateMenuContainerIsDisplay(true, false);
            dropVoiceGrideView();
        }
        dropVideoTiles();
    } else {
        if (callStatus() == 2) infoView_->setHidden(true);
        auto camera = cameraView();
        auto remote = remoteView();
        if (isSpreadFullScreen_) {
            if (isMySideVideoOpen_ && isOtherSideVideoOpen_) {
                const gfx::Rect small = currentSmallViewFrame();
                placeTile(*camera, small, false, true);
                placeTile(*remote, bounds, false, false);
                if (!isMyCameraOnFront()) exchangeCameraViewIndex();
            } else if (isMySideVideoOpen_) {
                camera->setHidden(false);
                remote->setHidden(true);
                if (!isMyCameraOnFront() && camera->frame().size.width == bounds.size.width) {
                    camera->setIsPanEnable(false);
                    remote->setIsPanEnable(true);
                } else {
                    const gfx::Rect small = currentSmallViewFrame();
                    placeTile(*remote, small, true, true);
                    placeTile(*camera, bounds, false, false);
                    exchangeCameraViewIndex();
                }
            } else {
                camera->setHidden(true);
                remote->setHidden(false);
                if (camera->frame().size.width != tile.width) camera->setFrame(currentSmallViewFrame());
                if (remote->frame().size.width != bounds.size.width) remote->setFrame(bounds);
                camera->setIsPanEnable(true);
                remote->setIsPanEnable(false);
                if (!isMyCameraOnFront()) exchangeCameraViewIndex();
            }
        } else {
            gfx::Rect target = defaultSmallVideoFrame();
            if (window && window->frame().size.width != tile.width && lastCameraRect_.size.width == tile.width)
                target = lastCameraRect_;
            if (window)
                ui::animate(kArrangeDuration, [window, target] {
                    window->setFrame(target);
                    window->layoutIfNeeded();
                });
            dropVoiceGrideView();
            infoView_->setHidden(true);
            const gfx::Rect whole{0, 0, tile.width, tile.height};
            if (isMySideVideoOpen_ && isOtherSideVideoOpen_) {
                placeTile(*remote, whole, false, false);
                placeTile(*camera, innerPictureFrame(), false, false);
                if (!isMyCameraOnFront()) exchangeCameraViewIndex();
            } else if (isMySideVideoOpen_) {
                placeTile(*camera, whole, false, false);
                placeTile(*remote, innerPictureFrame(), true, false);
                if (isMyCameraOnFront()) exchangeCameraViewIndex();
            } else {
                placeTile(*remote, whole, false, false);
                placeTile(*camera, innerPictureFrame(), true, false);
                if (!isMyCameraOnFront()) exchangeCameraViewIndex();
            }
            smallZoomBtn()->setHidden(false);
            std::weak_ptr<KLFaceTimeController> weak = weakSelf();
            delayed_.perform(kSmallHideCall, kSmallHideDelay, [weak] {
                if (auto self = weak.lock()) self->didSmallStateHideMenuView();
            });
        }
    }

    if (menu) view()->bringSubviewToFront(menu.get());
    view()->bringSubviewToFront(infoView_.get());
    view()->bringSubviewToFront(smallZoomBtn().get());
    configMenuStatusFromState();
}

void KLFaceTimeController::configMenuStatusFromState() {
    const int64_t state = callStatus();
    const int64_t base = state == 0 ? 0 : state == 1 ? 1 : 2;
    if (auto menu = menuContainerView())
        menu->bottomMenuView()->configMenuViewStatus(base + (isMySideVideoOpen_ ? 3 : 0), isMySideVideoOpen_,
                                                     isOtherSideVideoOpen_);
}

// ---------------------------------------------------------------- transitions

void KLFaceTimeController::layoutFaceTimeWindowSize() {
    if (isDisplayVideoStatus())
        layoutFaceTimeWindowForVideo();
    else
        layoutFaceTimeWindowForAudio();
}

void KLFaceTimeController::layoutFaceTimeWindowForVideo() {
    delayed_.cancel(kSmallHideCall);
    delayed_.cancel(kHideMenuCall);
    setStatusBarHidden(false);
    smallZoomBtn()->setHidden(true);
    auto camera = cameraView();
    auto remote = remoteView();
    const gfx::Rect screen = screenBounds();
    if (isOtherSideVideoOpen_ && !isMyCameraOnFront()) {
        camera->setFrame(currentSmallViewFrame());
        remote->setFrame(screen);
        exchangeCameraViewIndex();
    }
    camera->setIsPanEnable(true);
    remote->setIsPanEnable(false);
    view()->layoutIfNeeded();

    const gfx::Rect rect = lastCameraRect_.size.width == kVideoTileSize.width ? lastCameraRect_ : defaultSmallVideoFrame();
    auto window = faceTimeWindow();
    auto info = infoView_;
    const bool peerVideo = isOtherSideVideoOpen_;
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();

    if (isSpreadFullScreen_) {
        if (window) lastCameraRect_ = window->frame();
        ui::animate(
            kSpreadLayoutDuration,
            [window, camera, remote, screen, rect, peerVideo] {
                if (window) window->setFrame(screen);
                if (peerVideo) {
                    remote->setFrame(screen);
                    camera->setFrame(rect);
                } else {
                    camera->setFrame(screen);
                    remote->setFrame(rect);
                }
            },
            [weak](bool) {
                auto self = weak.lock();
                if (!self) return;
                self->infoView_->setHidden(self->callStatus() == 2);
                self->operateMenuContainerIsDisplay(true, true);
                auto camera = self->cameraView();
                auto remote = self->remoteView();
                camera->setHidden(false);
                if (self->isOtherSideVideoOpen_) {
                    camera->setIsPanEnable(true);
                    remote->setHidden(false);
                    remote->setIsPanEnable(false);
                } else {
                    camera->setIsPanEnable(false);
                    remote->setHidden(true);
                    remote->setIsPanEnable(true);
                }
                self->setWindowRecognizersEnabled(false);
                if (!self->isDisplayVideoStatus()) self->updateCaptureDisplayWithChangeSide(true);
            });
    } else {
        lastCameraRect_ = (peerVideo ? camera : std::static_pointer_cast<DVAssistiveTouchView>(remote))->frame();
        operateMenuContainerIsDisplay(false, false);
        const gfx::Rect whole{0, 0, kVideoTileSize.width, kVideoTileSize.height};
        const gfx::Rect inner = innerPictureFrame();
        ui::animate(
            kSpreadLayoutDuration,
            [window, camera, remote, info, rect, whole, inner, peerVideo] {
                if (info) info->setHidden(true);
                if (window) window->setFrame(rect);
                if (peerVideo) {
                    remote->setFrame(whole);
                    remote->setHidden(false);
                    camera->setFrame(inner);
                } else {
                    camera->setFrame(whole);
                    remote->setFrame(inner);
                    remote->setHidden(true);
                }
            },
            [weak](bool) {
                auto self = weak.lock();
                if (!self) return;
                if (self->cameraView_) self->cameraView_->setIsPanEnable(false);
                if (self->remoteView_) self->remoteView_->setIsPanEnable(false);
                self->setWindowRecognizersEnabled(true);
                self->smallZoomBtn()->setHidden(false);
                self->delayed_.perform(kSmallHideCall, kSmallHideDelay, [weak] {
                    if (auto s = weak.lock()) s->didSmallStateHideMenuView();
                });
                if (!self->isDisplayVideoStatus()) self->updateCaptureDisplayWithChangeSide(true);
            });
    }
}

void KLFaceTimeController::layoutFaceTimeWindowForAudio() {
    auto window = faceTimeWindow();
    auto menu = menuContainerView();
    auto info = infoView_;
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    if (isSpreadFullScreen_) {
        smallZoomBtn()->setHidden(true);
        auto blur = blurImageView();
        blur->setHidden(false);
        info->setHidden(false);
        if (window) lastCameraRect_ = window->frame();
        auto voiceTile = voiceGrideView_;
        auto v = view();
        const gfx::Rect screen = screenBounds();
        ui::animate(
            kSpreadLayoutDuration,
            [window, v, voiceTile, menu, info, blur, screen] {
                if (window) window->setFrame(screen);
                v->setBackgroundColor(gfx::Color::white(0.667));
                if (voiceTile) voiceTile->setAlpha(0);
                if (menu) menu->setAlpha(1.0);
                info->setAlpha(1.0);
                blur->setAlpha(1.0);
                if (window) window->layoutIfNeeded();
            },
            [weak](bool) {
                auto self = weak.lock();
                if (!self) return;
                if (self->voiceGrideView_) {
                    self->voiceGrideView_->setHidden(true);
                    self->voiceGrideView_->setAlpha(1.0);
                }
                self->operateMenuContainerIsDisplay(true, false);
                self->setWindowRecognizersEnabled(false);
                if (self->isDisplayVideoStatus()) self->updateCaptureDisplayWithChangeSide(true);
            });
    } else {
        auto voiceTile = voiceGrideView();
        voiceTile->setAlpha(0);
        voiceTile->setHidden(false);
        if (lastCameraRect_.size.width != kVoiceTileSize.width) lastCameraRect_ = defaultVoiceWindowFrame();
        const gfx::Rect target = lastCameraRect_;
        auto blur = blurImageView();
        auto v = view();
        ui::animate(
            kSpreadLayoutDuration,
            [window, v, voiceTile, menu, info, blur, target] {
                if (window) window->setFrame(target);
                v->setBackgroundColor(gfx::Color::clear());
                voiceTile->setAlpha(1.0);
                if (menu) menu->setAlpha(0);
                info->setAlpha(0);
                blur->setAlpha(0);
                if (window) window->layoutIfNeeded();
            },
            [weak](bool) {
                auto self = weak.lock();
                if (!self) return;
                self->setWindowRecognizersEnabled(true);
                self->smallZoomBtn()->setHidden(false);
                if (self->isDisplayVideoStatus()) self->updateCaptureDisplayWithChangeSide(true);
            });
    }
}

void KLFaceTimeController::didClickZoomBtn() {
    isSpreadFullScreen_ = !isSpreadFullScreen_;
    layoutFaceTimeWindowSize();
}

void KLFaceTimeController::didClickVoiceGrideView() {
    isSpreadFullScreen_ = true;
    endKeyWindowEditing();
    layoutFaceTimeWindowForAudio();
}

void KLFaceTimeController::didTapCameraView() {
    if (!isDisplayVideoStatus()) return;
    if (!isSpreadFullScreen_) {
        if (isOtherSideVideoOpen_) return;
        isSpreadFullScreen_ = true;
        endKeyWindowEditing();
        layoutFaceTimeWindowForVideo();
        return;
    }
    if (callStatus() != 2) return;
    if (isMyCameraOnFront() && isOtherSideVideoOpen_) {
        auto camera = cameraView();
        auto remote = remoteView();
        remote->setFrame(currentSmallViewFrame());
        camera->setFrame(view()->bounds());
        exchangeCameraViewIndex();
        camera->setIsPanEnable(false);
        remote->setIsPanEnable(true);
        return;
    }
    auto menu = menuContainerView();
    operateMenuContainerIsDisplay(menu && menu->isHidden(), true);
}

void KLFaceTimeController::didTapRemoteView() {
    if (!isDisplayVideoStatus()) return;
    if (!isSpreadFullScreen_) {
        isSpreadFullScreen_ = true;
        endKeyWindowEditing();
        layoutFaceTimeWindowForVideo();
        return;
    }
    if (callStatus() != 2) return;
    if (isMyCameraOnFront()) {
        auto menu = menuContainerView();
        operateMenuContainerIsDisplay(menu && menu->isHidden(), true);
        return;
    }
    auto camera = cameraView();
    auto remote = remoteView();
    camera->setFrame(currentSmallViewFrame());
    remote->setFrame(view()->bounds());
    exchangeCameraViewIndex();
    camera->setIsPanEnable(true);
    remote->setIsPanEnable(false);
}

void KLFaceTimeController::configConnectedState() {
    auto menu = menuContainerView();
    const int64_t status = isMySideVideoOpen_ ? 5 : 2;
    if (isDisplayVideoStatus()) {
        remoteView()->blurImageView()->setHidden(false);
        if (menu) menu->bottomMenuView()->configMenuViewStatus(status, isMySideVideoOpen_, isOtherSideVideoOpen_);
        if (isSpreadFullScreen_) {
            std::weak_ptr<KLFaceTimeController> weak = weakSelf();
            delayed_.perform(kHideMenuCall, kMenuHideDelay, [weak] {
                if (auto self = weak.lock()) self->didHideMenuView();
            });
        }
        exchangeCameraViewIndex();
    } else {
        const bool speaker = menu && menu->bottomMenuView()->isPlaybackSelected();
        setLoudSpeaker(speaker);
        if (menu) menu->bottomMenuView()->configMenuViewStatus(status, isMySideVideoOpen_, isOtherSideVideoOpen_);
        view()->sendSubviewToBack(infoView_.get());
        view()->sendSubviewToBack(blurImageView().get());
    }
    cameraView()->setFrame(defaultSmallVideoFrame());
    view()->sendSubviewToBack(infoView_.get());
    view()->sendSubviewToBack(blurImageView().get());
    cameraView()->setIsPanEnable(true);
}

// ---------------------------------------------------------------- controls and overlay

void KLFaceTimeController::setupViews() {
    auto container = std::make_shared<KLFaceTimeMenuContainerView>(view()->bounds());
    container->setBackgroundColor(gfx::Color::clear());
    view()->addSubview(container);
    ui::Layout::make(container, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    menuContainerView_ = container;
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    container->clickZoomBtnBlock = [weak] {
        if (auto self = weak.lock()) {
            self->isSpreadFullScreen_ = !self->isSpreadFullScreen_;
            self->layoutFaceTimeWindowSize();
        }
    };
    auto menu = container->bottomMenuView();
    menu->didChangeVoiceBtnClickBlock = [weak](int64_t) {
        if (auto self = weak.lock()) self->reqForChangeVoice();
    };
    menu->didVoicePickupBtnClickBlock = [weak](int64_t) {
        if (auto self = weak.lock()) self->clickVoicePickUpBtn();
    };
    menu->didSilenceBtnClickBlock = [weak](int64_t, bool selected) {
        auto self = weak.lock();
        if (!self) return;
        if (selected)
            self->client()->startSendAudio(2);
        else
            self->client()->stopSendAudio(2);
        self->restartMenuHideTimer();
    };
    menu->didHangupBtnClickBlock = [weak](int64_t) {
        if (auto self = weak.lock()) self->clickHangUpBtn();
    };
    menu->didPickupBtnClickBlock = [](int64_t) {};
    menu->didPlaybackBtnClickBlock = [weak](int64_t, bool selected) {
        setLoudSpeaker(selected);
        if (auto self = weak.lock()) self->restartMenuHideTimer();
    };
    menu->didChangeCameraBtnClickBlock = [weak](int64_t) {
        auto self = weak.lock();
        if (!self) return;
        self->didChangedCamera();
        self->restartMenuHideTimer();
    };
    menu->didOpenCameraBtnClickBlock = [weak](int64_t, bool selected) {
        auto self = weak.lock();
        if (!self) return;
        self->setMySideCameraOpen(selected);
        self->restartMenuHideTimer();
    };
}

void KLFaceTimeController::restartMenuHideTimer() {
    if (callStatus() != 2 || !isDisplayVideoStatus() || !isSpreadFullScreen_) return;
    delayed_.cancel(kHideMenuCall);
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    delayed_.perform(kHideMenuCall, kMenuHideDelay, [weak] {
        if (auto self = weak.lock()) self->didHideMenuView();
    });
}

void KLFaceTimeController::setMySideCameraOpen(bool open) {
    auto menu = menuContainerView();
    if (open) {
        // The camera needs a running call: with the microphone off, audio starts too (the
        // button keeps showing what the interpreter chose).
        if (menu && !menu->bottomMenuView()->isSilenceSelected()) client()->startSendAudio(2);
        isMySideVideoOpen_ = true;
        infoView_->setHidden(true);
        client()->startCapture(cameraView());
        client()->setBeautyLevel(kBeautyLevel);
        client()->startSendVideo(2);
        updateCaptureDisplayWithChangeSide(true);
        setLoudSpeaker(true);
        return;
    }
    isMySideVideoOpen_ = false;
    if (isOtherSideVideoOpen_) {
        infoView_->setHidden(true);
    } else {
        infoView_->setHidden(false);
        ui::kl_hideHUD(getHudDisplayView());
    }
    client()->stopCapture();
    client()->stopSendVideo(2);
    updateCaptureDisplayWithChangeSide(true);
    if (menu) {
        menu->bottomMenuView()->configPlaybackEnable(true);
        menu->bottomMenuView()->configPlaybackSelected(true, false);
    }
}

void KLFaceTimeController::clickHangUpBtn() { didHangupCall(); }

void KLFaceTimeController::clickVoicePickUpBtn() {
    stopAudioPlayer();
    isMySideVideoOpen_ = false;
    client()->stopCapture();
    if (client()->isSendVideo()) client()->stopSendVideo(2);
    client()->setRemoteRenderer(nullptr);
    updateCaptureDisplayWithChangeSide(true);
    setLoudSpeaker(false);
    if (auto menu = menuContainerView()) menu->bottomMenuView()->configPlaybackSelected(false, false);
    reqForPickupFacetime();
}

void KLFaceTimeController::clickPickUpBtn() {
    stopAudioPlayer();
    reqForPickupFacetime();
}

void KLFaceTimeController::didChangedCamera() {
    frontCamera_ = !frontCamera_;
    client()->useBackCamera(!frontCamera_);
}

void KLFaceTimeController::updateInfoView() {
    const bool video = isDisplayVideoStatus();
    if (infoView_ && infoView_->isDisplayingVideoInfo() == video && infoView_->superview()) return;
    if (!infoView_) {
        infoView_ = std::make_shared<DVFacetimeInfoView>();
        view()->insertSubviewAt(infoView_, 0);
    }
    const gfx::Rect b = view()->bounds();
    const double h = screenSize().height;
    infoView_->setFrame({0, h * (video ? 0.25 : 0.2), b.size.width, 190});
    infoView_->configInfoViewWithFacetimeType(facetimeType_, video);
}

void KLFaceTimeController::configFaceTimeInfo() {
    const int64_t status = isOriginator_ ? (isMySideVideoOpen_ ? 3 : 0) : (isMySideVideoOpen_ ? 4 : 1);
    if (facetimeType_ == 0) {
        if (!authNotDetermined_) {
            client()->startCapture(cameraView());
            client()->setBeautyLevel(kBeautyLevel);
        }
        view()->sendSubviewToBack(cameraView().get());
    }
    blurImageView()->setHidden(false);
    if (auto menu = menuContainerView())
        menu->bottomMenuView()->configMenuViewStatus(status, isMySideVideoOpen_, isOtherSideVideoOpen_);
}

void KLFaceTimeController::operateMenuContainerIsDisplay(bool show, bool animated) {
    menuContainerViewIsDisplaying_ = show;
    delayed_.cancelAll();
    auto menu = menuContainerView();
    if (!menu) return;
    const double duration = animated ? kMenuDuration : 0;
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    std::weak_ptr<KLFaceTimeMenuContainerView> weakMenu = menu;
    auto done = [weak, weakMenu](bool) {
        auto self = weak.lock();
        auto m = weakMenu.lock();
        if (!self || !m) return;
        m->setHidden(!self->menuContainerViewIsDisplaying_);
        m->setAlpha(1.0);
        m->setTransform(ui::Transform::identity());
    };
    if (!show) {
        setStatusBarHidden(true);
        menu->setTransform(ui::Transform::identity());
        ui::animate(duration, [menu] {
            menu->setAlpha(0);
            menu->setTransform(ui::Transform::scale(1.2, 1.2));
        }, done);
        return;
    }
    setStatusBarHidden(false);
    menu->setTransform(ui::Transform::scale(1.2, 1.2));
    menu->setHidden(false);
    ui::animate(duration, [menu] {
        menu->setAlpha(1.0);
        menu->setTransform(ui::Transform::identity());
    }, done);
    if (isDisplayVideoStatus() && isSpreadFullScreen_ && callStatus() == 2)
        delayed_.perform(kHideMenuCall, kMenuHideDelay, [weak] {
            if (auto self = weak.lock()) self->didHideMenuView();
        });
}

void KLFaceTimeController::didHideMenuView() { operateMenuContainerIsDisplay(false, true); }

void KLFaceTimeController::didSmallStateHideMenuView() {
    auto button = smallZoomBtn();
    std::shared_ptr<ui::View> inner;
    if (isOtherSideVideoOpen_)
        inner = cameraView_;
    else
        inner = remoteView_;
    ui::animate(
        kMenuDuration,
        [button, inner] {
            button->setAlpha(0);
            if (inner) inner->setAlpha(0);
        },
        [button, inner](bool) {
            button->setHidden(true);
            button->setAlpha(1.0);
            if (inner) {
                inner->setHidden(true);
                inner->setAlpha(1.0);
            }
        });
}

void KLFaceTimeController::didChattingTimerCount() {
    ++chattingTime_;
    auto menu = menuContainerView();
    if (menu) menu->configMenuTimeLabelWithTime(chattingTime_);
    if (!isDisplayVideoStatus() && !isSpreadFullScreen_ && menu) voiceGrideView()->setTitle(menu->facetimeChatTime());
}
