/*
 * Runs the voice panel. build lays out the record button, the bins, the state strip and the
 * recognisers. Touches on the button move voiceRecordState_ from 0 to 1 (long press) or 2 (tap)
 * and start the panel's KLVoiceRecorder, whose delegate reports then set the looks and bring the
 * state back to 0. A release, a second tap or a bin tap switches touches off; the finish, cancel,
 * too-short and start-failure reports switch them back on. The shade lives on the application
 * window, so it is created lazily, reattached for each recording, and removed when the panel
 * leaves its window or is destroyed.
 */
#include "KLVoiceRecorderView.h"

#include <cmath>

#include "KLControllerPushHelper.h"
#include "KLScreenMetrics.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "foundation/Queue.h"
#include "graphics/Font.h"
#include "ui/Alert.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"

namespace {
// The long-press bin has a rest pair and an over pair (round and icon), and setRubishLook picks
// one by its flag. The record button shows kRecordIdle at rest, kRecordHeld in long-press mode and
// kRecordTapped in tap mode.
constexpr const char* kRubishRound = "icon_chat_audio_delete_whiteRound";
constexpr const char* kRubishIcon = "icon_chat_audio_delete_darkIcon";
constexpr const char* kRubishRoundOver = "icon_chat_audio_delete_darkRound";
constexpr const char* kRubishIconOver = "icon_chat_audio_delete_whiteIcon";
constexpr const char* kRecordIdle = "icon_chat_record_gray_normal";
constexpr const char* kRecordHeld = "icon_chat_record_gray_high";
constexpr const char* kRecordTapped = "DV_红色录音";

std::shared_ptr<ui::ImageView> imageView(const std::string& name) {
    return std::make_shared<ui::ImageView>(gfx::Image::named(name));
}
}  // namespace

KLVoiceRecorderView::KLVoiceRecorderView(gfx::Rect frame) : ui::View(frame) { build(); }

KLVoiceRecorderView::~KLVoiceRecorderView() {
    // Resetting the handle first makes every recogniser closure's lock fail from here on. The
    // shade is in another view's tree, so it has to be detached by hand.
    handle_.reset();
    if (hudShadowView_) hudShadowView_->removeFromSuperview();
}

// Built through make_shared because the touch handlers call shared_from_this for the recorder's
// delegate and the debounce timer's weak pointer.
std::shared_ptr<KLVoiceRecorderView> KLVoiceRecorderView::init() { return std::make_shared<KLVoiceRecorderView>(); }

std::shared_ptr<KLVoiceRecorderView> KLVoiceRecorderView::initWithFrame(gfx::Rect frame) {
    return std::make_shared<KLVoiceRecorderView>(frame);
}

void KLVoiceRecorderView::build() {
    setBackgroundColor(UIColor::chatBackgroundColor());

    deleteLineView_ = imageView("icon_chat_audio_delete_line");
    deleteLineView_->setHidden(true);

    recordView_ = std::make_shared<ui::ImageView>();
    // A radius of half the 120-point side makes the button round.
    recordView_->setCornerRadius(60);
    recordView_->setClipsToBounds(true);
    recordView_->setUserInteractionEnabled(true);
    setRecordImage(kRecordIdle);

    rubishView_ = std::make_shared<ui::ImageView>();
    rubishView_->setHidden(true);
    rubishCenterView_ = std::make_shared<ui::ImageView>();
    rubishView_->addSubview(rubishCenterView_);
    // Sets the bin's starting side of 40 and its rest images before any layout.
    setRubishLook(40, false);

    stateView_ = std::make_shared<KLVoiceRecordStateView>();

    addSubview(deleteLineView_);
    addSubview(recordView_);
    addSubview(rubishView_);
    addSubview(stateView_);

    // A recogniser can outlive the panel (a touch still in progress holds it), so its
    // actions reach the panel only while it lives.
    std::weak_ptr<KLVoiceRecorderView*> weak = handle_;
    tapGes_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) (*self)->didTapRecordView();
    });
    longPressGes_ = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) (*self)->didLongPressRecordView(g);
    });
    // How long a hold must last before the long press begins.
    longPressGes_->setMinimumPressDuration(kMinimumPressDuration);
    recordView_->addGestureRecognizer(tapGes_);
    recordView_->addGestureRecognizer(longPressGes_);

    // Its action is empty. It is enabled from prepare-begin until the normal state or
    // viewStatusChangedWithEnd.
    panGesture_ = std::make_shared<ui::PanGestureRecognizer>([](ui::GestureRecognizer&) {});
    panGesture_->setEnabled(false);
    addGestureRecognizer(panGesture_);

    voiceRecorder_ = std::make_shared<KLVoiceRecorder>();
    // The panel comes with its chat: the recorder is readied before anyone can press.
    KLVoiceRecorder::warmUpInBackground();
}

