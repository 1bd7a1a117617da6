#pragma once
// A voice message (type 5): a bubble whose width grows with the length (65 below 2 s, up
// to S − 112 from 60 s), the speaker icon that animates while the message plays, and the
// length as text; a red dot beside a received voice until it is played; a pulsing bubble
// while the voice is recorded or downloaded; the "转文字" button; and below the bubble the
// voice-to-text panel (converting, text, no text, failed with retry). The cell only shows
// what the bound message carries and reports the user's taps to the gesture delegate.
#include <memory>
#include <string>
#include <vector>

#include "DVBaseMessageCell.h"
#include "MLEmojiLabel.h"

class DVMessageOfVoiceCell : public DVBaseMessageCell, public MLEmojiLabelDelegate {
public:
    explicit DVMessageOfVoiceCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                  const std::string& reuseIdentifier = "DVMessageOfVoiceCell");
    ~DVMessageOfVoiceCell() override;

    void configChateMessageCellMsgIndexPathChatTypeIsEditing(const std::shared_ptr<KLMessageItem>& message,
                                                             const ui::IndexPath& msgIndexPath, int64_t chatType,
                                                             bool isEditing) override;
    void prepareForReuse() override;

    void startPlayAudio();
    void stopPlayAudio();
    void showTranslateStatusView();
    void hideTranslateStatusView();
    void hideRedPointView();
    void clickTranslateBtn();
    void retryTranslateMessage();
    void doubleClickTranslateLabel();
    bool mlEmojiLabelDidSelectLinkWithType(MLEmojiLabel& label, const std::string& link, MLEmojiLinkKind kind) override;

    // The bubble width of a length in seconds on a screen S wide, and the number shown.
    static double bubbleWidthForDuration(double seconds, double screenWidth);
    static int shownSeconds(double seconds);
    // The level the running pulse heads for: one value for every voice cell.
    static double pulseLevel();

    const std::shared_ptr<ui::ImageView>& playAudioView() const { return playAudioView_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::View>& redPointView() const { return redPointView_; }
    const std::shared_ptr<ui::Button>& translateBtn() const { return translateBtn_; }
    const std::shared_ptr<ui::View>& translateContainerView() const { return translateContainerView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& translateIndicatorView() const { return translateIndicatorView_; }
    const std::shared_ptr<MLEmojiLabel>& translateLabel() const { return translateLabel_; }
    // The status text of the panel ("转换失败", "点击重试", "转换成功"), when it has one.
    const std::shared_ptr<ui::Label>& translateStatusLabel() const { return translateStatusLabel_; }
    bool isAnimationStart() const { return isAnimationStart_; }
    double bubbleWidth() const { return bubbleWidth_; }

protected:
    void layoutBubbleContent() override;

private:
    void startPulse();
    void pulseStep();
    void stopPulse();
    void removeTranslateViews();
    void buildPanel(int64_t state);
    std::shared_ptr<MLEmojiLabel> makeTranslateLabel();

    std::shared_ptr<ui::ImageView> playAudioView_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::View> redPointView_;
    std::shared_ptr<ui::Button> translateBtn_;
    std::shared_ptr<ui::View> translateContainerView_;
    std::shared_ptr<ui::ActivityIndicatorView> translateIndicatorView_;
    std::shared_ptr<MLEmojiLabel> translateLabel_;
    std::shared_ptr<ui::ImageView> translateStatusImage_;
    std::shared_ptr<ui::Label> translateStatusLabel_;
    std::vector<gfx::ImagePtr> leftAnimationImages_;
    std::vector<gfx::ImagePtr> rightAnimationImages_;
    bool isAnimationStart_ = false;
    double bubbleWidth_ = 65;
    int64_t panelState_ = 0;
};
