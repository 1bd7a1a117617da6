/*
 * Builds and switches the strip's subviews as the voice panel reports statuses. The state label
 * exists from construction. The level image, duration label and spinner are created together on
 * first need. The cancel cover is created on entering status 3 and destroyed on leaving it.
 * updateVoiceRecorderViewStatus stores the status that gates the duration and level updates, sets
 * what is visible and the label offset, then asks for layout. layoutSubviews places everything
 * around the strip's centre from that offset and the label's text width.
 */
#include "KLVoiceRecordStateView.h"

#include <algorithm>
#include <cmath>

#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "graphics/Font.h"

namespace {
const gfx::Color kGray{0.5, 0.5, 0.5, 1};
constexpr double kLabelWidth = 200, kLabelHeight = 20;
// Spinner side, how far its centre sits left of the middle, and the gap between its right edge and
// the waiting text.
constexpr double kSpinner = 15, kSpinnerOffset = 30, kSpinnerGap = 6;
}  // namespace

KLVoiceRecordStateView::KLVoiceRecordStateView() {
    stateLabel_ = makeLabel(16, KLLocalizedString("长按说话/点击录音"));
    addSubview(stateLabel_);
}

std::shared_ptr<ui::Label> KLVoiceRecordStateView::makeLabel(double fontSize, const std::string& text) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(gfx::Color::clear());
    label->setTextColor(kGray);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setFont(gfx::Font::systemFont(fontSize));
    label->setText(text);
    return label;
}

// Each band is open below and closed above, so 0.2 gives 2 and 0.21 gives 3. Zero, negatives, NaN
// and anything above 1.0 all fall through to 1. The fifth band is wider than the rest, so 0.5 and
// 0.8 both give 5.
int KLVoiceRecordStateView::levelNumberForLevel(double level) {
    if (level > 0.1 && level <= 0.2) return 2;
    if (level > 0.2 && level <= 0.3) return 3;
    if (level > 0.3 && level <= 0.4) return 4;
    if (level > 0.4 && level <= 0.8) return 5;
    if (level > 0.8 && level <= 1.0) return 6;
    return 1;
}

// The seconds within the minute are split into tens and units so they always take two digits: 75
// gives 1:15 and 7 gives 0:07. Minutes are not wrapped, so 3600 gives 60:00.
std::string KLVoiceRecordStateView::durationText(int32_t seconds) {
    int32_t withinMinute = seconds % 60;
    return std::to_string(seconds / 60) + ":" + std::to_string(withinMinute / 10) + std::to_string(withinMinute % 10);
}

// Each view is created once and kept. The level name is set with the level view, so it matches the
// image first shown. setNeedsLayout gives the new views frames on the next layout pass.
void KLVoiceRecordStateView::ensureRecordingViews() {
    if (!levelView_) {
        levelImageName_ = "icon_chat_recorder_volume1";
        levelView_ = std::make_shared<ui::ImageView>(gfx::Image::named(levelImageName_));
        levelView_->setHidden(true);
        addSubview(levelView_);
    }
    if (!durationLabel_) {
        durationLabel_ = makeLabel(14, "0:00");
        durationLabel_->setHidden(true);
        addSubview(durationLabel_);
    }
    if (!indicatorView_) {
        indicatorView_ = std::make_shared<ui::ActivityIndicatorView>();
        indicatorView_->setColor(kGray);
        addSubview(indicatorView_);
    }
    setNeedsLayout();
}

// Dropping the label means the next status 3 builds a fresh cover. The early return makes repeat
// calls do nothing.
void KLVoiceRecordStateView::removeCancelCover() {
    if (!cancelLabel_) return;
    cancelLabel_->removeFromSuperview();
    cancelLabel_.reset();
}

