#include "KLChatListDBHelper.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>

#include "KLLocalizedString.h"
#include "KLMessageUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLContactItem.h"
#include "KLContactProtocol.h"
#include "KLDatabaseManager.h"
#include "KLMessageItem.h"
#include "KLNoticeMessageItem.h"

namespace {

using C = KLChatListItem::Columns;
using Table = store::Table<KLChatListItem>;
using Row = std::shared_ptr<KLChatListItem>;

std::shared_ptr<Table> chatListTable() { return KLDatabaseManager::userTableOfChatList(); }

store::Expr rowKey(int64_t groupId, KLChatListCategoryType category) {
    return C::groupId() == groupId && C::categoryType() == category;
}

Row selectRow(Table& table, int64_t groupId, KLChatListCategoryType category) {
    return table.selectFirst(store::Query(rowKey(groupId, category)));
}

// The key (0, 0) is never a row: a message, contact or seller info without an id.
bool storeRow(Table& table, const KLChatListItem& row) {
    if (row.groupId() == 0 && row.categoryType() == KLChatListCategoryChat) return false;
    return table.insertOrReplace(row);
}

// Runs a read-change-store of rows as one transaction on the per-user database, with the
// table taken from that same database. The database's lock is held throughout, so no
// other statement lands between the read and the store. Nothing happens signed out.
// The body must not go through the database manager: the manager holds its own lock while
// it opens a database, so taking that lock under the database's would invert the order.
void readChangeStore(const std::function<bool(store::Database&, Table&)>& body) {
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    if (!db) return;
    db->withTransaction([&] {
        auto table = db->table<KLChatListItem>(KLDatabaseManager::kChatListTable);
        return table && body(*db, *table);
    });
}

// The stored partner `contactId` of conversation `groupId`, read on the transaction's own
// database (the same lookup as the contact list's).
std::shared_ptr<KLContactItem> storedContact(store::Database& db, int64_t groupId, int64_t contactId) {
    auto contacts = db.table<KLContactItem>(KLDatabaseManager::kContactListTable);
    if (!contacts) return nullptr;
    return contacts->selectFirst(
        store::Query(KLContactItem::Columns::groupId() == groupId && KLContactItem::Columns::contactId() == contactId));
}

// One transaction over a list: each element's statement in order; the first failure (or a
// nil element) rolls back everything and gives false.
template <class E>
bool batch(const std::vector<std::shared_ptr<E>>& items, const std::function<bool(Table&, const E&)>& perItem) {
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    if (!db) return false;
    return db->withTransaction([&] {
        auto table = db->table<KLChatListItem>(KLDatabaseManager::kChatListTable);
        if (!table) return false;
        for (const auto& item : items) {
            if (!item || !perItem(*table, *item)) return false;
        }
        return true;
    });
}

std::optional<std::string> summaryOf(const KLMessageItem& m) { return KLMessageUtility::displayMessageTextContent(m); }

void setContact(KLChatListItem& row, const KLContactProtocol* contact) {
    row.setContactId(contact ? contact->contactId() : 0);
    row.setGroupId(contact ? contact->groupId() : 0);
    row.setNickname(contact ? contact->nickname() : std::nullopt);
    row.setAvatarUrl(contact ? contact->avatarUrl() : std::nullopt);
}

// The last-message columns every composite update writes.
void setLastMessage(KLChatListItem& row, const KLMessageItem& m) {
    row.setLastMsgTime(m.msgTime());
    row.setMsgStatus(m.status());
    row.setGuid(m.guid());
    row.setMsgid(m.msgid());
    row.setIsMyMsg(m.isMyMsg());
}

int32_t unreadAfter(int64_t insertType, int32_t current, int32_t total) {
    if (insertType == 2) return total;
    if (insertType == 1) return current == std::numeric_limits<int32_t>::max() ? current : current + 1;
    return current;
}

// The leading integer of a text, as the seller info's numeric texts are read; 0 when none.
int64_t leadingInt64(const std::optional<std::string>& text) {
    if (!text) return 0;
    const std::string& s = *text;
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t value = 0;
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        const uint64_t digit = uint64_t(s[i] - '0');
        if (value > (limit - digit) / 10) {
            value = limit;  // saturates like the platform's reader
            break;
        }
        value = value * 10 + digit;
    }
    if (negative) return value == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}

