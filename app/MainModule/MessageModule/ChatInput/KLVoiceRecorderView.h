#pragma once
// The voice panel that takes the keyboard's place when the chat input switches to voice.
// One round record button, two ways to record:
//   long-press mode (state 1): hold to talk, release to send; release within 30 points of
//     the bin's centre (inclusive) throws the recording away;
//   tap mode (state 2): tap to start, tap again to send (taps within 1.0 s of the last
//     one are ignored); a bin beside the button throws it away.
// While recording, a shade covers the screen above the panel (on the application
// delegate's window) with a hint, and the indicator shows level and time. The panel owns
// one KLVoiceRecorder, is its delegate, and tells its owner only through the five blocks.
// The state goes back to 0 only through the recorder's reports (and the tap bin and
// finishRecordVoice); between a release and the report, touches are off.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KLVoiceRecordStateView.h"
#include "KLVoiceRecorder.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

class KLVoiceRecorderView : public ui::View, public KLVoiceRecorderDelegate {
public:
    static constexpr double kTapDebounce = 1.0;
    static constexpr double kMinimumPressDuration = 0.1;
    static constexpr double kCancelDistance = 30;
    static constexpr double kGrowDistance = 50;
    static constexpr double kToastSeconds = 1.2;
    static constexpr double kPanelHeight = 240;

    explicit KLVoiceRecorderView(gfx::Rect frame = {});
    ~KLVoiceRecorderView() override;
    // Builds the panel (its recogniser targets and the recorder's delegate need the
    // panel's own shared pointer).
    static std::shared_ptr<KLVoiceRecorderView> init();
    static std::shared_ptr<KLVoiceRecorderView> initWithFrame(gfx::Rect frame);

    std::function<void()> preparebeginRecordBlock, beginRecordBlock, cancelRecordBlock, failRecordBlock;
    std::function<void(const std::string& path, int64_t seconds)> finishRecordBlock;

    void cancelRecordVoice();
    void finishRecordVoice();

    int64_t voiceRecordState() const { return voiceRecordState_; }
    bool isTapping() const { return isTapping_; }

    // Gesture actions (public for the window host's and tests' sake).
    void didTapRecordView();
    void didLongPressRecordView(ui::GestureRecognizer& gesture);
    void didTapRubishView();
    void viewStatusChangedWithLongPressMove(gfx::Point location);
    void viewStatusChangedWithNormalState();
    void viewStatusChangedWithRecordPrepareBegin();
    void viewStatusChangedWithRecordBegin();
    void viewStatusChangedWithEnd();

    // KLVoiceRecorderDelegate
    void voiceRecorderStopWithPermissionDenied() override;
    void voiceRecorderWillRecord() override;
    void voiceRecorderStartFailWithError(const media::Error& error) override;
    void voiceRecorderStartFailWithLastRunning() override;
    void voiceRecorderDidVoiceDurationChanged(double seconds) override;
    void voiceRecorderPeakPowerForChannel(double level) override;
    void voiceRecorderFailWithRecordVoiceShort() override;
    void voiceRecorderDidFinishRecordWithPathDuration(const std::string& path, int32_t duration) override;
    void voiceRecorderDidCancelRecord() override;

    void layoutSubviews() override;
    void willMoveToWindow(ui::Window* newWindow) override;

    const std::shared_ptr<KLVoiceRecorder>& voiceRecorder() const { return voiceRecorder_; }
    const std::shared_ptr<ui::ImageView>& recordView() const { return recordView_; }
    const std::shared_ptr<ui::ImageView>& deleteLineView() const { return deleteLineView_; }
    const std::shared_ptr<ui::ImageView>& rubishView() const { return rubishView_; }
    const std::shared_ptr<ui::ImageView>& rubishCenterView() const { return rubishCenterView_; }
    const std::shared_ptr<ui::ImageView>& tapRubishView() const { return tapRubishView_; }
    const std::shared_ptr<KLVoiceRecordStateView>& stateView() const { return stateView_; }
    const std::shared_ptr<ui::View>& hudShadowView() const { return hudShadowView_; }
    const std::shared_ptr<ui::Label>& hudTitleLabel() const { return hudTitleLabel_; }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressGes() const { return longPressGes_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGesture() const { return panGesture_; }
    // The centre of the long-press bin in panel coordinates.
    gfx::Point rubishCenter() const;
    // Names of the images shown (for tests and the gallery).
    const std::string& recordImageName() const { return recordImageName_; }
    const std::string& rubishImageName() const { return rubishImageName_; }

private:
    void build();
    void setRecordImage(const std::string& name);
    void setRubishLook(double side, bool over);
    void ensureTapRubishView();
    void ensureShade();
    void removeShade();
    void showToast(const std::string& text);
    void showPermissionAlert();
    void updateTappingState();
    std::shared_ptr<ui::View> applicationWindowView() const;

    // What the recognisers' actions hold: gone with the panel.
    std::shared_ptr<KLVoiceRecorderView*> handle_ = std::make_shared<KLVoiceRecorderView*>(this);
    int64_t voiceRecordState_ = 0;
    bool isTapping_ = false;
    uint64_t tapGeneration_ = 0;
    double rubishSide_ = 40;
    std::string recordImageName_, rubishImageName_;
    std::shared_ptr<KLVoiceRecorder> voiceRecorder_;
    std::shared_ptr<ui::ImageView> recordView_, deleteLineView_, rubishView_, rubishCenterView_;
    std::shared_ptr<ui::ImageView> tapRubishView_, tapRubishCenterView_;
    std::shared_ptr<KLVoiceRecordStateView> stateView_;
    std::shared_ptr<ui::View> hudShadowView_;
    std::shared_ptr<ui::Label> hudTitleLabel_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGes_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGes_;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture_;
};