gfx::Point KLVoiceRecorderView::rubishCenter() const {
    const gfx::Rect b = bounds();
    // 127 right of the middle (half the button, 25 and 42) and 20 above it. On a 375x240 panel
    // that is (314.5, 100).
    return {b.width() / 2 + 60 + 25 + 42, b.height() / 2 - 12.5 - 7.5};
}

void KLVoiceRecorderView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    const double cx = b.width() / 2, cy = b.height() / 2;
    // Centre and bounds, not the frame: the button may be pulsing under a transform.
    recordView_->setBounds({0, 0, 120, 120});
    recordView_->setCenter({cx, cy});
    // Starts at the button's right edge and spans 50, from 25 above the middle down to it.
    deleteLineView_->setFrame({cx + 60, cy - 12.5 - 12.5, 50, 25});
    rubishView_->setBounds({0, 0, rubishSide_, rubishSide_});
    rubishView_->setCenter(rubishCenter());
    // Keeps the 18x22 icon centred for whatever side the bin has at the moment.
    rubishCenterView_->setFrame({rubishSide_ / 2 - 9, rubishSide_ / 2 - 11, 18, 22});
    if (tapRubishView_) {
        // Same x as the long-press bin, but level with the button's middle. The icon's origin (11,
        // 9) centres 18x22 in 40.
        tapRubishView_->setFrame({cx + 127 - 20, cy - 20, 40, 40});
        tapRubishCenterView_->setFrame({11, 9, 18, 22});
    }
    const double screenWidth = ui::Screen::main().bounds().width();
    // Screen width less 60, centred on the panel, 20 high with its centre 80 above the panel's
    // middle.
    stateView_->setFrame({cx - (screenWidth - 60) / 2, cy - 80 - 10, screenWidth - 60, 20});
}

void KLVoiceRecorderView::willMoveToWindow(ui::Window* newWindow) {
    ui::View::willMoveToWindow(newWindow);
    // The shade sits on the application's window, not in this tree: it goes with the panel.
    if (!newWindow) removeShade();
}

void KLVoiceRecorderView::setRecordImage(const std::string& name) {
    recordImageName_ = name;
    recordView_->setImage(gfx::Image::named(name));
}

// The bin is resized about a fixed centre, so it grows in place. This runs on every move, without
// waiting for layout.
void KLVoiceRecorderView::setRubishLook(double side, bool over) {
    rubishSide_ = side;
    rubishImageName_ = over ? kRubishRoundOver : kRubishRound;
    rubishView_->setImage(gfx::Image::named(rubishImageName_));
    rubishCenterView_->setImage(gfx::Image::named(over ? kRubishIconOver : kRubishIcon));
    rubishView_->setBounds({0, 0, side, side});
    rubishView_->setCenter(rubishCenter());
    rubishCenterView_->setFrame({side / 2 - 9, side / 2 - 11, 18, 22});
}

void KLVoiceRecorderView::ensureTapRubishView() {
    if (tapRubishView_) return;
    tapRubishView_ = imageView(kRubishRound);
    tapRubishView_->setHidden(true);
    tapRubishView_->setUserInteractionEnabled(true);
    tapRubishCenterView_ = imageView(kRubishIcon);
    tapRubishView_->addSubview(tapRubishCenterView_);
    std::weak_ptr<KLVoiceRecorderView*> weak = handle_;
    tapRubishView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) (*self)->didTapRubishView();
    }));
    addSubview(tapRubishView_);
    // Laid out at once so the bin has its frame before viewStatusChangedWithRecordBegin shows it.
    setNeedsLayout();
    layoutIfNeeded();
}

std::shared_ptr<ui::View> KLVoiceRecorderView::applicationWindowView() const {
    if (auto delegate = ui::Application::shared().delegate())
        if (auto w = delegate->window()) return w;
    // Without an application delegate (a page shown on its own) the panel's own window.
    return window();
}

