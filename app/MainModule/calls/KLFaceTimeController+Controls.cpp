// The call screen's controls and overlay: the menu's callbacks, the info view, the
// overlay's showing and hiding, and the call time.
#include "KLFaceTimeController.h"

#include "DVAssistiveTouchView.h"
#include "DVFacetimeInfoView.h"
#include "DVRTCVideoAssistiveTouchView.h"
#include "DVFacetimeMenuView.h"
#include "KLFaceTimeMenuContainerView.h"
#include "media/AudioPlayer.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"

// ---------------------------------------------------------------- controls and overlay

void KLFaceTimeController::setupViews() {
    // The container covers the whole call screen through edge constraints and is kept in
    // menuContainerView_ for the other methods.
    auto container = std::make_shared<KLFaceTimeMenuContainerView>(view()->bounds());
    container->setBackgroundColor(gfx::Color::clear());
    view()->addSubview(container);
    ui::Layout::make(container, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    menuContainerView_ = container;
    // The menu's blocks capture only a weak pointer, so the menu, held by the controller's view,
    // does not keep the controller alive. Each block does nothing once the controller is gone.
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    container->clickZoomBtnBlock = [weak] {
        if (auto self = weak.lock()) {
            // The zoom button flips between full screen and floating, and layoutFaceTimeWindowSize
            // moves the window for the new state.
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
    // A selected silence button starts sending audio and an unselected one stops it. Either way
    // the menu's auto-hide countdown starts again.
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
    // setLoudSpeaker is called without the controller, so the speaker still follows the button
    // after the controller is gone. Only the timer restart needs the lock.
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
    // Auto-hiding applies only while callStatus() is 2, video is shown and the screen is spread
    // full. Cancelling first means the menu hides kMenuHideDelay after the last touch, not after
    // the first.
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
        // Own video turns on here; the info view is hidden, capture starts into the camera tile
        // with the beauty level, video sending starts, and the speaker is turned on.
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
    // With own video off, the info view shows again only when the peer sends no video either; then
    // the progress HUD is cleared as well.
    if (isOtherSideVideoOpen_) {
        infoView_->setHidden(true);
    } else {
        infoView_->setHidden(false);
        ui::kl_hideHUD(getHudDisplayView());
    }
    client()->stopCapture();
    client()->stopSendVideo(2);
    updateCaptureDisplayWithChangeSide(true);
    // The playback button is enabled and selected again, matching the speaker state left by the
    // camera.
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
    // The remote renderer is detached and its flag cleared here, so that dropVideoTiles, run later
    // from the rearrangement, does not detach it a second time.
    client()->setRemoteRenderer(nullptr);
    remoteRendererBound_ = false;
    updateCaptureDisplayWithChangeSide(true);
    setLoudSpeaker(false);
    if (auto menu = menuContainerView()) menu->bottomMenuView()->configPlaybackSelected(false, false);
    // The pickup request goes out only after ringing has stopped and the local video is fully torn
    // down.
    reqForPickupFacetime();
}

void KLFaceTimeController::clickPickUpBtn() {
    stopAudioPlayer();
    reqForPickupFacetime();
}

void KLFaceTimeController::didChangedCamera() {
    frontCamera_ = !frontCamera_;
    // The flag is flipped first, and the engine is then told the opposite of it: front camera true
    // means back camera false.
    client()->useBackCamera(!frontCamera_);
}

void KLFaceTimeController::updateInfoView() {
    const bool video = isDisplayVideoStatus();
    // Nothing is rebuilt when an info view already shows the current video or voice mode and is
    // still in the view tree.
    if (infoView_ && infoView_->isDisplayingVideoInfo() == video && infoView_->superview()) return;
    if (!infoView_) {
        infoView_ = std::make_shared<DVFacetimeInfoView>();
        // A new info view goes in at index 0, behind every other subview.
        view()->insertSubviewAt(infoView_, 0);
    }
    const gfx::Rect b = view()->bounds();
    const double h = ui::Screen::main().bounds().size.height;
    // The info view spans the width, is 190 high, and starts at a share of the screen height: on
    // an 812-high screen, y = 203 in video mode (0.25) and 162.4 otherwise (0.2).
    infoView_->setFrame({0, h * (video ? 0.25 : 0.2), b.size.width, 190});
    infoView_->configInfoViewWithFacetimeType(facetimeType_, video);
}

void KLFaceTimeController::configFaceTimeInfo() {
    // The menu status starts at 0 for the originator and at 1 otherwise, and is 3 higher when own
    // video is open. For example, a callee with the camera on gets 4.
    const int64_t status = isOriginator_ ? (isMySideVideoOpen_ ? 3 : 0) : (isMySideVideoOpen_ ? 4 : 1);
    if (facetimeType_ == 0) {
        // For type 0, capture starts only when authNotDetermined_ is false. The camera tile goes
        // to the back either way.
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
    // The wanted state is stored before animating. The shared completion reads the flag when it
    // runs, so after quick opposite calls, the last call decides whether the menu ends up hidden.
    menuContainerViewIsDisplaying_ = show;
    // Every pending delayed call is cancelled here, including the floating zoom button's hide, and
    // not only the menu's.
    delayed_.cancelAll();
    auto menu = menuContainerView();
    if (!menu) return;
    const double duration = animated ? kMenuDuration : 0;
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();
    std::weak_ptr<KLFaceTimeMenuContainerView> weakMenu = menu;
    // The completion puts alpha and transform back to rest, so the next animation starts from a
    // known state whatever this one left.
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
        // Hiding fades the menu out while it grows to 1.2 times its size.
        menu->setTransform(ui::Transform::identity());
        ui::animate(duration, [menu] {
            menu->setAlpha(0);
            menu->setTransform(ui::Transform::scale(1.2, 1.2));
        }, done);
        return;
    }
    setStatusBarHidden(false);
    // Showing starts at 1.2 times the size and shrinks back while fading in.
    menu->setTransform(ui::Transform::scale(1.2, 1.2));
    menu->setHidden(false);
    ui::animate(duration, [menu] {
        menu->setAlpha(1.0);
        menu->setTransform(ui::Transform::identity());
    }, done);
    // The auto-hide is scheduled again only under the same conditions that restartMenuHideTimer
    // checks.
    if (isDisplayVideoStatus() && isSpreadFullScreen_ && callStatus() == 2)
        delayed_.perform(kHideMenuCall, kMenuHideDelay, [weak] {
            if (auto self = weak.lock()) self->didHideMenuView();
        });
}

void KLFaceTimeController::didHideMenuView() { operateMenuContainerIsDisplay(false, true); }

void KLFaceTimeController::didSmallStateHideMenuView() {
    auto button = smallZoomBtn();
    std::shared_ptr<ui::View> inner;
    // The inner picture is whichever tile is small in the floating window: the camera when the
    // peer sends video, the remote tile otherwise.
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
            // Once the fade ends, the views are hidden and their alpha reset to 1, so showing them
            // again needs only setHidden(false).
            button->setHidden(true);
            button->setAlpha(1.0);
            if (inner) {
                inner->setHidden(true);
                inner->setAlpha(1.0);
            }
        });
}

void KLFaceTimeController::didChattingTimerCount() {
    // One call per timer tick; the menu formats the count into the time label.
    ++chattingTime_;
    auto menu = menuContainerView();
    if (menu) menu->configMenuTimeLabelWithTime(chattingTime_);
    // The voice tile's title follows the time only in the floating voice window and not after the
    // peer hung up, so the ended title set by the callback stays.
    if (!isDisplayVideoStatus() && !isSpreadFullScreen_ && menu && !peerHungUp_)
        voiceGrideView()->setTitle(menu->facetimeChatTime());
}
