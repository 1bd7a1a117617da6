/*
 * Keeps each made button in buttons_, keyed by kind, and its position in places_.
 * configMenuViewStatus updates both for a status by dropping the buttons it lists and placing the
 * ones it shows. layoutSubviews then turns places into frames. make wires each press to one public
 * callback, either reporting the status directly or first flipping the button's selection. Answer
 * buttons instead report, then start their frame animation and disable themselves.
 */
#include "DVFacetimeMenuView.h"

#include "KLLocalizedString.h"
#include "KLScreenMetrics.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

gfx::ImagePtr image(const char* name) { return gfx::Image::named(name); }

}  // namespace

DVFacetimeMenuView::DVFacetimeMenuView() { setBackgroundColor(gfx::Color{0, 0, 0, 0}); }

const std::vector<gfx::ImagePtr>& DVFacetimeMenuView::amimatedImages() {
    if (amimatedImages_.empty()) {
        // Frames that fail to load are skipped, so the list may hold fewer than 12; if none load,
        // the next call tries again because the list is still empty.
        for (size_t i = 1; i <= 12; ++i) {
            if (auto frame = gfx::Image::named("btn_videochat_pickup_wait_" + std::to_string(i)))
                amimatedImages_.push_back(std::move(frame));
        }
    }
    return amimatedImages_;
}

// operator[] adds an empty slot for a missing kind, which make then fills; existing uses find, so
// a lookup never adds entries.
std::shared_ptr<DVCenterMixButton>& DVFacetimeMenuView::slot(Which which) { return buttons_[which]; }

std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::existing(Which which) const {
    auto it = buttons_.find(which);
    return it == buttons_.end() ? nullptr : it->second;
}

std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::make(Which which) {
    auto& b = slot(which);
    // A button already made keeps its state and targets; only a new button gets the initial
    // titles, images and selection below.
    if (b) return b;
    b = std::make_shared<DVCenterMixButton>();
    b->titleLabel()->setFont(gfx::Font::systemFont(13));
    // Some English titles ("Answer by voice") are wider than a menu column: they draw
    // smaller rather than end in "…".
    b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    // The 13-point titles shrink to no less than 9.1 points.
    b->titleLabel()->setMinimumScaleFactor(0.7);
    // The targets capture the raw pointer because capturing the shared one would make the button
    // hold a reference to itself.
    DVCenterMixButton* raw = b.get();
    // Takes a pointer to a callback member, so the callback is looked up at each press: one
    // assigned after the button is made is still called, and an empty one is skipped.
    auto report = [this, raw](StatusBlock DVFacetimeMenuView::*block) {
        raw->addTarget([this, block](ui::Control&) {
            if (this->*block) (this->*block)(menuStatus_);
        }, ui::TouchUpInside);
    };
    auto toggle = [this, raw](ToggleBlock DVFacetimeMenuView::*block) {
        // The selection flips before the callback, so the callback gets the new state; e.g. the
        // microphone button, made selected, reports false on its first press.
        raw->addTarget([this, raw, block](ui::Control&) {
            raw->setSelected(!raw->isSelected());
            if (this->*block) (this->*block)(menuStatus_, raw->isSelected());
        }, ui::TouchUpInside);
    };
    switch (which) {
    case Which::ChangeVoice:
        b->setTitle(KLLocalizedString("切换到语音"));
        b->setImage(image("btn_videochat_switch"));
        report(&DVFacetimeMenuView::didChangeVoiceBtnClickBlock);
        break;
    case Which::VoicePickup:
        b->setTitle(KLLocalizedString("语音接听"));
        b->setImage(image("btn_videochat_switch"));
        report(&DVFacetimeMenuView::didVoicePickupBtnClickBlock);
        break;
    case Which::Silence:
        b->setTitle(KLLocalizedString("麦克风已关"));
        b->setTitle(KLLocalizedString("麦克风已开"), ui::ControlStateSelected);
        b->setImage(image("btn_videochat_mute_normal"));
        b->setImage(image("btn_videochat_mute_normal"), ui::ControlStateHighlighted);
        b->setImage(image("btn_videochat_mute_selected"), ui::ControlStateSelected);
        b->setImage(image("btn_videochat_mute_disable"), ui::ControlStateDisabled);
        // Made selected, this matches isSilenceSelected, which reports true while no button
        // exists.
        b->setSelected(true);
        toggle(&DVFacetimeMenuView::didSilenceBtnClickBlock);
        break;
    case Which::Hangup:
        b->setTitle(KLLocalizedString("挂断"));
        b->setTitleColor(gfx::Color{1, 1, 1, 1});
        b->setImage(image("btn_videochat_hangup"));
        b->setImage(image("btn_videochat_hangup_pressed"), ui::ControlStateHighlighted);
        report(&DVFacetimeMenuView::didHangupBtnClickBlock);
        break;
    case Which::Pickup:
    case Which::VideoPickup: {
        const bool video = which == Which::VideoPickup;
        b->setTitle(KLLocalizedString("接听"));
        b->setImage(image(video ? "btn_videochat_videoreception" : "btn_videochat_voicereception"));
        b->setImage(image(video ? "btn_videochat_videoreception_pressed" : "btn_videochat_voicereception_pressed"),
                    ui::ControlStateHighlighted);
        b->setAdjustsImageWhenHighlighted(false);
        // The frames are only set up here; they start in startAnswerAnimation.
        b->imageView()->setAnimationImages(amimatedImages());
        b->imageView()->setAnimationDuration(kAnswerAnimationDuration);
        b->imageView()->setAnimationRepeatCount(0);
        // Answer buttons use neither helper: a press reports the status, then animates and
        // disables the button.
        raw->addTarget([this, raw](ui::Control&) { pickupPressed(*raw); }, ui::TouchUpInside);
        break;
    }
    case Which::Playback:
        b->setTitle(KLLocalizedString("免提"));
        b->setImage(image("btn_videochat_handsfree_normal"));
        b->setImage(image("btn_videochat_handsfree_normal"), ui::ControlStateHighlighted);
        b->setImage(image("btn_videochat_handsfree_selected"), ui::ControlStateSelected);
        b->setImage(image("btn_videochat_handsfree_disable"), ui::ControlStateDisabled);
        // Takes the last configPlaybackEnable flag, so the enabled state carries over when the
        // button is dropped and remade.
        b->setEnabled(playbackEnable_);
        toggle(&DVFacetimeMenuView::didPlaybackBtnClickBlock);
        break;
    case Which::ChangeCamera:
        b->setTitle(KLLocalizedString("切换摄像头"));
        b->setImage(image("btn_videochat_camera"));
        report(&DVFacetimeMenuView::didChangeCameraBtnClickBlock);
        break;
    case Which::CameraOpen:
        b->setTitle(KLLocalizedString("摄像头"));
        b->setImage(image("btn_videochat_camera_status_close"));
        b->setImage(image("btn_videochat_camera_status_close"), ui::ControlStateHighlighted);
        b->setImage(image("btn_videochat_camera_status_open"), ui::ControlStateSelected);
        toggle(&DVFacetimeMenuView::didOpenCameraBtnClickBlock);
        break;
    }
    addSubview(b);
    return b;
}