void KLVoiceRecorderView::ensureShade() {
    const gfx::Rect screen = ui::Screen::main().bounds();
    // Everything above the panel: on an 812-high screen with a bottom safe area, 812 - 240 - 34 =
    // 538. The hint below is 160x70, centred across, with its top at half that height.
    const double shadeHeight = screen.height() - kPanelHeight - (KLHasBottomSafeArea() ? 34 : 0);
    if (!hudShadowView_) {
        hudShadowView_ = std::make_shared<ui::View>();
        hudShadowView_->setBackgroundColor(gfx::Color{0, 0, 0, 0.3});
        hudTitleLabel_ = std::make_shared<ui::Label>();
        hudTitleLabel_->setBackgroundColor(gfx::Color{0, 0, 0, 0.7});
        hudTitleLabel_->setTextColor(gfx::Color::white());
        hudTitleLabel_->setTextAlignment(gfx::TextAlignment::Center);
        hudTitleLabel_->setFont(gfx::Font::systemFont(15));
        // "Speaking, release to send" is wider than the hint: it wraps inside it.
        hudTitleLabel_->setNumberOfLines(0);
        hudTitleLabel_->setCornerRadius(6);
        hudTitleLabel_->setClipsToBounds(true);
        hudShadowView_->addSubview(hudTitleLabel_);
    }
    hudShadowView_->setFrame({0, 0, screen.width(), shadeHeight});
    hudTitleLabel_->setFrame({screen.width() / 2 - 80, shadeHeight / 2, 160, 70});
    auto host = applicationWindowView();
    // Added when it is on another view. Otherwise it is brought to the front so views added since
    // do not cover it. With no host only the unhiding happens.
    if (host && hudShadowView_->superviewPointer() != host.get()) host->addSubview(hudShadowView_);
    else if (host) host->bringSubviewToFront(hudShadowView_.get());
    hudShadowView_->setHidden(false);
}

void KLVoiceRecorderView::removeShade() {
    if (hudShadowView_) {
        // Hidden and detached but kept, so the next ensureShade reuses the same views.
        hudShadowView_->setHidden(true);
        hudShadowView_->removeFromSuperview();
    }
}

void KLVoiceRecorderView::showToast(const std::string& text) {
    // With no host window nothing is shown.
    if (auto host = applicationWindowView()) ui::kl_showErrorDuration(host, text, kToastSeconds);
}

void KLVoiceRecorderView::showPermissionAlert() {
    auto alert = ui::AlertController::create(KLLocalizedString("无法使用麦克风"),
                                             KLLocalizedString("请在设备的 设置-隐私-麦克风 中允许访问麦克风"),
                                             ui::AlertStyle::Alert);
    // Cancel has no handler. The confirm button opens the settings URL only when the application
    // says it can open it.
    alert->addAction(ui::AlertAction::create(KLLocalizedString("取消"), ui::AlertActionStyle::Default));
    alert->addAction(ui::AlertAction::create(KLLocalizedString("确定"), ui::AlertActionStyle::Default,
                                             [](ui::AlertAction&) {
                                                 auto& app = ui::Application::shared();
                                                 if (app.canOpenURL(ui::kOpenSettingsURLString))
                                                     app.openURL(ui::kOpenSettingsURLString);
                                             }));
    // Nothing is presented when there is no top controller.
    if (auto top = KLControllerPushHelper::getTopDisplayCtl()) top->present(alert, true);
}

void KLVoiceRecorderView::updateTappingState() { isTapping_ = false; }

// ---------------------------------------------------------------- touches

void KLVoiceRecorderView::didTapRecordView() {
    if (isTapping_) return;
    isTapping_ = true;
    // Each accepted tap bumps the generation, and the finish report and the tap bin bump it too.
    // Tap at 0 s, finish report at 0.4 s, new tap at 0.6 s: the first timer at 1.0 s sees a stale
    // generation and leaves the new block in place until 1.6 s.
    const uint64_t generation = ++tapGeneration_;
    std::weak_ptr<KLVoiceRecorderView> weak = std::static_pointer_cast<KLVoiceRecorderView>(shared_from_this());
    fnd::after(kTapDebounce, [weak, generation] {
        auto self = weak.lock();
        // A tap cleared early and taken again since has its own 1.0 s.
        if (self && self->tapGeneration_ == generation) self->updateTappingState();
    });
    // A second tap in tap mode sends, and touches stay off until a report. In long-press state 1 a
    // tap does nothing but still starts the debounce.
    if (voiceRecordState_ == 2) {
        setUserInteractionEnabled(false);
        voiceRecorder_->stopVoiceRecorder();
    } else if (voiceRecordState_ == 0) {
        // Set before prepare-begin, which reads state 2 to pick the tap-mode image and hint.
        voiceRecordState_ = 2;
        viewStatusChangedWithRecordPrepareBegin();
        voiceRecorder_->setRecorderDelegate(std::dynamic_pointer_cast<KLVoiceRecorderDelegate>(shared_from_this()));
        voiceRecorder_->startVoiceRecorder();
    }
}

