#pragma once
// The time row of the chat: a small centred pill with the time of the messages below it,
// "今天 HH:mm" for today and "MM-dd HH:mm" for any other day (no year).
#include <memory>
#include <string>

#include "DVOtherBaseMessageCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class DVOtherMessageOfTimeCell : public DVOtherBaseMessageCell {
public:
    explicit DVOtherMessageOfTimeCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                      const std::string& reuseIdentifier = "DVOtherMessageOfTimeCell");

    void configOtherMessageChatTypeIsEditingIsChatSkinEnable(const std::shared_ptr<KLMessageItem>& message,
                                                             int64_t chatType, bool isEditing,
                                                             bool isChatSkinEnable) override;

    const std::shared_ptr<ui::ImageView>& timeBackgroundView() const { return timeBackgroundView_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }

    // The row's text for a time, against "now" from the clock.
    static std::string timeTextForDate(double unixSeconds);

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> timeBackgroundView_;
    std::shared_ptr<ui::Label> timeLabel_;
};