// Sum of the unread rule over the rows, skipping those whose `groupId` is `skip`.
int32_t unreadTotal(const std::optional<int64_t>& skip) {
    auto rows = KLChatListDBHelper::selectChatList();
    if (!rows) return 0;
    int64_t sum = 0;
    for (const auto& row : *rows) {
        if (skip && row->groupId() == *skip) continue;
        if (row->unReadCount() == 0) {
            if (row->markUnRead()) sum += 1;
        } else if (row->categoryType() == KLChatListCategoryNotice) {
            sum += 1;
        } else {
            sum += row->unReadCount();
        }
    }
    sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(sum);
}

}  // namespace

// ---- Storing and the composite updates

bool KLChatListDBHelper::insertOrUpdateChatListItem(const std::shared_ptr<KLChatListItem>& item) {
    auto table = chatListTable();
    return item && table && storeRow(*table, *item);
}

void KLChatListDBHelper::insertOrUpdateChatListMessage(const ContactPtr& contact, const MessagePtr& message) {
    if (!message) return;
    readChangeStore([&](store::Database&, Table& table) {
        auto row = selectRow(table, contact ? contact->groupId() : 0, KLChatListCategoryChat);
        if (!row) row = std::make_shared<KLChatListItem>();
        setContact(*row, contact.get());
        setLastMessage(*row, *message);
        row->setContent(summaryOf(*message));
        row->setUnReadCount(0);
        return storeRow(table, *row);
    });
}

void KLChatListDBHelper::exitChatCtlWithInsertOrUpdateChatlistRemindStateAudioChatContactItemMessage(
    KLChatUserRemindState remindState, bool audioChat, const ContactPtr& contact, const MessagePtr& message) {
    if (!message) return;
    readChangeStore([&](store::Database&, Table& table) {
        auto row = selectRow(table, contact ? contact->groupId() : 0, KLChatListCategoryChat);
        if (!row) {
            // Leaving a conversation without a row creates one only for something to show.
            const auto& content = message->content();
            if (!content || content->empty()) return true;
            row = std::make_shared<KLChatListItem>();
            row->setUnReadCount(0);
        }
        setContact(*row, contact.get());
        row->setRemindState(remindState);
        row->setAudioChat(audioChat);
        setLastMessage(*row, *message);
        row->setContent(summaryOf(*message));
        row->setIsRead(message->isRead());
        return storeRow(table, *row);
    });
}

void KLChatListDBHelper::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(const MessagePtr& message,
                                                                                          int64_t unReadInsertType,
                                                                                          int32_t totalNum) {
    if (!message) return;
    readChangeStore([&](store::Database& db, Table&) {
        return receivedMessageWithUpdateChatlistInTransaction(db, *message, unReadInsertType, totalNum);
    });
}

bool KLChatListDBHelper::receivedMessageWithUpdateChatlistInTransaction(store::Database& db, const KLMessageItem& message,
                                                                        int64_t unReadInsertType, int32_t totalNum) {
    // A message without a conversation id has no row to show it on (the key (0, 0) is
    // never stored): nothing to do, which is no failure.
    if (message.chatId() == 0) return true;
    auto table = db.table<KLChatListItem>(KLDatabaseManager::kChatListTable);
    if (!table) return false;
    // A failed read is not taken for a missing row: storing a fresh row over the stored
    // one would lose its unread count and its draft.
    auto found = table->select(store::Query(rowKey(message.chatId(), KLChatListCategoryChat)).limit(1));
    if (!found) return false;
    Row row = found->empty() ? nullptr : std::move(found->front());
    if (row) {
        row->setUnReadCount(unreadAfter(unReadInsertType, row->unReadCount(), totalNum));
        // A standing draft keeps its place on the row.
        if (row->remindState() != KLChatUserRemindStateDraft) row->setContent(summaryOf(message));
        setLastMessage(*row, message);
        return table->insertOrReplace(*row);
    }
    row = std::make_shared<KLChatListItem>();
    auto contact = storedContact(db, message.chatId(), message.fromId());
    if (contact) {
        setContact(*row, contact.get());
    } else {
        row->setGroupId(message.chatId());
        auto account = KLAccountManager::currentAccount();
        auto seller = account ? account->sellerInfo() : nullptr;
        if (seller) {
            row->setContactId(leadingInt64(seller->serviceUid()));
            row->setNickname(seller->serviceName());
            row->setAvatarUrl(seller->serviceLogo());
        }
    }
    row->setUnReadCount(unreadAfter(unReadInsertType, 0, totalNum));
    row->setContent(summaryOf(message));
    setLastMessage(*row, message);
    return table->insertOrReplace(*row);
}