void KLVoiceRecorderView::didLongPressRecordView(ui::GestureRecognizer& gesture) {
    // During a tap recording the long press is ignored entirely, so a hold neither moves the bin
    // nor sends.
    if (voiceRecordState_ == 2) return;
    const gfx::Point location = gesture.locationInView(this);
    switch (gesture.state()) {
    case ui::GestureState::Began:
        if (voiceRecordState_ != 0) return;
        voiceRecordState_ = 1;
        viewStatusChangedWithRecordPrepareBegin();
        voiceRecorder_->setRecorderDelegate(std::dynamic_pointer_cast<KLVoiceRecorderDelegate>(shared_from_this()));
        voiceRecorder_->startVoiceRecorder();
        break;
    case ui::GestureState::Changed:
        if (voiceRecordState_ == 1) viewStatusChangedWithLongPressMove(location);
        break;
    // Ended, cancelled and failed all count as a release. Released at (300, 110) against the bin
    // at (314.5, 100), d is about 17.6, so the recording is cancelled. The state stays 1 until the
    // recorder reports.
    default: {
        if (voiceRecordState_ != 1) return;
        setUserInteractionEnabled(false);
        const gfx::Point c = rubishCenter();
        const double d = std::hypot(location.x - c.x, location.y - c.y);
        if (d <= kCancelDistance) {
            voiceRecorder_->cancelVoiceRecorder();
        } else {
            voiceRecorder_->stopVoiceRecorder();
        }
        break;
    }
    }
}

void KLVoiceRecorderView::didTapRubishView() {
    // Cancels and resets without waiting. Touches stay off until voiceRecorderDidCancelRecord
    // turns them on, while the bump and clear let the next tap through at once.
    setUserInteractionEnabled(false);
    voiceRecorder_->cancelVoiceRecorder();
    voiceRecordState_ = 0;
    viewStatusChangedWithNormalState();
    ++tapGeneration_;
    isTapping_ = false;
}

void KLVoiceRecorderView::viewStatusChangedWithLongPressMove(gfx::Point location) {
    const gfx::Point c = rubishCenter();
    const double d = std::hypot(location.x - c.x, location.y - c.y);
    // Beyond 50 points the bin rests at 40. Between 30 and 50 it grows linearly, so 40 points away
    // gives side 50. At 30 or closer it jumps to 60 with the over look and the cover. The strip
    // leaves status 3 only beyond 50.
    if (d > kGrowDistance) {
        setRubishLook(40, false);
        if (stateView_->voiceRecorderViewStatus() == 3) stateView_->updateVoiceRecorderViewStatus(2);
    } else if (d > kCancelDistance) {
        setRubishLook(40 + (kGrowDistance - d), false);
    } else {
        setRubishLook(60, true);
        stateView_->updateVoiceRecorderViewStatus(3);
    }
    // The big overlay says what letting go does now, as the panel does: over the bin the
    // recording is dropped, not sent.
    if (hudTitleLabel_) {
        const bool cancelling = stateView_->voiceRecorderViewStatus() == 3;
        hudTitleLabel_->setText(KLLocalizedString(cancelling ? "松开取消发送" : "正在说话，松开发送"));
    }
}

// ---------------------------------------------------------------- looks

void KLVoiceRecorderView::viewStatusChangedWithNormalState() {
    // Resets every look to rest. The shade is only hidden here; it is detached only when the panel
    // leaves its window or is destroyed.
    stateView_->updateVoiceRecorderViewStatus(0);
    setRubishLook(40, false);
    setRecordImage(kRecordIdle);
    deleteLineView_->setHidden(true);
    rubishView_->setHidden(true);
    if (hudShadowView_) hudShadowView_->setHidden(true);
    if (tapRubishView_) tapRubishView_->setHidden(true);
    panGesture_->setEnabled(false);
}

