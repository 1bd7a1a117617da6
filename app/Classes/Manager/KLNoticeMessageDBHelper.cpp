/*
 * Stores and reads push notices in NoticeTable. Each call fetches the table from
 * KLDatabaseManager, and a missing table becomes false, 0 or an empty list. Multi-row inserts, and
 * the repeat check on receipt, run inside one transaction on the per-user database. They either
 * commit whole or leave the table as it was.
 */
#include "KLNoticeMessageDBHelper.h"

#include "KLDatabaseManager.h"
#include "KLReadRecordDBHelper.h"

namespace {

using C = KLNoticeMessageItem::Columns;

std::shared_ptr<store::Table<KLNoticeMessageItem>> noticeTable() {
    return KLDatabaseManager::userTableOfNoticeMessage();
}

}  // namespace

bool KLNoticeMessageDBHelper::insertMessage(const std::shared_ptr<KLNoticeMessageItem>& notice) {
    auto table = noticeTable();
    return notice && table && table->insert(*notice);
}

KLStoreOutcome KLNoticeMessageDBHelper::storeReceivedNotice(const std::shared_ptr<KLNoticeMessageItem>& notice) {
    if (!notice) return KLStoreOutcome::Failed;
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    if (!db) return KLStoreOutcome::Failed;
    KLStoreOutcome outcome = KLStoreOutcome::Failed;
    // outcome is set only inside the transaction. If the transaction does not commit, the result
    // is Failed whatever value was set.
    const bool committed = db->withTransaction([&] {
        auto table = db->table<KLNoticeMessageItem>(KLDatabaseManager::kNoticeTable);
        if (!table) return false;
        auto found = table->count(C::messageId() == notice->messageId());
        // A failed count rolls back. A positive count commits without writing and reports
        // AlreadyStored.
        if (!found) return false;
        if (*found > 0) {
            outcome = KLStoreOutcome::AlreadyStored;
            return true;
        }
        if (!table->insert(*notice)) return false;
        outcome = KLStoreOutcome::Inserted;
        return true;
    });
    // outcome may already be Inserted when the commit fails, so the commit result decides what is
    // returned.
    return committed ? outcome : KLStoreOutcome::Failed;
}

bool KLNoticeMessageDBHelper::insertMessages(const KLNoticeMessageList& notices) {
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    if (!db) return false;
    return db->withTransaction([&] {
        for (const auto& n : notices) {
            auto table = db->table<KLNoticeMessageItem>(KLDatabaseManager::kNoticeTable);
            // A null notice or a failed insert rolls back every notice inserted before it. An
            // empty list skips the loop, commits and returns true.
            if (!n || !table || !table->insert(*n)) return false;
        }
        return true;
    });
}

int64_t KLNoticeMessageDBHelper::selectLocalMaxVersion() {
    auto table = noticeTable();
    if (!table) return 0;
    // Unlike the message table's maxima, every row counts here, with no filter on state or sender.
    auto row = table->selectFirst(store::Query().orderBy({C::versionId().desc()}));
    return row ? row->versionId() : 0;
}

int64_t KLNoticeMessageDBHelper::selectLocalMaxMessageId() {
    auto table = noticeTable();
    if (!table) return 0;
    auto row = table->selectFirst(store::Query().orderBy({C::messageId().desc()}));
    return row ? row->messageId() : 0;
}

int64_t KLNoticeMessageDBHelper::selectMaxMessageIdWithMsgType(int64_t msgType) {
    auto table = noticeTable();
    if (!table) return 0;
    auto row = table->selectFirst(store::Query(C::msgType() == msgType).orderBy({C::messageId().desc()}));
    return row ? row->messageId() : 0;
}

KLNoticeMessageList KLNoticeMessageDBHelper::selectMessageItemsWithMsgtypeOffset(int64_t msgType, int64_t offset) {
    auto table = noticeTable();
    if (!table) return {};
    // A failed query gives an empty list, the same as a category with no notices.
    return table
        ->select(store::Query(C::msgType() == msgType)
                     .orderBy({C::messageId().desc()})
                     .limit(kPageSize)
                     .offset(offset))
        .value_or(KLNoticeMessageList());
}

bool KLNoticeMessageDBHelper::deleteMessagesWithMessageIds(const std::string& messageIds) {
    auto table = noticeTable();
    if (!table) return false;
    auto ids = KLReadRecordDBHelper::messageIdsFromList(messageIds);
    // Each id parsed from the list is bound as one IN value.
    return table->remove(C::messageId().in(std::vector<store::Value>(ids.begin(), ids.end())));
}

bool KLNoticeMessageDBHelper::deleteAllMessages() {
    auto table = noticeTable();
    return table && table->remove();
}