std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::changeVoiceBtn() { return make(Which::ChangeVoice); }
std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::voicePickupBtn() { return make(Which::VoicePickup); }
std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::silenceBtn() { return make(Which::Silence); }
std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::hangupBtn() { return make(Which::Hangup); }
std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::pickupBtn() { return make(Which::Pickup); }
std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::videoPickupBtn() { return make(Which::VideoPickup); }
std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::playbackBtn() { return make(Which::Playback); }
std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::changeCameraBtn() { return make(Which::ChangeCamera); }
std::shared_ptr<DVCenterMixButton> DVFacetimeMenuView::cameraOpenBtn() { return make(Which::CameraOpen); }

void DVFacetimeMenuView::startAnswerAnimation(DVCenterMixButton& button, const std::vector<gfx::ImagePtr>&) {
    button.imageView()->startAnimating();
    // Nothing here enables it again, so an answer button stays disabled until dropped. In status 1
    // this happens as soon as the button is placed.
    button.setEnabled(false);
}

void DVFacetimeMenuView::pickupPressed(DVCenterMixButton& button) {
    if (didPickupBtnClickBlock) didPickupBtnClickBlock(menuStatus_);
    startAnswerAnimation(button, amimatedImages());
}

void DVFacetimeMenuView::drop(Which which) {
    auto it = buttons_.find(which);
    if (it == buttons_.end()) return;
    // Removing the view and both entries means a later make builds a fresh button with its initial
    // state and targets.
    if (it->second) it->second->removeFromSuperview();
    buttons_.erase(it);
    places_.erase(which);
}

void DVFacetimeMenuView::place(Which which, Column column) {
    make(which);
    // For a bottom-row place, layoutSubviews never reads the above field.
    places_[which] = Place{column, Which::Hangup, false};
}

void DVFacetimeMenuView::placeAbove(Which which, Column column, Which above) {
    make(which);
    places_[which] = Place{column, above, true};
}

