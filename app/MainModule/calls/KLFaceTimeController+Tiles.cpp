// The call screen's video tiles and its floating window: the views, their arrangement for
// the media and window states, and the moves between full screen and floating.
#include "KLFaceTimeController.h"

#include "DVAssistiveTouchView.h"
#include "DVFacetimeInfoView.h"
#include "DVRTCVideoAssistiveTouchView.h"
#include "DVFacetimeMenuView.h"
#include "KLContactItem.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLScreenMetrics.h"
#include "KLSuspendFaceTimeWindow.h"
#include "UIColor+Theme.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/NetworkImage.h"
#include "ui/Toolbar.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "KLLocalizedString.h"

// ---------------------------------------------------------------- views

namespace {

gfx::Size screenSize() { return ui::Screen::main().bounds().size; }

gfx::Rect screenBounds() {
    const gfx::Size s = screenSize();
    // The screen's size as a rectangle at the origin, used for full-screen tiles.
    return {0, 0, s.width, s.height};
}

// Where a dragged tile is pulled back to, inside the call screen.
gfx::EdgeInsets tileEdgeInset() {
    // With a bottom safe area the top inset is the status bar height less 5 and the bottom inset
    // 49; without one they are 35 and 15. The sides are always 15.
    const bool safeArea = KLHasBottomSafeArea();
    return {safeArea ? KLStatusBarHeight() - 5.0 : 35.0, 15, safeArea ? 49.0 : 15.0, 15};
}

}  // namespace

gfx::Rect KLFaceTimeController::defaultSmallVideoFrame() {
    // The small video tile sits at the top right, 15 points from the right edge and 15 below the
    // status bar. A 375-wide screen and a tile 100 wide give x = 260.
    return {screenSize().width - kVideoTileSize.width - 15, KLStatusBarHeight() + 15.0, kVideoTileSize.width,
            kVideoTileSize.height};
}

gfx::Rect KLFaceTimeController::defaultVoiceWindowFrame() {
    // The floating voice window sits 5 points from the right edge, its top at the status bar
    // height.
    return {screenSize().width - kVoiceTileSize.width - 5, KLStatusBarHeight(), kVoiceTileSize.width,
            kVoiceTileSize.height};
}

// The picture-in-picture position, in the floating tile's own coordinates.
gfx::Rect KLFaceTimeController::innerPictureFrame() { return {57, 3, 30, 50}; }

