#pragma once
// The base of the chat rows that carry no bubble (the time row and the notice row): it
// stores what the row is bound to; the subclasses draw a centred pill.
#include <cstdint>
#include <memory>

#include "ui/TableViewCell.h"

class KLMessageItem;

class DVOtherBaseMessageCell : public ui::TableViewCell {
public:
    explicit DVOtherBaseMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    // Stores the chat type, the message, whether it is the user's own and the editing
    // flag; the skin flag only colours the subclasses' pills.
    virtual void configOtherMessageChatTypeIsEditingIsChatSkinEnable(const std::shared_ptr<KLMessageItem>& message,
                                                                     int64_t chatType, bool isEditing,
                                                                     bool isChatSkinEnable);

    bool isMyMessage() const { return isMyMessage_; }
    bool isEditing() const { return isEditing_; }
    const std::shared_ptr<KLMessageItem>& message() const { return message_; }
    int64_t chatType() const { return chatType_; }

private:
    bool isMyMessage_ = false;
    bool isEditing_ = false;
    std::shared_ptr<KLMessageItem> message_;
    int64_t chatType_ = 0;
};
