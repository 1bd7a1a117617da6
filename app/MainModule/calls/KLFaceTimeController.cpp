#include "KLFaceTimeController.h"

#include "DVFacetimeInfoView.h"
#include "DVFacetimeMenuView.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeManager.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLMessageParserManager.h"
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
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"
#include "Utilities/KLLocalizedString.h"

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
            client()->startCapture(nullptr);
            client()->setBeautyLevel(0.4);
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
                self->client()->startCapture(nullptr);
                self->client()->setBeautyLevel(0.4);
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
        self.client()->setRemoteRenderer(nullptr);  // the peer tile comes with the video layout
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
            if (data == 1 || data == 2) {
                self.infoView_->setHidden(false);
                if (self.callStatus() == 2) self.updateCaptureDisplayWithChangeSide(false);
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
        delayed_.perform("hide", kHideDelay, slide);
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

// ---------------------------------------------------------------- layout (least form)

void KLFaceTimeController::setupViews() {
    auto container = std::make_shared<KLFaceTimeMenuContainerView>(view()->bounds());
    container->setBackgroundColor(gfx::Color::clear());
    view()->addSubview(container);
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
    menu->didHangupBtnClickBlock = [weak](int64_t) {
        if (auto self = weak.lock()) self->didHangupCall();
    };
    menu->didSilenceBtnClickBlock = [weak](int64_t, bool selected) {
        auto self = weak.lock();
        if (!self) return;
        if (selected)
            self->client()->startSendAudio(2);
        else
            self->client()->stopSendAudio(2);
    };
    menu->didPlaybackBtnClickBlock = [](int64_t, bool selected) { setLoudSpeaker(selected); };
    menu->didPickupBtnClickBlock = [](int64_t) {};
}

void KLFaceTimeController::updateInfoView() {
    const bool video = isDisplayVideoStatus();
    if (infoView_ && infoView_->isDisplayingVideoInfo() == video && infoView_->superview()) return;
    if (!infoView_) {
        infoView_ = std::make_shared<DVFacetimeInfoView>();
        view()->insertSubviewAt(infoView_, 0);
    }
    const gfx::Rect b = view()->bounds();
    const double h = ui::Screen::main().bounds().size.height;
    infoView_->setFrame({0, h * (video ? 0.25 : 0.2), b.size.width, 190});
    infoView_->configInfoViewWithFacetimeType(facetimeType_, video);
}

void KLFaceTimeController::configFaceTimeInfo() {
    const int64_t status = isOriginator_ ? (isMySideVideoOpen_ ? 3 : 0) : (isMySideVideoOpen_ ? 4 : 1);
    if (auto menu = menuContainerView())
        menu->bottomMenuView()->configMenuViewStatus(status, isMySideVideoOpen_, isOtherSideVideoOpen_);
}

void KLFaceTimeController::configConnectedState() {
    infoView_->setHidden(isOtherSideVideoOpen_);
    updateInfoView();
    if (auto menu = menuContainerView()) {
        menu->setHidden(false);
        menu->bottomMenuView()->configMenuViewStatus(isMySideVideoOpen_ ? 5 : 2, isMySideVideoOpen_, isOtherSideVideoOpen_);
    }
}

void KLFaceTimeController::updateCaptureDisplayWithChangeSide(bool) {
    updateInfoView();
    const int64_t state = callStatus();
    const int64_t base = state == 0 ? 0 : state == 1 ? 1 : 2;
    if (auto menu = menuContainerView())
        menu->bottomMenuView()->configMenuViewStatus(base + (isMySideVideoOpen_ ? 3 : 0), isMySideVideoOpen_,
                                                     isOtherSideVideoOpen_);
}

void KLFaceTimeController::layoutFaceTimeWindowSize() {
    auto window = faceTimeWindow();
    if (!window) return;
    const gfx::Rect screen = ui::Screen::main().bounds();
    if (isSpreadFullScreen_) {
        ui::animate(KLSuspendFaceTimeWindow::kSpreadDuration, [window, screen] { window->setFrame(screen); });
        if (window->panGesture()) window->panGesture()->setEnabled(false);
        if (window->tapGesture()) window->tapGesture()->setEnabled(false);
    } else {
        const gfx::Point o = window->lastOrigin();
        const gfx::Size s = KLSuspendFaceTimeWindow::kCollapsedSize;
        const gfx::EdgeInsets in = window->hoverEdgeInset();
        const double x = o.x > 0 ? o.x : screen.size.width - in.right - s.width;
        const double y = o.y > 0 ? o.y : in.top + 60;
        ui::animate(KLSuspendFaceTimeWindow::kSpreadDuration, [window, x, y, s] { window->setFrame({x, y, s.width, s.height}); });
        if (window->panGesture()) window->panGesture()->setEnabled(true);
        if (window->tapGesture()) window->tapGesture()->setEnabled(true);
    }
}

void KLFaceTimeController::didChattingTimerCount() {
    ++chattingTime_;
    if (auto menu = menuContainerView()) menu->configMenuTimeLabelWithTime(chattingTime_);
}
