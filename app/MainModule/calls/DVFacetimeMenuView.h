#pragma once
// The call screen's button panel. It shows one of six button sets (the menu status) and
// reports every press, with the current status, to the callbacks; it decides nothing.
//
//   0 waiting, own video off:   microphone, hang-up, hands-free
//   1 connecting, video off:    hang-up, answer (animating, disabled)
//   2 connected, video off:     microphone, hands-free, camera above hang-up
//   3 waiting, own video on:    switch camera, hang-up, switch to voice
//   4 connecting, video on:     hang-up, video answer, voice answer above the video answer
//   5 connected, own video on:  switch camera, hang-up, camera
//
// Buttons are made on first use; a status that drops one forgets it, so a later status
// makes it afresh in its initial state. Buttons are 90 × 94; the bottom row sits B above
// the panel's bottom (60 with a bottom safe area, else 26); columns 23 from the sides or
// centred, 50 from the sides in two-button rows; an upper row 25 above the button below.
// Touches on the panel itself (not a button) go through. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DVCenterMixButton.h"
#include "graphics/Image.h"
#include "ui/View.h"

class DVFacetimeMenuView : public ui::View {
public:
    using StatusBlock = std::function<void(int64_t status)>;
    using ToggleBlock = std::function<void(int64_t status, bool selected)>;
    static constexpr gfx::Size kButtonSize{90, 94};
    static constexpr double kAnswerAnimationDuration = 1.0;

    DVFacetimeMenuView();

    void configMenuViewStatus(int64_t status, bool isMyCameraOpen, bool isOtherCameraOpen);
    void configPlaybackEnable(bool enable);
    // Selects or deselects the hands-free button; with `callback`, reports the selection
    // just applied.
    void configPlaybackSelected(bool selected, bool callback);
    bool isPlaybackSelected() const;
    // The microphone is on (the button is made selected, so also before it exists).
    bool isSilenceSelected() const;

    int64_t menuStatus() const { return menuStatus_; }
    bool playbackEnable() const { return playbackEnable_; }
    // The 12 frames of the answer buttons' animation.
    const std::vector<gfx::ImagePtr>& amimatedImages();

    // The buttons, made (and added to the panel) on first use.
    std::shared_ptr<DVCenterMixButton> changeVoiceBtn();
    std::shared_ptr<DVCenterMixButton> voicePickupBtn();
    std::shared_ptr<DVCenterMixButton> silenceBtn();
    std::shared_ptr<DVCenterMixButton> hangupBtn();
    std::shared_ptr<DVCenterMixButton> pickupBtn();
    std::shared_ptr<DVCenterMixButton> videoPickupBtn();
    std::shared_ptr<DVCenterMixButton> playbackBtn();
    std::shared_ptr<DVCenterMixButton> changeCameraBtn();
    std::shared_ptr<DVCenterMixButton> cameraOpenBtn();
    // The button if it exists now (tests, the call screen), without making it.
    enum class Which { ChangeVoice, VoicePickup, Silence, Hangup, Pickup, VideoPickup, Playback, ChangeCamera, CameraOpen };
    std::shared_ptr<DVCenterMixButton> existing(Which which) const;

    StatusBlock didChangeVoiceBtnClickBlock, didVoicePickupBtnClickBlock, didHangupBtnClickBlock, didPickupBtnClickBlock,
        didChangeCameraBtnClickBlock;
    ToggleBlock didSilenceBtnClickBlock, didPlaybackBtnClickBlock, didOpenCameraBtnClickBlock;

    void layoutSubviews() override;
    std::shared_ptr<ui::View> hitTest(gfx::Point point, const ui::Event* event) override;

private:
    enum class Column { Left, Center, Right, Left50, Right50, OnAbove };
    struct Place {
        Column column = Column::Center;
        Which above = Which::Hangup;
        bool upper = false;
    };
    std::shared_ptr<DVCenterMixButton>& slot(Which which);
    std::shared_ptr<DVCenterMixButton> make(Which which);
    void drop(Which which);
    void place(Which which, Column column);
    void placeAbove(Which which, Column column, Which above);
    void pickupPressed(DVCenterMixButton& button);
    static void startAnswerAnimation(DVCenterMixButton& button, const std::vector<gfx::ImagePtr>& frames);

    int64_t menuStatus_ = 0;
    bool playbackEnable_ = true;
    double bottomMargin_ = 26;
    std::map<Which, std::shared_ptr<DVCenterMixButton>> buttons_;
    std::map<Which, Place> places_;
    std::vector<gfx::ImagePtr> amimatedImages_;
};