void KLChatListDBHelper::receivedNoticeWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(
    const std::shared_ptr<KLNoticeMessageItem>& notice, int64_t unReadInsertType, int32_t totalNum) {
    if (!notice) return;
    readChangeStore([&](store::Database&, Table& table) {
        const auto& noticeName = notice->noticeName();
        std::optional<std::string> name = (noticeName && !noticeName->empty())
                                              ? noticeName
                                              : std::optional<std::string>(
                                                    KLLocalizedString("消息通知"));
        // Whole seconds toward zero; a time outside the 64-bit range cannot be shown anyway.
        const double t = notice->time();
        const int64_t seconds = (t >= -9.2e18 && t <= 9.2e18) ? static_cast<int64_t>(t) : 0;
        auto row = selectRow(table, notice->msgType(), KLChatListCategoryNotice);
        if (row) {
            row->setUnReadCount(unreadAfter(unReadInsertType, row->unReadCount(), totalNum));
        } else {
            row = std::make_shared<KLChatListItem>();
            row->setCategoryType(KLChatListCategoryNotice);
            row->setGroupId(notice->msgType());
            row->setUnReadCount(unreadAfter(unReadInsertType, 0, totalNum));
        }
        row->setNickname(name);
        row->setAvatarUrl(notice->noticeAvatar());
        row->setLastMsgTime(seconds);
        row->setContent(notice->title());
        return storeRow(table, *row);
    });
}

// ---- Single-statement updates and deletes

bool KLChatListDBHelper::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatus status, int64_t msgid,
                                                                     int64_t msgTime,
                                                                     const std::optional<std::string>& guid) {
    auto table = chatListTable();
    if (!table) return false;
    KLChatListItem carrier;
    carrier.setMsgStatus(status);
    if (status != KLMessageStatusSent) return table->update({C::msgStatus()}, carrier, C::guid() == guid);
    carrier.setMsgid(msgid);
    carrier.setLastMsgTime(msgTime);
    return table->update({C::msgStatus(), C::msgid(), C::lastMsgTime()}, carrier, C::guid() == guid);
}

bool KLChatListDBHelper::updateChatListInfo(const std::shared_ptr<KLChatListItem>& item) {
    auto table = chatListTable();
    return item && table &&
           table->update({C::nickname(), C::contactId(), C::avatarUrl()}, *item,
                         rowKey(item->groupId(), KLChatListCategoryChat));
}

bool KLChatListDBHelper::updateChatlistUnReadCountZeroWithContactIdListCategory(int32_t contactId,
                                                                                KLChatListCategoryType category) {
    auto table = chatListTable();
    if (!table) return false;
    KLChatListItem carrier;
    carrier.setUnReadCount(0);
    carrier.setMarkUnRead(false);
    return table->update({C::unReadCount(), C::markUnRead()}, carrier, rowKey(int64_t{contactId}, category));
}

bool KLChatListDBHelper::updateAllChatlistUnReadCountZero() {
    auto table = chatListTable();
    if (!table) return false;
    KLChatListItem carrier;
    carrier.setUnReadCount(0);
    return table->update({C::unReadCount()}, carrier);
}

bool KLChatListDBHelper::updateChatlistSortContact(bool sort, const std::shared_ptr<KLChatListItem>& item) {
    auto table = chatListTable();
    if (!item || !table) return false;
    KLChatListItem carrier;
    carrier.setSort(sort);
    return table->update({C::sort()}, carrier, C::contactId() == item->contactId() && C::groupId() == item->groupId());
}

bool KLChatListDBHelper::updateChatlistMarkUnReadContact(bool markUnRead, const std::shared_ptr<KLChatListItem>& item) {
    auto table = chatListTable();
    if (!item || !table) return false;
    KLChatListItem carrier;
    carrier.setMarkUnRead(markUnRead);
    return table->update({C::markUnRead()}, carrier,
                         C::contactId() == item->contactId() && C::groupId() == item->groupId());
}

bool KLChatListDBHelper::updateChatlistNicknameWithContactIdNickName(int32_t contactId,
                                                                     const std::optional<std::string>& nickName) {
    auto table = chatListTable();
    if (!table) return false;
    KLChatListItem carrier;
    carrier.setNickname(nickName);
    return table->update({C::nickname()}, carrier, rowKey(int64_t{contactId}, KLChatListCategoryChat));
}

