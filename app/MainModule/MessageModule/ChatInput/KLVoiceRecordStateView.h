#pragma once
// The one-line strip above the voice panel's record button. Statuses: 0 idle (the
// instruction), 1 preparing (a spinner and a waiting text), 2 recording (the input level
// image with the elapsed time over its middle), 3 release to cancel (a cover over the
// whole strip). Duration and level updates count only in statuses 2 and 3. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/View.h"

class KLVoiceRecordStateView : public ui::View {
public:
    KLVoiceRecordStateView();
    static std::shared_ptr<KLVoiceRecordStateView> init() { return std::make_shared<KLVoiceRecordStateView>(); }

    // Values other than 0 to 3 are stored and change nothing.
    void updateVoiceRecorderViewStatus(uint64_t status);
    uint64_t voiceRecorderViewStatus() const { return viewStatus_; }
    // Whole seconds as "m:ss" ("%d:%d%d").
    void updateVoiceRecorderViewDuration(int32_t seconds);
    // A level in (0, 1] picks "icon_chat_recorder_volume1".."6".
    void updateVoiceRecorderViewPeakPowerForChannel(double level);

    // The level number (1 to 6) a level shows.
    static int levelNumberForLevel(double level);
    static std::string durationText(int32_t seconds);

    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<ui::ImageView>& levelView() const { return levelView_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<ui::Label>& cancelLabel() const { return cancelLabel_; }
    // The name of the level image shown ("" before the level view exists).
    const std::string& levelImageName() const { return levelImageName_; }

private:
    void ensureRecordingViews();
    std::shared_ptr<ui::Label> makeLabel(double fontSize, const std::string& text);
    void removeCancelCover();

    uint64_t viewStatus_ = 0;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::ImageView> levelView_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> indicatorView_;
    std::shared_ptr<ui::Label> cancelLabel_;
    std::string levelImageName_;
    double stateLabelOffset_ = 0;
};