void KLVoiceRecorderView::viewStatusChangedWithRecordPrepareBegin() {
    // The owner hears first. Status 1 (waiting) shows only while other audio is playing; otherwise
    // recording shows at once.
    if (preparebeginRecordBlock) preparebeginRecordBlock();
    stateView_->updateVoiceRecorderViewStatus(voiceRecorder_->otherAudioPlaying() ? 1 : 2);
    // Must precede the hint text, since it creates hudTitleLabel_ on first use.
    ensureShade();
    const bool tapMode = voiceRecordState_ == 2;
    setRecordImage(tapMode ? kRecordTapped : kRecordHeld);
    hudTitleLabel_->setText(KLLocalizedString(tapMode ? "正在录音，点击发送" : "正在说话，松开发送"));
    panGesture_->setEnabled(true);
    // Reset so each pulse starts from rest: up to 1.05 in 0.2 s, then back in 0.15 s. The second
    // step holds the button weakly.
    recordView_->setTransform(ui::Transform::identity());
    std::weak_ptr<ui::View> weakButton = recordView_;
    ui::animateSpring(
        0.2, 0, 0.25, 30, [this] { recordView_->setTransform(ui::Transform::scale(1.05, 1.05)); },
        [weakButton](bool) {
            ui::animateSpring(0.15, 0, 0.35, 15, [weakButton] {
                if (auto button = weakButton.lock()) button->setTransform(ui::Transform::identity());
            });
        });
}

void KLVoiceRecorderView::viewStatusChangedWithRecordBegin() {
    // Tap mode gets the bin beside the button. Long-press mode gets the line and the bin the
    // finger drags to.
    if (voiceRecordState_ == 2) {
        ensureTapRubishView();
        tapRubishView_->setHidden(false);
    } else {
        deleteLineView_->setHidden(false);
        rubishView_->setHidden(false);
    }
    stateView_->updateVoiceRecorderViewStatus(2);
}

void KLVoiceRecorderView::viewStatusChangedWithEnd() { panGesture_->setEnabled(false); }

// ---------------------------------------------------------------- owner

void KLVoiceRecorderView::cancelRecordVoice() {
    // Only asks the recorder. The state goes back to 0 with its report.
    if (voiceRecordState_ != 0) voiceRecorder_->cancelVoiceRecorder();
}

void KLVoiceRecorderView::finishRecordVoice() {
    // Resets at once without a report. Touches are not switched back on here.
    if (voiceRecordState_ == 0) return;
    voiceRecorder_->stopVoiceRecorder();
    voiceRecordState_ = 0;
    viewStatusChangedWithNormalState();
}

// ---------------------------------------------------------------- recorder reports

void KLVoiceRecorderView::voiceRecorderStopWithPermissionDenied() {
    voiceRecordState_ = 0;
    viewStatusChangedWithNormalState();
    showPermissionAlert();
}

void KLVoiceRecorderView::voiceRecorderWillRecord() {
    viewStatusChangedWithRecordBegin();
    if (beginRecordBlock) beginRecordBlock();
}

void KLVoiceRecorderView::voiceRecorderStartFailWithError(const media::Error& error) {
    voiceRecordState_ = 0;
    viewStatusChangedWithNormalState();
    setUserInteractionEnabled(true);
    showToast(error.localizedDescription);
}

void KLVoiceRecorderView::voiceRecorderStartFailWithLastRunning() {
    voiceRecordState_ = 0;
    viewStatusChangedWithNormalState();
}

void KLVoiceRecorderView::voiceRecorderDidVoiceDurationChanged(double seconds) {
    // Truncated to whole seconds, so 59.9 shows 0:59.
    stateView_->updateVoiceRecorderViewDuration(int32_t(seconds));
}

void KLVoiceRecorderView::voiceRecorderPeakPowerForChannel(double level) {
    // Passed on only while recording. The strip itself takes levels only in statuses 2 and 3.
    if (voiceRecordState_ == 1 || voiceRecordState_ == 2) stateView_->updateVoiceRecorderViewPeakPowerForChannel(level);
}

void KLVoiceRecorderView::voiceRecorderFailWithRecordVoiceShort() {
    voiceRecordState_ = 0;
    viewStatusChangedWithNormalState();
    if (failRecordBlock) failRecordBlock();
    setUserInteractionEnabled(true);
    showToast(KLLocalizedString("按键时间太短"));
}

// Reset before the block, so the owner sees state 0 inside it. The 32-bit duration widens to the
// block's 64-bit parameter.
void KLVoiceRecorderView::voiceRecorderDidFinishRecordWithPathDuration(const std::string& path, int32_t duration) {
    voiceRecordState_ = 0;
    viewStatusChangedWithNormalState();
    if (finishRecordBlock) finishRecordBlock(path, duration);
    ++tapGeneration_;
    // Clearing the debounce lets a new tap start the next recording straight away.
    isTapping_ = false;
    setUserInteractionEnabled(true);
}

void KLVoiceRecorderView::voiceRecorderDidCancelRecord() {
    voiceRecordState_ = 0;
    viewStatusChangedWithNormalState();
    if (cancelRecordBlock) cancelRecordBlock();
    // The last report after a release or a bin tap, and the one that turns touches back on.
    setUserInteractionEnabled(true);
}