// The status is stored before the switch. An unknown value therefore still makes the duration and
// level updates refuse, although the default case returns without layout.
void KLVoiceRecordStateView::updateVoiceRecorderViewStatus(uint64_t status) {
    viewStatus_ = status;
    switch (status) {
    case 0:
        ensureRecordingViews();
        stateLabelOffset_ = 0;
        stateLabel_->setHidden(false);
        stateLabel_->setText(KLLocalizedString("长按说话/点击录音"));
        levelView_->setHidden(true);
        durationLabel_->setHidden(true);
        indicatorView_->stopAnimating();
        removeCancelCover();
        break;
    case 1:
        ensureRecordingViews();
        // Shifts the waiting text 15 right of centre to leave room for the spinner centred 30 left
        // of it.
        stateLabelOffset_ = 15;
        stateLabel_->setHidden(false);
        stateLabel_->setText(KLLocalizedString("准备中..."));
        indicatorView_->startAnimating();
        removeCancelCover();
        break;
    case 2:
        if (cancelLabel_) {
            // Back from the bin: the recording look underneath is still right.
            removeCancelCover();
            break;
        }
        // Entering recording resets the time to 0:00. The level image keeps whatever name it last
        // had.
        ensureRecordingViews();
        indicatorView_->stopAnimating();
        stateLabel_->setHidden(true);
        levelView_->setHidden(false);
        durationLabel_->setHidden(false);
        durationLabel_->setText("0:00");
        break;
    case 3:
        // Added last, so the cover sits above the other subviews, and its chat-coloured background
        // hides them. A repeated status 3 keeps the existing cover.
        if (!cancelLabel_) {
            cancelLabel_ = makeLabel(16, KLLocalizedString("松开取消发送"));
            cancelLabel_->setBackgroundColor(UIColor::chatBackgroundColor());
            addSubview(cancelLabel_);
        }
        break;
    default:
        return;
    }
    setNeedsLayout();
}

void KLVoiceRecordStateView::updateVoiceRecorderViewDuration(int32_t seconds) {
    // Status 3 still updates the time under the cover, so it is current when the cover goes.
    if (viewStatus_ != 2 && viewStatus_ != 3) return;
    ensureRecordingViews();
    durationLabel_->setText(durationText(seconds));
}

void KLVoiceRecordStateView::updateVoiceRecorderViewPeakPowerForChannel(double level) {
    if (viewStatus_ != 2 && viewStatus_ != 3) return;
    ensureRecordingViews();
    std::string name = "icon_chat_recorder_volume" + std::to_string(levelNumberForLevel(level));
    // The image is reloaded only when the band changes: 0.35 after 0.32 stays on band 4 and is
    // skipped.
    if (name == levelImageName_) return;
    levelImageName_ = name;
    levelView_->setImage(gfx::Image::named(name));
}

void KLVoiceRecordStateView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    const double cx = b.width() / 2, cy = b.height() / 2;
    // With offset 15 the label centre is cx+15 and the spinner's right edge plus gap is cx-16.5.
    // Any text wider than 63 therefore takes the branch below, whatever the strip's width.
    double labelCenterX = cx + stateLabelOffset_, spinnerCenterX = cx - kSpinnerOffset;
    const double textWidth = stateLabel_->intrinsicContentSize().width;
    // The waiting text starts right of the spinner. One too long to start there in its
    // place (English, Thai) moves with the spinner so that the two stand centred together.
    if (stateLabelOffset_ != 0 && labelCenterX - textWidth / 2 < spinnerCenterX + kSpinner / 2 + kSpinnerGap) {
        // Worked on a 300-wide strip with text 100 wide: left = 150 - 121/2 = 89.5, spinner centre
        // 97, label centre 160.5. The text then starts 6 after the spinner's right edge at 104.5.
        const double left = cx - (kSpinner + kSpinnerGap + textWidth) / 2;
        spinnerCenterX = left + kSpinner / 2;
        labelCenterX = left + kSpinner + kSpinnerGap + textWidth / 2;
    }
    // At least 200 wide with the text centred inside. Longer text widens the frame rather than
    // being cut.
    const double labelWidth = std::max(kLabelWidth, std::ceil(textWidth));
    stateLabel_->setFrame({labelCenterX - labelWidth / 2, cy - kLabelHeight / 2, labelWidth, kLabelHeight});
    const double labelCenterY = cy;
    // The level image (131x14) and the duration label (50x13) share the strip's centre, so the
    // time sits over the middle of the image.
    if (levelView_) levelView_->setFrame({cx - 131.0 / 2, labelCenterY - 7, 131, 14});
    if (durationLabel_) durationLabel_->setFrame({cx - 25, labelCenterY - 6.5, 50, 13});
    if (indicatorView_)
        indicatorView_->setFrame({spinnerCenterX - kSpinner / 2, labelCenterY - kSpinner / 2, kSpinner, kSpinner});
    // The cover fills the whole strip.
    if (cancelLabel_) cancelLabel_->setFrame({0, 0, b.width(), b.height()});
}
