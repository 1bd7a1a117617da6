#pragma once
// The only way the app reads and writes "ChatListTable", the conversation list: one row
// per conversation (`categoryType` 0, `groupId` = conversation id) and per notice category
// (`categoryType` 1, `groupId` = category). Stateless class operations over the per-user
// database; while signed out the BOOL operations give false, the selects nil, the totals 0,
// and the composite updates write nothing.
//
// The composite updates (own message, leaving the chat screen, received message or notice)
// read a row, change it and store it whole. They run from the main thread, the parser's
// queue and the draft store's global queue, so each runs inside one transaction on the
// per-user database: no concurrent statement can slip between its read and its store, and
// no unread increment or draft is lost.
//
// Conversation ids passed as 32-bit values are sign-extended before they are compared.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLChatListItem.h"
#include "KLMessageTypes.h"

class KLContactProtocol;
class KLContactItem;
class KLMessageItem;
class KLNoticeMessageItem;
namespace store {
class Database;
}

class KLChatListDBHelper {
public:
    using ContactPtr = std::shared_ptr<KLContactProtocol>;
    using MessagePtr = std::shared_ptr<KLMessageItem>;

    // ---- Storing and the composite updates
    // Insert-or-replace of every column; refused (false, nothing written) for the key (0, 0).
    static bool insertOrUpdateChatListItem(const std::shared_ptr<KLChatListItem>& item);
    // An own message: the contact's row shows it as the last message, unread count 0.
    static void insertOrUpdateChatListMessage(const ContactPtr& contact, const MessagePtr& message);
    // Leaving the chat screen: stores the remind state, the voice flag and the message (the
    // draft when there is one); a missing row is created only for a message with content.
    static void exitChatCtlWithInsertOrUpdateChatlistRemindStateAudioChatContactItemMessage(
        KLChatUserRemindState remindState, bool audioChat, const ContactPtr& contact, const MessagePtr& message);
    // A received message: type 1 adds one unread, 2 sets `totalNum`, others keep the count
    // (a new row starts at 1, `totalNum` or 0). A standing draft keeps the row's content. A
    // new row is named after the stored contact, else after the seller's customer service.
    static void receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(const MessagePtr& message,
                                                                                   int64_t unReadInsertType,
                                                                                   int32_t totalNum);
    // The same change made inside a transaction the caller already holds on the per-user
    // database `db`, so that the message and its row are committed together. False only
    // when a statement failed (the caller then rolls back); a message without a
    // conversation id changes nothing and succeeds.
    static bool receivedMessageWithUpdateChatlistInTransaction(store::Database& db, const KLMessageItem& message,
                                                               int64_t unReadInsertType, int32_t totalNum);
    // A received notice, on the notice row of its category (same unread rule).
    static void receivedNoticeWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(
        const std::shared_ptr<KLNoticeMessageItem>& notice, int64_t unReadInsertType, int32_t totalNum);

    // ---- Single-statement updates and deletes (no match is a success)
    // On the row whose last message has `guid`: status 0 also writes `msgid` and `lastMsgTime`.
    static bool updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatus status, int64_t msgid, int64_t msgTime,
                                                            const std::optional<std::string>& guid);
    // `nickname`, `contactId`, `avatarUrl` of the conversation row of the record's `groupId`.
    static bool updateChatListInfo(const std::shared_ptr<KLChatListItem>& item);
    // Clears `unReadCount` and `markUnRead` of one row.
    static bool updateChatlistUnReadCountZeroWithContactIdListCategory(int32_t contactId,
                                                                       KLChatListCategoryType category);
    // Clears `unReadCount` of every row; the marks stay.
    static bool updateAllChatlistUnReadCountZero();
    // Pinned / marked unread, on the rows with the record's `contactId` and `groupId`.
    static bool updateChatlistSortContact(bool sort, const std::shared_ptr<KLChatListItem>& item);
    static bool updateChatlistMarkUnReadContact(bool markUnRead, const std::shared_ptr<KLChatListItem>& item);
    static bool updateChatlistNicknameWithContactIdNickName(int32_t contactId, const std::optional<std::string>& nickName);
    // `isRead` on the conversation rows whose last message id is listed.
    static bool updateChatlistReadStatusWithChatIdMsgids(int32_t chatId, const std::vector<int64_t>& msgids);
    // Deletes the conversation row and the notice row whose `groupId` equals the given one.
    static bool deleteChatListWithContact(const std::shared_ptr<KLChatListItem>& item);
    static bool deleteChatListWithContact(const ContactPtr& contact);
    // Deletes only the row of the record's (`groupId`, `categoryType`): removing a
    // conversation leaves a notice category that happens to share its id.
    static bool deleteChatListItemWithGroupIdCategoryType(const std::shared_ptr<KLChatListItem>& item);

    // ---- Batches: one transaction each, all elements or none; an empty list succeeds.
    // Plain inserts (a stored key fails the batch).
    static bool insertChatListItems(const KLChatList& items);
    // By (`groupId`, `categoryType`): the unread count and last-message columns, and
    // `content` unless the record holds a draft.
    static bool updateChatListItems(const KLChatList& items);
    // By `contactId` and `groupId`.
    static bool deleteChatListItems(const KLChatList& items);
    // `unReadCount` by `categoryType` and `groupId`.
    static bool updateChatlistUnReadCountWithChatlist(const KLChatList& items);
    // `avatarUrl` and `nickname` of each contact's conversation row.
    static bool updateChatlistInfos(const std::vector<std::shared_ptr<KLContactItem>>& contacts);

    // ---- Selects
    static std::shared_ptr<KLChatListItem> selectChatListItemWithContactId(int64_t contactId);
    static std::shared_ptr<KLChatListItem> selectNoticeItemWithType(int32_t type);
    // Pinned first, then newest `lastMsgTime`, then highest `contactId`. Nil signed out.
    static std::optional<KLChatList> selectChatList();
    // Sum over all rows: a row with no unread count counts 1 when marked unread; a notice
    // row counts 1 however many notices it holds; a conversation row its count.
    static int32_t selectUnReadMessageCount();
    // The same without the rows whose `groupId` equals the id.
    static int32_t selectUnReadMessageCountWithContactId(int32_t contactId);
};
