#pragma once
// One row of the conversation list: the row of a conversation with a customer, or of a
// notice category. Stored in "ChatListTable" of the per-user database, one row per
// (`groupId`, `categoryType`). Never built from server data.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Store.h"
#include "KLMessageTypes.h"

enum KLChatListCategoryType : uint64_t {
    KLChatListCategoryChat = 0,     // a conversation with a customer
    KLChatListCategoryNotice = 1,   // a notice category; `groupId` holds the category
};

enum KLChatUserRemindState : uint64_t {
    KLChatUserRemindStateNone = 0,
    KLChatUserRemindStateDraft = 1,   // `content` is the draft; received messages do not replace it
};

class KLChatListItem;
using KLChatList = std::vector<std::shared_ptr<KLChatListItem>>;

class KLChatListItem {
public:
    // A fresh record: a conversation row with no draft, unread count 0 and status 0.
    int64_t contactId() const { return contactId_; }
    void setContactId(int64_t v) { contactId_ = v; }
    int64_t groupId() const { return groupId_; }
    void setGroupId(int64_t v) { groupId_ = v; }
    KLChatListCategoryType categoryType() const { return categoryType_; }
    void setCategoryType(KLChatListCategoryType v) { categoryType_ = v; }
    const std::optional<std::string>& nickname() const { return nickname_; }
    void setNickname(std::optional<std::string> v) { nickname_ = std::move(v); }
    const std::optional<std::string>& community() const { return community_; }
    void setCommunity(std::optional<std::string> v) { community_ = std::move(v); }
    const std::optional<std::string>& avatarUrl() const { return avatarUrl_; }
    void setAvatarUrl(std::optional<std::string> v) { avatarUrl_ = std::move(v); }
    bool sort() const { return sort_; }
    void setSort(bool v) { sort_ = v; }
    int32_t unReadCount() const { return unReadCount_; }
    void setUnReadCount(int32_t v) { unReadCount_ = v; }
    bool markUnRead() const { return markUnRead_; }
    void setMarkUnRead(bool v) { markUnRead_ = v; }
    bool audioChat() const { return audioChat_; }
    void setAudioChat(bool v) { audioChat_ = v; }
    const std::optional<std::string>& content() const { return content_; }
    void setContent(std::optional<std::string> v) { content_ = std::move(v); }
    int64_t msgid() const { return msgid_; }
    void setMsgid(int64_t v) { msgid_ = v; }
    KLChatUserRemindState remindState() const { return remindState_; }
    void setRemindState(KLChatUserRemindState v) { remindState_ = v; }
    KLMessageStatus msgStatus() const { return msgStatus_; }
    void setMsgStatus(KLMessageStatus v) { msgStatus_ = v; }
    bool isMyMsg() const { return isMyMsg_; }
    void setIsMyMsg(bool v) { isMyMsg_ = v; }
    bool isRead() const { return isRead_; }
    void setIsRead(bool v) { isRead_ = v; }
    int64_t lastMsgTime() const { return lastMsgTime_; }
    void setLastMsgTime(int64_t v) { lastMsgTime_ = v; }
    const std::optional<std::string>& guid() const { return guid_; }
    void setGuid(std::optional<std::string> v) { guid_ = std::move(v); }

    // Set by the offline message sync on the rows it builds: the row is already stored.
    // In memory only; false until set.
    bool chatlistExisted() const { return chatlistExisted_; }
    void setChatlistExisted(bool v) { chatlistExisted_ = v; }

    // Table binding of "ChatListTable".
    static const store::Binding<KLChatListItem>& tableBinding();
    struct Columns {
        static const store::Column& contactId();
        static const store::Column& groupId();
        static const store::Column& categoryType();
        static const store::Column& nickname();
        static const store::Column& community();
        static const store::Column& avatarUrl();
        static const store::Column& sort();
        static const store::Column& unReadCount();
        static const store::Column& markUnRead();
        static const store::Column& audioChat();
        static const store::Column& content();
        static const store::Column& msgid();
        static const store::Column& remindState();
        static const store::Column& msgStatus();
        static const store::Column& isMyMsg();
        static const store::Column& isRead();
        static const store::Column& lastMsgTime();
        static const store::Column& guid();
        static const std::vector<store::Column>& all();
        static const store::Column& any();
        static const store::Column* named(std::string_view name);
    };

private:
    int64_t contactId_ = 0;
    int64_t groupId_ = 0;
    KLChatListCategoryType categoryType_ = static_cast<KLChatListCategoryType>(0);
    std::optional<std::string> nickname_;
    std::optional<std::string> community_;
    std::optional<std::string> avatarUrl_;
    bool sort_ = false;
    int32_t unReadCount_ = 0;
    bool markUnRead_ = false;
    bool audioChat_ = false;
    std::optional<std::string> content_;
    int64_t msgid_ = 0;
    KLChatUserRemindState remindState_ = static_cast<KLChatUserRemindState>(0);
    KLMessageStatus msgStatus_ = static_cast<KLMessageStatus>(0);
    bool isMyMsg_ = false;
    bool isRead_ = false;
    int64_t lastMsgTime_ = 0;
    std::optional<std::string> guid_;
    bool chatlistExisted_ = false;
};
