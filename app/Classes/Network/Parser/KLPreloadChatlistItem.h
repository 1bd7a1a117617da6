#pragma once
// What one offline sync finds for one conversation or notice category: the latest synced
// message or notice and how many of the synced ones are new and unseen.
#include <cstdint>
#include <memory>

#include "KLChatListItem.h"

class KLMessageItem;
class KLNoticeMessageItem;

class KLPreloadChatlistItem {
public:
    // 0 a conversation, 1 a notice category.
    KLChatListCategoryType categoryType() const { return categoryType_; }
    void setCategoryType(KLChatListCategoryType v) { categoryType_ = v; }
    // The conversation id, or the notice category.
    int64_t groupId() const { return groupId_; }
    void setGroupId(int64_t v) { groupId_ = v; }
    int32_t insertUnReadCount() const { return insertUnReadCount_; }
    void setInsertUnReadCount(int32_t v) { insertUnReadCount_ = v; }
    const std::shared_ptr<KLMessageItem>& lastChatMessage() const { return lastChatMessage_; }
    void setLastChatMessage(std::shared_ptr<KLMessageItem> v) { lastChatMessage_ = std::move(v); }
    const std::shared_ptr<KLNoticeMessageItem>& lastNoticeMessage() const { return lastNoticeMessage_; }
    void setLastNoticeMessage(std::shared_ptr<KLNoticeMessageItem> v) { lastNoticeMessage_ = std::move(v); }

private:
    KLChatListCategoryType categoryType_ = KLChatListCategoryChat;
    int64_t groupId_ = 0;
    int32_t insertUnReadCount_ = 0;
    std::shared_ptr<KLMessageItem> lastChatMessage_;
    std::shared_ptr<KLNoticeMessageItem> lastNoticeMessage_;
};