std::shared_ptr<DVAssistiveTouchView> KLFaceTimeController::cameraView() {
    // Made on first use, screen-sized, and added on top of the view. Dragging stays off until an
    // arrangement turns it on.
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
    // Made on first use like the camera tile. It gets the contact so its own blur view can find
    // the avatar.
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
    // Made on first use, filling the view through constraints. A black toolbar laid over the
    // avatar gives the blurred, darkened look.
    if (blurImageView_) return blurImageView_;
    blurImageView_ = std::make_shared<ui::ImageView>();
    blurImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    blurImageView_->setClipsToBounds(true);
    auto placeholder = gfx::Image::named("icon_common_avatar_boy");
    const std::string url = chatUser_ ? chatUser_->avatarUrl().value_or("") : "";
    // An empty avatar address sets the placeholder directly, with no load.
    if (url.empty())
        blurImageView_->setImage(placeholder);
    else
        // The whole screen, but seen through the bar's blur only: a quarter of its size
        // shows the same, whatever size the caller's picture has.
        ui::setImageWithURL(*blurImageView_, url, placeholder, ui::ImageRetryFailed, nullptr,
                            {ui::Screen::main().bounds().width() / 4, ui::Screen::main().bounds().height() / 4});
    view()->addSubview(blurImageView_);
    ui::Layout::make(blurImageView_, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    auto bar = std::make_shared<ui::Toolbar>();
    bar->setBarStyle(ui::BarStyle::Black);
    blurImageView_->addSubview(bar);
    ui::Layout::make(bar, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    // Sent to the back so every tile and overlay stays above it.
    view()->sendSubviewToBack(blurImageView_.get());
    return blurImageView_;
}

std::shared_ptr<ui::Button> KLFaceTimeController::smallZoomBtn() {
    // Made hidden on first use; the arrangements show it and didSmallStateHideMenuView fades it.
    // It is pinned 6 points from the top left at 21 square.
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
    // Made on first use, filling the view. Its title is the chat time once the call status is 2
    // and a menu exists, and the waiting text otherwise.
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
    // The engine must not keep drawing into a tile nobody sees.
    if (client_ && remoteRendererBound_) client_->setRemoteRenderer(nullptr);
    // The tiles are removed and released, so the next cameraView() or remoteView() call builds
    // fresh ones at screen size.
    remoteRendererBound_ = false;
    if (cameraView_) cameraView_->removeFromSuperview();
    if (remoteView_) remoteView_->removeFromSuperview();
    cameraView_.reset();
    remoteView_.reset();
}

void KLFaceTimeController::dropVoiceGrideView() {
    // Removed and released; voiceGrideView() builds a new one on the next call.
    if (voiceGrideView_) voiceGrideView_->removeFromSuperview();
    voiceGrideView_.reset();
}

void KLFaceTimeController::placeTile(DVAssistiveTouchView& tile, gfx::Rect frame, bool hidden, bool draggable) {
    // Frame, visibility and dragging are set together so that no arrangement leaves a tile
    // half-configured.
    tile.setFrame(frame);
    tile.setHidden(hidden);
    tile.setIsPanEnable(draggable);
}

bool KLFaceTimeController::isMyCameraOnFront() const {
    auto root = viewIfLoaded();
    // With no loaded view, or with no camera tile in it, the camera counts as in front.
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
    // With a camera tile but no remote tile, the camera counts as behind. Otherwise the higher
    // subview index counts as nearer the front.
    if (remote < 0) return false;
    return camera > remote;
}

gfx::Rect KLFaceTimeController::currentSmallViewFrame() const {
    // A width equal to the video tile's marks the small frame. The camera tile is checked first,
    // then the remote tile, then the remembered rectangle, and the default corner frame is the
    // fallback.
    const double w = kVideoTileSize.width;
    if (cameraView_ && cameraView_->frame().size.width == w) return cameraView_->frame();
    if (remoteView_ && remoteView_->frame().size.width == w) return remoteView_->frame();
    if (lastCameraRect_.size.width == w) return lastCameraRect_;
    return defaultSmallVideoFrame();
}

void KLFaceTimeController::exchangeCameraViewIndex() {
    // Both tiles are created if missing, which adds them to the view, before their indices are
    // looked up.
    auto camera = cameraView();
    auto remote = remoteView();
    const auto& subviews = view()->subviews();
    size_t c = subviews.size(), r = subviews.size();
    for (size_t i = 0; i < subviews.size(); ++i) {
        if (subviews[i] == camera) c = i;
        if (subviews[i] == remote) r = i;
    }
    // The order changes only when both tiles are found among the subviews.
    if (c < subviews.size() && r < subviews.size()) view()->exchangeSubviews(c, r);
}

void KLFaceTimeController::setWindowRecognizersEnabled(bool enabled) {
    // The floating window's own pan and tap handle dragging and tapping only when it is small; in
    // full screen they are turned off so touches reach the tiles.
    auto window = faceTimeWindow();
    if (!window) return;
    if (window->panGesture()) window->panGesture()->setEnabled(enabled);
    if (window->tapGesture()) window->tapGesture()->setEnabled(enabled);
}

void KLFaceTimeController::endKeyWindowEditing() {
    if (auto key = ui::Application::shared().keyWindow()) key->endEditing(true);
}

void KLFaceTimeController::setStatusBarHidden(bool hidden) {
    // The flag is stored before the system is asked to read the status bar appearance again.
    statusBarHidden_ = hidden;
    setNeedsStatusBarAppearanceUpdate();
}

// ---------------------------------------------------------------- arrangement

void KLFaceTimeController::updateCaptureDisplayWithChangeSide(bool) {
    // The argument is ignored. The view is rearranged for one of four cases: voice floating, voice
    // full screen, video full screen or video floating. It ends by putting the menu, then the info
    // view, then the zoom button on top, and sets the menu status.
    updateInfoView();
    auto menu = menuContainerView();
    auto window = faceTimeWindow();
    const gfx::Rect bounds = view()->bounds();
    const gfx::Size tile = kVideoTileSize;

    if (!isDisplayVideoStatus()) {
        // Both hide timers belong to the video layouts, so they are cancelled when voice is shown.
        delayed_.cancel(kSmallHideCall);
        delayed_.cancel(kHideMenuCall);
        if (!isSpreadFullScreen_) {
            infoView_->setHidden(true);
            operateMenuContainerIsDisplay(false, false);
            blurImageView()->setHidden(true);
            auto voiceTile = voiceGrideView();
            voiceTile->setHidden(false);
            view()->setBackgroundColor(gfx::Color::clear());
            // The remembered rectangle is reused only when it has the voice window's width and the
            // window is not already that wide. Otherwise the window goes to the default voice
            // frame.
            gfx::Rect target = defaultVoiceWindowFrame();
            if (window && window->frame().size.width != kVoiceTileSize.width &&
                lastCameraRect_.size.width == kVoiceTileSize.width)
                target = lastCameraRect_;
            // After the peer hung up, the ended title set by the signal callback stays.
            if (!peerHungUp_) voiceTile->setTitle(menu ? menu->facetimeChatTime() : std::string());
            if (window)
                ui::animate(kArrangeDuration, [window, target] {
                    window->setFrame(target);
                    window->layoutIfNeeded();
                });
        } else {
            // In full-screen voice the info view is shown at full alpha, the menu appears at once,
            // and the floating voice tile is dropped.
            infoView_->setHidden(false);
            infoView_->setAlpha(1.0);
            operateMenuContainerIsDisplay(true, false);
            dropVoiceGrideView();
        }
        // Both voice cases drop the video tiles, which also detaches the remote renderer.
        dropVideoTiles();
    } else {
        // The info view hides once the call status is 2 and stays as it was before that. Both
        // tiles are created if missing.
        if (callStatus() == 2) infoView_->setHidden(true);
        auto camera = cameraView();
        auto remote = remoteView();
        if (isSpreadFullScreen_) {
            if (isMySideVideoOpen_ && isOtherSideVideoOpen_) {
                // Both sides send video: the remote tile fills the screen, the camera tile floats
                // small and draggable, and the camera is put in front.
                const gfx::Rect small = currentSmallViewFrame();
                placeTile(*camera, small, false, true);
                placeTile(*remote, bounds, false, false);
                if (!isMyCameraOnFront()) exchangeCameraViewIndex();
            } else if (isMySideVideoOpen_) {
                // Only own video: when the camera already fills the screen behind the hidden
                // remote tile, only the drag flags change. Otherwise the hidden remote tile takes
                // the small frame, the camera takes the screen, and the two swap order.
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
                // Only the peer's video, or none: the remote tile fills the screen and the hidden
                // camera tile keeps or gets a small, draggable frame in front.
                camera->setHidden(true);
                remote->setHidden(false);
                if (camera->frame().size.width != tile.width) camera->setFrame(currentSmallViewFrame());
                if (remote->frame().size.width != bounds.size.width) remote->setFrame(bounds);
                camera->setIsPanEnable(true);
                remote->setIsPanEnable(false);
                if (!isMyCameraOnFront()) exchangeCameraViewIndex();
            }
        } else {
            // Floating video: the window moves to the remembered small rectangle when it has the
            // tile's width and the window is not already that wide, otherwise to the default
            // corner.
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
            // One tile fills the small window and the other becomes the inner picture.
            const gfx::Rect whole{0, 0, tile.width, tile.height};
            if (isMySideVideoOpen_ && isOtherSideVideoOpen_) {
                placeTile(*remote, whole, false, false);
                placeTile(*camera, innerPictureFrame(), false, false);
                if (!isMyCameraOnFront()) exchangeCameraViewIndex();
            } else if (isMySideVideoOpen_) {
                // Only own video: the camera fills the window, and the hidden remote picture goes
                // in front of it.
                placeTile(*camera, whole, false, false);
                placeTile(*remote, innerPictureFrame(), true, false);
                if (isMyCameraOnFront()) exchangeCameraViewIndex();
            } else {
                // Only the peer's video: the remote tile fills the window and the hidden camera
                // picture goes in front.
                placeTile(*remote, whole, false, false);
                placeTile(*camera, innerPictureFrame(), true, false);
                if (!isMyCameraOnFront()) exchangeCameraViewIndex();
            }
            // The zoom button shows at first and fades after kSmallHideDelay.
            smallZoomBtn()->setHidden(false);
            std::weak_ptr<KLFaceTimeController> weak = weakSelf();
            delayed_.perform(kSmallHideCall, kSmallHideDelay, [weak] {
                if (auto self = weak.lock()) self->didSmallStateHideMenuView();
            });
        }
    }

    // The zoom button is raised last, so it ends above the menu and the info view.
    if (menu) view()->bringSubviewToFront(menu.get());
    view()->bringSubviewToFront(infoView_.get());
    view()->bringSubviewToFront(smallZoomBtn().get());
    configMenuStatusFromState();
}

void KLFaceTimeController::configMenuStatusFromState() {
    const int64_t state = callStatus();
    // Status 0 maps to 0, 1 to 1, and any other status to 2; own video adds 3. For example, status
    // 2 with the camera on gives 5, as configConnectedState also sends.
    const int64_t base = state == 0 ? 0 : state == 1 ? 1 : 2;
    if (auto menu = menuContainerView())
        menu->bottomMenuView()->configMenuViewStatus(base + (isMySideVideoOpen_ ? 3 : 0), isMySideVideoOpen_,
                                                     isOtherSideVideoOpen_);
}

// ---------------------------------------------------------------- transitions

void KLFaceTimeController::layoutFaceTimeWindowSize() {
    // isDisplayVideoStatus() decides which layout runs. Each layout reads isSpreadFullScreen_ to
    // pick the target size.
    if (isDisplayVideoStatus())
        layoutFaceTimeWindowForVideo();
    else
        layoutFaceTimeWindowForAudio();
}

void KLFaceTimeController::layoutFaceTimeWindowForVideo() {
    // The pending hides are cancelled, the status bar is shown, the zoom button is hidden, and
    // both tiles are created.
    delayed_.cancel(kSmallHideCall);
    delayed_.cancel(kHideMenuCall);
    setStatusBarHidden(false);
    smallZoomBtn()->setHidden(true);
    auto camera = cameraView();
    auto remote = remoteView();
    const gfx::Rect screen = screenBounds();
    // When the peer sends video and the camera tile is behind, the camera is made small over the
    // full-screen remote tile before the animation starts.
    if (isOtherSideVideoOpen_ && !isMyCameraOnFront()) {
        camera->setFrame(currentSmallViewFrame());
        remote->setFrame(screen);
        exchangeCameraViewIndex();
    }
    camera->setIsPanEnable(true);
    remote->setIsPanEnable(false);
    view()->layoutIfNeeded();

    // The small frame to animate to is the remembered rectangle when it has the tile's width, and
    // the default corner frame otherwise.
    const gfx::Rect rect = lastCameraRect_.size.width == kVideoTileSize.width ? lastCameraRect_ : defaultSmallVideoFrame();
    auto window = faceTimeWindow();
    auto info = infoView_;
    const bool peerVideo = isOtherSideVideoOpen_;
    std::weak_ptr<KLFaceTimeController> weak = weakSelf();

    if (isSpreadFullScreen_) {
        // The floating window's frame is remembered before it grows, so going back to floating can
        // return to that spot.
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
                // After growing, the info view hides once the call status is 2 and the menu fades
                // in. Only the small tile is draggable: the camera when the peer sends video, the
                // remote tile otherwise.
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
                // The window's own gestures are turned off in full screen.
                self->setWindowRecognizersEnabled(false);
                // When the media changed to voice during the animation, the layout is redone for
                // voice.
                if (!self->isDisplayVideoStatus()) self->updateCaptureDisplayWithChangeSide(true);
            });
    } else {
        // Before shrinking, the frame of the tile that is small in full screen is remembered. The
        // window itself goes to rect, worked out above from the previous value.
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
                // Inside the floating window neither tile drags; the window's own pan moves it.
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
    // Full-screen voice: the floating window's frame is remembered, the window grows to the
    // screen, the voice tile fades out, and the menu, info view and blur fade in.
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
                // The faded voice tile is hidden and its alpha restored for next time. The menu is
                // then shown without animation and the window's gestures are turned off.
                if (self->voiceGrideView_) {
                    self->voiceGrideView_->setHidden(true);
                    self->voiceGrideView_->setAlpha(1.0);
                }
                self->operateMenuContainerIsDisplay(true, false);
                self->setWindowRecognizersEnabled(false);
                // When video started during the animation, the layout is redone for video.
                if (self->isDisplayVideoStatus()) self->updateCaptureDisplayWithChangeSide(true);
            });
    } else {
        auto voiceTile = voiceGrideView();
        // The voice tile starts transparent but visible so it can fade in with the window.
        voiceTile->setAlpha(0);
        voiceTile->setHidden(false);
        // A remembered rectangle without the voice window's width, such as a video tile's, is
        // replaced by the default voice frame before use.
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
    // Toggles full screen and floating and lays out for the current media.
    isSpreadFullScreen_ = !isSpreadFullScreen_;
    layoutFaceTimeWindowSize();
}

