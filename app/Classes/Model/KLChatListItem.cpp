/*
 * Defines the table binding of the conversation-list record and the column accessors the store
 * uses to query it. tableBinding builds one Binding on its first call. The binding lists each
 * stored column with its getter and setter, and makes (groupId, categoryType) the composite
 * primary key. The column definitions follow, one per bound name, and the lookups macro supplies
 * the all, any and named helpers declared in Columns.
 */
#include "KLChatListItem.h"

const store::Binding<KLChatListItem>& KLChatListItem::tableBinding() {
    using C = KLChatListItem;
    static const store::Binding<C>* binding = [] {
        // Allocated with new and never freed, so the binding stays valid for the rest of the
        // program.
        auto* b = new store::Binding<C>();
        // The bool properties sort, markUnRead, audioChat, isMyMsg and isRead use int32 columns.
        // The enums categoryType, remindState and msgStatus use int64 columns. chatlistExisted is
        // not bound, so it never reaches the table.
        b->int64("contactId", &C::contactId, &C::setContactId)
            .int64("groupId", &C::groupId, &C::setGroupId)
            .int64("categoryType", &C::categoryType, &C::setCategoryType)
            .text("nickname", &C::nickname, &C::setNickname)
            .text("community", &C::community, &C::setCommunity)
            .text("avatarUrl", &C::avatarUrl, &C::setAvatarUrl)
            .int32("sort", &C::sort, &C::setSort)
            .int32("unReadCount", &C::unReadCount, &C::setUnReadCount)
            .int32("markUnRead", &C::markUnRead, &C::setMarkUnRead)
            .int32("audioChat", &C::audioChat, &C::setAudioChat)
            .text("content", &C::content, &C::setContent)
            .int64("msgid", &C::msgid, &C::setMsgid)
            .int64("remindState", &C::remindState, &C::setRemindState)
            .int64("msgStatus", &C::msgStatus, &C::setMsgStatus)
            .int32("isMyMsg", &C::isMyMsg, &C::setIsMyMsg)
            .int32("isRead", &C::isRead, &C::setIsRead)
            .int64("lastMsgTime", &C::lastMsgTime, &C::setLastMsgTime)
            .text("guid", &C::guid, &C::setGuid)
            .multiPrimaryKey({"groupId", "categoryType"});
        return b;
    }();
    return *binding;
}

// One column accessor for each bound column, in the binding's order; chatlistExisted has none
// because it is not bound.
STORE_DEFINE_COLUMN(KLChatListItem, contactId)
STORE_DEFINE_COLUMN(KLChatListItem, groupId)
STORE_DEFINE_COLUMN(KLChatListItem, categoryType)
STORE_DEFINE_COLUMN(KLChatListItem, nickname)
STORE_DEFINE_COLUMN(KLChatListItem, community)
STORE_DEFINE_COLUMN(KLChatListItem, avatarUrl)
STORE_DEFINE_COLUMN(KLChatListItem, sort)
STORE_DEFINE_COLUMN(KLChatListItem, unReadCount)
STORE_DEFINE_COLUMN(KLChatListItem, markUnRead)
STORE_DEFINE_COLUMN(KLChatListItem, audioChat)
STORE_DEFINE_COLUMN(KLChatListItem, content)
STORE_DEFINE_COLUMN(KLChatListItem, msgid)
STORE_DEFINE_COLUMN(KLChatListItem, remindState)
STORE_DEFINE_COLUMN(KLChatListItem, msgStatus)
STORE_DEFINE_COLUMN(KLChatListItem, isMyMsg)
STORE_DEFINE_COLUMN(KLChatListItem, isRead)
STORE_DEFINE_COLUMN(KLChatListItem, lastMsgTime)
STORE_DEFINE_COLUMN(KLChatListItem, guid)
STORE_DEFINE_COLUMN_LOOKUPS(KLChatListItem)
