// The call screen's signals over the IM channel: hanging up, the switch to voice, the
// peer's signals and the caller's wait.
#include "KLFaceTimeController.h"

#include "DVFacetimeInfoView.h"
#include "DVFacetimeMenuView.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeManager.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLUdpNetwork.h"
#include "media/AudioPlayer.h"
#include "ui/Button.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"
#include "KLLocalizedString.h"

// ---------------------------------------------------------------- signalling

void KLFaceTimeController::sendSignal(const std::string& handletype,
                                      std::function<void(uint64_t, const std::string&)> reply) {
    // An empty record id is sent when there is no configuration or record id, and toid 0 when
    // there is no contact.
    fnd::Json p = {
        {"record_id", config_ && config_->recordId() ? *config_->recordId() : std::string()},
        {"id", std::to_string(KLAccountManager::currentUid())},
        {"toid", std::to_string(chatUser_ ? chatUser_->contactId() : 0)},
        {"client_type", "2"},
        {"mediaType", std::to_string(facetimeType_)},
        {"handletype", handletype},
    };
    // The reply drops the network's second and fourth values and is skipped when null, as hang-up
    // passes.
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kSignalInterface, p,
        [reply = std::move(reply)](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            if (reply) reply(state, msg);
        });
}

void KLFaceTimeController::didHangupCall() {
    if (hangingUp_) return;  // one hang-up per screen
    hangingUp_ = true;
    // Touches are cut off at once so nothing on the screen acts while the screen is being torn
    // down.
    view()->setUserInteractionEnabled(false);
    // The signal is sent while the client is still open. The call record and the delayed hide
    // follow the close.
    reqForHangupFacetime();
    if (client_) client_->close();
    createFacetimeMessageRecordWithHandleTypeByMyself(3, true);
    hideFacetimeViewWithDelay(true);
}

// The handletype depends on the call status: status 1 sends "3", and every other status sends "5".
void KLFaceTimeController::reqForHangupFacetime() { sendSignal(callStatus() == 1 ? "3" : "5", nullptr); }

void KLFaceTimeController::reqForChangeVoice() {
    ui::kl_showActivityMessage(view(), KLLocalizedString("切换语音中"));
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    // Handletype "15" is the same code that didReceiveVideoCallback answers with
    // didChooseVoiceCall.
    sendSignal("15", [weak](uint64_t state, const std::string& msg) {
        auto self = weak.lock();
        if (!self) return;
        // Any nonzero state shows the server's message and leaves the call unchanged.
        if (state != 0) {
            ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
            return;
        }
        self->didChooseVoiceCall();
        if (auto menu = self->menuContainerView()) menu->bottomMenuView()->configMenuViewStatus(0, false, false);
        // When the call has not reached status 2, switching also answers it: ringing stops and
        // pickup is requested.
        if (self->callStatus() != 2) {
            self->stopAudioPlayer();
            self->reqForPickupFacetime();
        }
        ui::kl_showSuccessDuration(self->view(), KLLocalizedString("切换成功"), kMessageSeconds);
    });
}

void KLFaceTimeController::didChooseVoiceCall() {
    facetimeType_ = 1;
    // Both video flags are cleared before updateCaptureDisplayWithChangeSide runs, so the
    // rearrangement sees no video on either side.
    isMySideVideoOpen_ = isOtherSideVideoOpen_ = false;
    if (client_) {
        client_->stopCapture();
        if (client_->isSendVideo()) client_->stopSendVideo(0);
        // Clearing remoteRendererBound_ together with the detach keeps dropVideoTiles from
        // detaching the renderer again.
        client_->setRemoteRenderer(nullptr);
        remoteRendererBound_ = false;
    }
    updateCaptureDisplayWithChangeSide(true);
    setLoudSpeaker(false);
    if (auto menu = menuContainerView()) menu->bottomMenuView()->configPlaybackSelected(false, false);
}

void KLFaceTimeController::endWithMessage(const std::string& text, double seconds, int64_t handletype) {
    // A strong pointer is held until the message ends, so the record and the hide still run even
    // if nothing else keeps the controller.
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
    // Notes for any other record, or arriving before a record id is known, are ignored.
    if (!config_ || !config_->recordId() || recordId != *config_->recordId()) return;
    const auto ht = object->find("handletype");
    // A missing or unreadable handletype becomes −1 and falls to default.
    const int64_t handletype = ht == object->end() ? -1 : fnd::readInt64(*ht).value_or(-1);
    const bool connected = callStatus() == 2;
    switch (handletype) {
        // Signal 1 only updates the info view's status, and only before the call reaches status 2.
        case 1:
            if (!connected) infoView_->setStatus(1);
            break;
        case 3:
            // The floating voice tile is marked as ended first; peerHungUp_ then stops the tick
            // and the rearrangement from overwriting that title.
            if (connected && !isDisplayVideoStatus() && !isSpreadFullScreen_ && voiceGrideView_) {
                peerHungUp_ = true;
                voiceGrideView_->setTitle(KLLocalizedString("已结束"));
            }
            endWithMessage(KLLocalizedString(connected ? "对方已挂断" : "对方已拒绝"), kMessageSeconds, 3);
            break;
        case 4:
        case 5:
            // Signal 4 is ignored while there is no client; signal 5 always ends the screen after
            // one second.
            if (handletype == 4 && !client_) break;
            endWithMessage(KLLocalizedString(connected ? "通话结束" : isOriginator_ ? "对方已拒绝" : "对方已取消"), 1.0, handletype);
            break;
        case 6: endWithMessage(KLLocalizedString("对方忙线中"), kMessageSeconds, 6); break;
        case 7:
            // Signal 7 ends the screen only when the call has not reached status 2.
            if (!connected) endWithMessage(KLLocalizedString("视频请求已在其他设备处理"), 1.0, 7);
            break;
        // The peer switched to voice: the quick entry view and the local media follow it, and a
        // floating screen is laid out again with its info view and menu shown.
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
    // At tick 20 a hint shows for 20 seconds. At tick 60 a cancel message shows and the call is
    // hung up when the message ends. No other tick does anything.
    if (waitTime_ == 20) {
        ui::kl_showMessageWithGestureEnableDuration(getHudDisplayView(), KLLocalizedString("对方手机可能不在身边，建议稍后重试"), 20.0);
    } else if (waitTime_ == 60) {
        std::weak_ptr<KLFaceTimeController> weak = weakSelf();
        ui::kl_showMessageDurationCompletion(getHudDisplayView(), KLLocalizedString("通话已取消"), 20.0, [weak] {
            if (auto self = weak.lock()) self->didHangupCall();
        });
    }
}
