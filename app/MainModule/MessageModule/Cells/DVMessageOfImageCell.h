#pragma once
// A still-picture message (type 3, not a GIF): the picture fills the bubble, found in the
// chat's display cache or loaded from its thumbnail address (a spinner while it loads,
// "点击加载" to try again when it cannot). While the user's own picture is queued or
// sending, a dark veil with the percentage covers the part not yet uploaded; the number
// climbs one step per 0.016 s tick towards the latest report and never goes back, except
// to 0. The tick timer stops once the number reaches its target and starts again with a
// new target.
#include <memory>
#include <string>

#include "DVBaseMessageCell.h"

class KLSafeTimer;

class DVMessageOfImageCell : public DVBaseMessageCell {
public:
    explicit DVMessageOfImageCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                  const std::string& reuseIdentifier = "DVMessageOfImageCell");
    ~DVMessageOfImageCell() override;

    void configChateMessageCellMsgIndexPathChatTypeIsEditing(const std::shared_ptr<KLMessageItem>& message,
                                                             const ui::IndexPath& msgIndexPath, int64_t chatType,
                                                             bool isEditing) override;
    void prepareForReuse() override;
    // Leaving the table drops the timer.
    void willMoveToSuperview(ui::View* newSuperview) override;
    void setProgressAnimated(double progress, bool animated) override;

    const std::shared_ptr<ui::ImageView>& messageOfImageCellImageView() const { return msgImageView_; }
    const std::shared_ptr<ui::ImageView>& msgImageView() const { return msgImageView_; }
    const std::shared_ptr<ui::Label>& progressLabel() const { return progressLabel_; }
    const std::shared_ptr<ui::View>& progressShadowView() const { return progressShadowView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& loadIndicatorView() const { return loadIndicatorView_; }
    const std::shared_ptr<ui::Label>& loadFailLabel() const { return loadFailLabel_; }
    int currentPercentCount() const { return currentPercentCount_; }
    int setToPercentCount() const { return setToPercentCount_; }
    const std::shared_ptr<KLSafeTimer>& shadowAnimationTimer() const { return shadowAnimationTimer_; }
    // The part of the picture the veil covers (1 = all of it).
    double shadowFraction() const { return shadowFraction_; }

    void didTapLoadFailLabel();
    void updateShadowViewHeightContraint();

protected:
    void layoutBubbleContent() override;
    virtual void loadImageViewContent();
    // The picture's display width by the message.
    virtual double displayWidth(const KLMessageItem& message) const;
    void configMessageStatus();
    const std::shared_ptr<ui::ActivityIndicatorView>& ensureLoadIndicator();
    void showLoadFailLabel();
    void clearOverlays();

    std::shared_ptr<ui::ImageView> msgImageView_;

private:
    void ensureProgressViews();
    void showPercent(int count);
    void dropTimer();

    std::shared_ptr<ui::Label> progressLabel_;
    std::shared_ptr<ui::View> progressShadowView_;
    std::shared_ptr<ui::ActivityIndicatorView> loadIndicatorView_;
    std::shared_ptr<ui::Label> loadFailLabel_;
    std::shared_ptr<ui::ImageView> loadFailMark_;  // child of loadFailLabel_
    int currentPercentCount_ = 0;
    int setToPercentCount_ = 0;
    double shadowFraction_ = 1.0;
    std::shared_ptr<KLSafeTimer> shadowAnimationTimer_;
};