void DVFacetimeMenuView::configMenuViewStatus(int64_t status, bool isMyCameraOpen, bool isOtherCameraOpen) {
    menuStatus_ = status;
    bottomMargin_ = KLHasBottomSafeArea() ? 60 : 26;
    switch (status) {
    case 0:
        drop(Which::ChangeVoice);
        drop(Which::ChangeCamera);
        place(Which::Silence, Column::Left);
        place(Which::Hangup, Column::Center);
        place(Which::Playback, Column::Right);
        // Only status 0 sets the hands-free flag; the other statuses keep the last one.
        configPlaybackEnable(true);
        break;
    case 1:
        drop(Which::ChangeVoice);
        drop(Which::VideoPickup);
        drop(Which::VoicePickup);
        place(Which::Hangup, Column::Left50);
        place(Which::Pickup, Column::Right50);
        // pickupBtn returns the button that place just made.
        startAnswerAnimation(*pickupBtn(), amimatedImages());
        break;
    case 2:
        drop(Which::ChangeVoice);
        drop(Which::ChangeCamera);
        drop(Which::Pickup);
        drop(Which::VideoPickup);
        drop(Which::VoicePickup);
        place(Which::Hangup, Column::Center);
        placeAbove(Which::Silence, Column::Left, Which::Hangup);
        placeAbove(Which::Playback, Column::Center, Which::Hangup);
        placeAbove(Which::CameraOpen, Column::Right, Which::Hangup);
        // This sets the selection directly, without calling didPlaybackBtnClickBlock.
        if (isMyCameraOpen || isOtherCameraOpen) playbackBtn()->setSelected(true);
        break;
    case 3:
        // Status 3 only places buttons, so buttons placed by the previous status keep their
        // places.
        place(Which::ChangeCamera, Column::Left);
        place(Which::Hangup, Column::Center);
        place(Which::ChangeVoice, Column::Right);
        break;
    case 4:
        drop(Which::ChangeVoice);
        place(Which::Hangup, Column::Left50);
        place(Which::VideoPickup, Column::Right50);
        // The voice answer is centred over the video answer through Column::OnAbove.
        placeAbove(Which::VoicePickup, Column::OnAbove, Which::VideoPickup);
        break;
    case 5:
        drop(Which::VideoPickup);
        drop(Which::ChangeVoice);
        drop(Which::Silence);
        drop(Which::Playback);
        drop(Which::VoicePickup);
        place(Which::ChangeCamera, Column::Left);
        place(Which::Hangup, Column::Center);
        place(Which::CameraOpen, Column::Right);
        break;
    default:
        break;
    }
    // This runs for every status, unknown ones included, but never makes the camera button.
    if (auto camera = existing(Which::CameraOpen)) camera->setSelected(isMyCameraOpen);
    setNeedsLayout();
}

void DVFacetimeMenuView::configPlaybackEnable(bool enable) {
    playbackEnable_ = enable;
    // A button not made yet takes the flag when it is made.
    if (auto b = existing(Which::Playback)) b->setEnabled(enable);
}

void DVFacetimeMenuView::configPlaybackSelected(bool selected, bool callback) {
    // Unlike configPlaybackEnable, this makes the hands-free button if it does not exist yet.
    auto b = playbackBtn();
    b->setSelected(selected);
    if (callback && didPlaybackBtnClickBlock) didPlaybackBtnClickBlock(menuStatus_, b->isSelected());
}

bool DVFacetimeMenuView::isPlaybackSelected() const {
    auto b = existing(Which::Playback);
    return b && b->isSelected();
}

bool DVFacetimeMenuView::isSilenceSelected() const {
    auto b = existing(Which::Silence);
    // A missing microphone button counts as on.
    return !b || b->isSelected();
}

void DVFacetimeMenuView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Size size = bounds().size;
    const double w = kButtonSize.width, h = kButtonSize.height;
    // Only OnAbove reads aboveFrame, centring on the button below. E.g. with a panel 375 wide:
    // Center gives x 142.5, Right 262, Right50 235.
    auto xFor = [&](Column c, const gfx::Rect& aboveFrame) {
        switch (c) {
        case Column::Left: return 23.0;
        case Column::Center: return (size.width - w) / 2;
        case Column::Right: return size.width - 23 - w;
        case Column::Left50: return 50.0;
        case Column::Right50: return size.width - 50 - w;
        case Column::OnAbove: return aboveFrame.origin.x + aboveFrame.size.width / 2 - w / 2;
        }
        return 0.0;
    };
    // The bottom row first: the upper row hangs from it.
    for (bool upper : {false, true}) {
        // An upper button reads its lower button's frame, so all bottom buttons must be framed
        // first. Within a pass, the map is walked in kind order.
        for (const auto& [which, p] : places_) {
            if (p.upper != upper) continue;
            auto b = existing(which);
            if (!b) continue;
            gfx::Rect aboveFrame;
            // E.g. panel height 300 with margin 26: the bottom row sits at y 180, and an upper row
            // at y 61.
            double y = size.height - bottomMargin_ - h;
            if (upper) {
                auto below = existing(p.above);
                // An upper button whose lower button does not exist keeps its old frame.
                if (!below) continue;
                aboveFrame = below->frame();
                y = aboveFrame.origin.y - 25 - h;
            }
            b->setFrame({xFor(p.column, aboveFrame), y, w, h});
        }
    }
}

std::shared_ptr<ui::View> DVFacetimeMenuView::hitTest(gfx::Point point, const ui::Event* event) {
    auto hit = ui::View::hitTest(point, event);
    // Returning null for the panel's own area lets touches between buttons reach the views
    // beneath, while buttons still get theirs.
    return hit.get() == this ? nullptr : hit;
}