void KLFaceTimeController::didClickVoiceGrideView() {
    // Tapping the floating voice tile always opens full screen. Open editing in the key window
    // ends first.
    isSpreadFullScreen_ = true;
    endKeyWindowEditing();
    layoutFaceTimeWindowForAudio();
}

void KLFaceTimeController::didTapCameraView() {
    if (!isDisplayVideoStatus()) return;
    // In the floating window the camera tile is the inner picture when the peer sends video, so
    // only a camera tile that fills the window opens full screen.
    if (!isSpreadFullScreen_) {
        if (isOtherSideVideoOpen_) return;
        isSpreadFullScreen_ = true;
        endKeyWindowEditing();
        layoutFaceTimeWindowForVideo();
        return;
    }
    // In full screen, taps do nothing until the call status is 2.
    if (callStatus() != 2) return;
    // When the camera is the small tile over the peer's video, tapping it swaps the two: the
    // camera fills the screen and the remote tile becomes small and draggable.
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
    // Otherwise the tap toggles the menu: it shows when the menu exists and is hidden, and hides
    // in every other case.
    operateMenuContainerIsDisplay(menu && menu->isHidden(), true);
}

void KLFaceTimeController::didTapRemoteView() {
    if (!isDisplayVideoStatus()) return;
    // A tap on the floating remote tile always opens full-screen video.
    if (!isSpreadFullScreen_) {
        isSpreadFullScreen_ = true;
        endKeyWindowEditing();
        layoutFaceTimeWindowForVideo();
        return;
    }
    if (callStatus() != 2) return;
    // With the camera in front, the remote tile is the full-screen one, so the tap toggles the
    // menu.
    if (isMyCameraOnFront()) {
        auto menu = menuContainerView();
        operateMenuContainerIsDisplay(menu && menu->isHidden(), true);
        return;
    }
    // With the remote tile in front, the small remote tile was tapped: the camera becomes small
    // and draggable and the remote tile fills the screen.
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
    // The connected menu status is 2, or 5 with own video.
    const int64_t status = isMySideVideoOpen_ ? 5 : 2;
    if (isDisplayVideoStatus()) {
        // For video, the remote tile's blur avatar shows, the menu auto-hides in full screen, and
        // the tiles swap order.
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
        // For voice, the speaker follows the playback button's selection, and is off when there is
        // no menu.
        const bool speaker = menu && menu->bottomMenuView()->isPlaybackSelected();
        setLoudSpeaker(speaker);
        if (menu) menu->bottomMenuView()->configMenuViewStatus(status, isMySideVideoOpen_, isOtherSideVideoOpen_);
        view()->sendSubviewToBack(infoView_.get());
        view()->sendSubviewToBack(blurImageView().get());
    }
    // In both modes the camera tile goes to the default corner frame and becomes draggable. The
    // info view and then the blur view are sent back, so the blur ends at the very bottom.
    cameraView()->setFrame(defaultSmallVideoFrame());
    view()->sendSubviewToBack(infoView_.get());
    view()->sendSubviewToBack(blurImageView().get());
    cameraView()->setIsPanEnable(true);
}
