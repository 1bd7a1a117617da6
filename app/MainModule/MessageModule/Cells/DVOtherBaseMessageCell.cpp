/*
 * Makes the row clear and unhighlighted, and keeps the bound message, chat type, ownership and
 * editing flag for the time and notice subclasses; the skin flag is unused here.
 */
#include "DVOtherBaseMessageCell.h"

#include "KLMessageItem.h"

DVOtherBaseMessageCell::DVOtherBaseMessageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(gfx::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void DVOtherBaseMessageCell::configOtherMessageChatTypeIsEditingIsChatSkinEnable(
    const std::shared_ptr<KLMessageItem>& message, int64_t chatType, bool isEditing, bool) {
    chatType_ = chatType;
    message_ = message;
    // A null message counts as not the user's own.
    isMyMessage_ = message && message->isMyMsg();
    isEditing_ = isEditing;
}
