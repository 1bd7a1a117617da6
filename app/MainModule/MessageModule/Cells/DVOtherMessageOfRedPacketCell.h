/*
 * Declares the notice row cell: one pill view holding an icon and a title, rebound for each
 * message by the config override and placed in layoutSubviews; the three getters hand out those
 * views.
 */
#pragma once
// The notice row of the chat: a centred pill with one line of notice, such as the recall
// notice "你撤回了一条消息" / "对方撤回了一条消息".
#include <memory>
#include <string>

#include "DVOtherBaseMessageCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class DVOtherMessageOfRedPacketCell : public DVOtherBaseMessageCell {
public:
    explicit DVOtherMessageOfRedPacketCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                           const std::string& reuseIdentifier = "DVOtherMessageOfRedPacketCell");

    void configOtherMessageChatTypeIsEditingIsChatSkinEnable(const std::shared_ptr<KLMessageItem>& message,
                                                             int64_t chatType, bool isEditing,
                                                             bool isChatSkinEnable) override;

    const std::shared_ptr<ui::ImageView>& messageContentView() const { return messageContentView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& redPacketIconView() const { return redPacketIconView_; }

    void layoutSubviews() override;

private:
    // The pill; the icon and title are its subviews, so their frames are measured from the pill.
    std::shared_ptr<ui::ImageView> messageContentView_;
    std::shared_ptr<ui::Label> titleLabel_;
    // Hidden for recall notices, which makes layout give its room to the words.
    std::shared_ptr<ui::ImageView> redPacketIconView_;
};