bool KLChatListDBHelper::updateChatlistReadStatusWithChatIdMsgids(int32_t chatId, const std::vector<int64_t>& msgids) {
    auto table = chatListTable();
    if (!table) return false;
    KLChatListItem carrier;
    carrier.setIsRead(true);
    std::vector<store::Value> ids(msgids.begin(), msgids.end());
    return table->update({C::isRead()}, carrier, C::groupId() == int64_t{chatId} && C::msgid().in(std::move(ids)));
}

namespace {
bool deleteBothRowsOf(int64_t groupId) {
    auto table = chatListTable();
    return table && table->remove(C::groupId() == groupId &&
                                  (C::categoryType() == KLChatListCategoryChat ||
                                   C::categoryType() == KLChatListCategoryNotice));
}
}  // namespace

bool KLChatListDBHelper::deleteChatListWithContact(const std::shared_ptr<KLChatListItem>& item) {
    return item && deleteBothRowsOf(item->groupId());
}

bool KLChatListDBHelper::deleteChatListWithContact(const ContactPtr& contact) {
    return contact && deleteBothRowsOf(contact->groupId());
}

bool KLChatListDBHelper::deleteChatListItemWithGroupIdCategoryType(const std::shared_ptr<KLChatListItem>& item) {
    auto table = item ? chatListTable() : nullptr;
    return table && table->remove(rowKey(item->groupId(), item->categoryType()));
}

// ---- Batches

bool KLChatListDBHelper::insertChatListItems(const KLChatList& items) {
    return batch<KLChatListItem>(items, [](Table& table, const KLChatListItem& row) { return table.insert(row); });
}

bool KLChatListDBHelper::updateChatListItems(const KLChatList& items) {
    return batch<KLChatListItem>(items, [](Table& table, const KLChatListItem& row) {
        std::vector<store::Column> columns{C::unReadCount()};
        // A draft on the row keeps its place in `content`.
        if (row.remindState() != KLChatUserRemindStateDraft) columns.push_back(C::content());
        for (const auto* c : {&C::msgid(), &C::lastMsgTime(), &C::guid(), &C::msgStatus(), &C::isMyMsg(), &C::isRead()})
            columns.push_back(*c);
        return table.update(columns, row, rowKey(row.groupId(), row.categoryType()));
    });
}

bool KLChatListDBHelper::deleteChatListItems(const KLChatList& items) {
    return batch<KLChatListItem>(items, [](Table& table, const KLChatListItem& row) {
        return table.remove(C::contactId() == row.contactId() && C::groupId() == row.groupId());
    });
}

bool KLChatListDBHelper::updateChatlistUnReadCountWithChatlist(const KLChatList& items) {
    return batch<KLChatListItem>(items, [](Table& table, const KLChatListItem& row) {
        return table.update({C::unReadCount()}, row, rowKey(row.groupId(), row.categoryType()));
    });
}

bool KLChatListDBHelper::updateChatlistInfos(const std::vector<std::shared_ptr<KLContactItem>>& contacts) {
    return batch<KLContactItem>(contacts, [](Table& table, const KLContactItem& contact) {
        KLChatListItem carrier;
        carrier.setGroupId(contact.groupId());
        carrier.setAvatarUrl(contact.avatarUrl());
        carrier.setNickname(contact.nickname());
        return table.update({C::avatarUrl(), C::nickname()}, carrier,
                            rowKey(contact.groupId(), KLChatListCategoryChat));
    });
}

// ---- Selects

std::shared_ptr<KLChatListItem> KLChatListDBHelper::selectChatListItemWithContactId(int64_t contactId) {
    auto table = chatListTable();
    return table ? selectRow(*table, contactId, KLChatListCategoryChat) : nullptr;
}

std::shared_ptr<KLChatListItem> KLChatListDBHelper::selectNoticeItemWithType(int32_t type) {
    auto table = chatListTable();
    return table ? selectRow(*table, int64_t{type}, KLChatListCategoryNotice) : nullptr;
}

std::optional<KLChatList> KLChatListDBHelper::selectChatList() {
    auto table = chatListTable();
    if (!table) return std::nullopt;
    return table->select(store::Query().orderBy({C::sort().desc(), C::lastMsgTime().desc(), C::contactId().desc()}));
}

int32_t KLChatListDBHelper::selectUnReadMessageCount() { return unreadTotal(std::nullopt); }

int32_t KLChatListDBHelper::selectUnReadMessageCountWithContactId(int32_t contactId) {
    return unreadTotal(int64_t{contactId});
}
