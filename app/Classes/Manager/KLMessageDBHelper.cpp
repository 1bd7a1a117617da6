/*
 * Wraps each message-table operation in a short function that fetches the table (or, for multi-row
 * writes, the per-user database) from KLDatabaseManager on every call. A missing table becomes
 * false, null, an empty optional or 0. Column updates go through a carrier record: only the listed
 * columns are read from it and written on the row matched by guid. Sent-message paging works in
 * pairs: selectSentMessagePageWithChatId reads a page from a KLMessagePageKey, and pageKeyAfter
 * turns that page into the key for the next call.
 */
#include "KLMessageDBHelper.h"

#include <algorithm>

#include "KLDatabaseManager.h"

namespace {

using C = KLMessageItem::Columns;
constexpr int64_t kPageSize = KLMessageDBHelper::kPageSize;

std::shared_ptr<store::Table<KLMessageItem>> messageTable() { return KLDatabaseManager::userTableOfMessage(); }

// Every piece becomes one bound value, empty ones included: "a,,b" binds "a", "" and "b".
std::vector<store::Value> guidValues(const std::string& guids) {
    std::vector<store::Value> values;
    for (auto& g : KLMessageDBHelper::splitGuids(guids)) values.emplace_back(std::move(g));
    return values;
}

// Writes `columns` from `carrier` on the row of `guid`.
bool updateByGuid(const std::vector<store::Column>& columns, const KLMessageItem& carrier,
                  const std::optional<std::string>& guid) {
    // Only the listed columns are taken from the carrier, so its other fields may stay default.
    // Returns false while signed out or when the update fails.
    auto table = messageTable();
    return table && table->update(columns, carrier, C::guid() == guid);
}

// The received messages in the sent state: the only ones that count for the maxima.
store::Expr receivedAndSent() { return C::status() == KLMessageStatusSent && C::isMyMsg() == false; }

// Runs `perRow` for each record inside one transaction on the per-user database, taking
// the table from that same database for every row. Stops and rolls back at the first failure.
bool inOneTransaction(const KLMessageList& messages,
                      const std::function<bool(store::Table<KLMessageItem>&, const KLMessageItem&)>& perRow) {
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    if (!db) return false;
    return db->withTransaction([&] {
        for (const auto& m : messages) {
            auto table = db->table<KLMessageItem>(KLDatabaseManager::kMessageTable);
            // A null record counts as a failure, and returning false rolls back every row already
            // written in this transaction.
            if (!m || !table || !perRow(*table, *m)) return false;
        }
        return true;
    });
}

}  // namespace

// Splits at every comma with no trimming: "a, b" gives "a" and " b", and "a," gives "a" and a
// final empty piece.
std::vector<std::string> KLMessageDBHelper::splitGuids(const std::string& guids) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t comma = guids.find(',', start);
        if (comma == std::string::npos) {
            out.push_back(guids.substr(start));
            break;
        }
        out.push_back(guids.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// ---- Inserts and deletes

bool KLMessageDBHelper::insertMessage(const std::shared_ptr<KLMessageItem>& message) {
    auto table = messageTable();
    return message && table && table->insert(*message);
}

bool KLMessageDBHelper::insertMessages(const KLMessageList& messages) {
    return inOneTransaction(messages, [](store::Table<KLMessageItem>& table, const KLMessageItem& m) {
        return table.insert(m);
    });
}

bool KLMessageDBHelper::deleteAllMessages() {
    auto table = messageTable();
    return table && table->remove();
}

bool KLMessageDBHelper::deleteMessageWithGuid(const std::optional<std::string>& guid) {
    auto table = messageTable();
    return table && table->remove(C::guid() == guid);
}

bool KLMessageDBHelper::deleteMessagesWithGuids(const std::string& guids) {
    auto table = messageTable();
    // An empty list text still binds one empty guid, so only rows whose guid is the empty text are
    // removed.
    return table && table->remove(C::guid().in(guidValues(guids)));
}

// ---- Updates

bool KLMessageDBHelper::updateMessageUrlGuid(const std::optional<std::string>& url,
                                             const std::optional<std::string>& guid) {
    KLMessageItem carrier;
    carrier.setFileurl(url);
    // A fresh carrier supplies only fileurl, so the row's other columns are left as they are.
    return updateByGuid({C::fileurl()}, carrier, guid);
}

bool KLMessageDBHelper::updateMessageFilepath(const std::shared_ptr<KLMessageItem>& message) {
    return message && updateByGuid({C::filepath(), C::filesize()}, *message, message->guid());
}

bool KLMessageDBHelper::updateMessageRevoke(const std::shared_ptr<KLMessageItem>& message) {
    return message && updateByGuid({C::content(), C::msgType()}, *message, message->guid());
}

bool KLMessageDBHelper::updateMessageStatusGuid(KLMessageStatus status, const std::optional<std::string>& guid) {
    KLMessageItem carrier;
    carrier.setStatus(status);
    return updateByGuid({C::status()}, carrier, guid);
}

bool KLMessageDBHelper::updateMessageSuccessGuid(const std::shared_ptr<KLMessageItem>& message,
                                                 const std::optional<std::string>& guid) {
    return message && updateByGuid({C::status(), C::msgid(), C::recordId(), C::msgTime()}, *message, guid);
}

bool KLMessageDBHelper::updateSendingMessageFail() {
    auto table = messageTable();
    KLMessageItem carrier;
    carrier.setStatus(KLMessageStatusFailed);
    // Matches on status alone, across every conversation and both directions, so a received row
    // that is not in the sent state also becomes failed.
    return table && table->update({C::status()}, carrier, C::status() != KLMessageStatusSent);
}

std::vector<std::string> KLMessageDBHelper::selectPendingSendGuids() {
    std::vector<std::string> guids;
    auto table = messageTable();
    if (!table) return guids;
    auto rows = table->select(store::Query(C::isMyMsg() == true &&
                                           (C::status() == KLMessageStatusSending || C::status() == KLMessageStatusQueued)));
    if (!rows) return guids;
    for (const auto& m : *rows)
        if (m && m->guid() && !m->guid()->empty()) guids.push_back(*m->guid());
    return guids;
}

bool KLMessageDBHelper::updateMessagesRead(const KLMessageList& messages) {
    return inOneTransaction(messages, [](store::Table<KLMessageItem>& table, const KLMessageItem& m) {
        // Each row takes its own record's isRead value, so one call can mark some rows read and
        // others unread.
        return table.update({C::isRead()}, m, C::guid() == m.guid());
    });
}

bool KLMessageDBHelper::updateVoiceTranslateText(const std::shared_ptr<KLMessageItem>& message) {
    return message && updateByGuid({C::voiceTranslateText()}, *message, message->guid());
}

bool KLMessageDBHelper::updateMessagesReadStatusWithChatIdReadTimeMsgids(int32_t chatId, int64_t readTime,
                                                                         const std::vector<int64_t>& msgids) {
    auto table = messageTable();
    if (!table) return false;
    KLMessageItem carrier;
    carrier.setIsRead(true);
    carrier.setReadTime(readTime);
    // Each msgid becomes one bound value. The chat id is widened to 64 bits first, so a negative
    // id compares as the same negative value.
    std::vector<store::Value> ids(msgids.begin(), msgids.end());
    return table->update({C::isRead(), C::readTime()}, carrier,
                         C::chatId() == int64_t{chatId} && C::msgid().in(std::move(ids)));
}

bool KLMessageDBHelper::updateMessagesViewedWithChatId(int32_t chatId) {
    auto table = messageTable();
    if (!table) return false;
    KLMessageItem carrier;
    carrier.setViewed(true);
    // The viewed == false condition leaves rows that are already viewed untouched, and the user's
    // own messages are never marked.
    return table->update({C::viewed()}, carrier,
                         C::chatId() == int64_t{chatId} && C::isMyMsg() == false && C::viewed() == false);
}

bool KLMessageDBHelper::updateAudioMessageFilepathDurationGuid(const std::optional<std::string>& filepath,
                                                               double duration,
                                                               const std::optional<std::string>& guid) {
    KLMessageItem carrier;
    carrier.setFilepath(filepath);
    carrier.setDuration(duration);
    return updateByGuid({C::filepath(), C::duration()}, carrier, guid);
}

// ---- Selects

std::shared_ptr<KLMessageItem> KLMessageDBHelper::selectMessageWithGuid(const std::optional<std::string>& guid) {
    auto table = messageTable();
    return table ? table->selectFirst(store::Query(C::guid() == guid)) : nullptr;
}

std::shared_ptr<KLMessageItem> KLMessageDBHelper::selectLocalMaxMessageIdWithChatId(int32_t chatId) {
    auto table = messageTable();
    if (!table) return nullptr;
    // Ordered by msgid descending with only the first row kept. Returns null when the conversation
    // has no such row or while signed out.
    return table->selectFirst(
        store::Query(C::chatId() == int64_t{chatId} && receivedAndSent()).orderBy({C::msgid().desc()}));
}

int64_t KLMessageDBHelper::selectLocalMaxVersion() {
    auto table = messageTable();
    if (!table) return 0;
    auto row = table->selectFirst(store::Query(receivedAndSent()).orderBy({C::versionId().desc()}));
    // A missing table and an empty result both give 0, so the caller cannot tell signed-out from
    // no messages.
    return row ? row->versionId() : 0;
}

int64_t KLMessageDBHelper::selectLocalMaxMessageId() {
    auto table = messageTable();
    if (!table) return 0;
    auto row = table->selectFirst(store::Query(receivedAndSent()).orderBy({C::msgid().desc()}));
    return row ? row->msgid() : 0;
}

std::optional<KLMessageList> KLMessageDBHelper::selectUnViewMessageListWithChatId(int32_t chatId) {
    auto table = messageTable();
    if (!table) return std::nullopt;
    return table->select(store::Query(C::chatId() == int64_t{chatId} && C::viewed() == false)
                             .orderBy({C::msgid().desc(), C::msgTime().desc()}));
}

std::optional<KLMessageList> KLMessageDBHelper::selectUnSuccessMessageListWithChatId(int32_t chatId) {
    auto table = messageTable();
    if (!table) return std::nullopt;
    return table->select(store::Query(C::chatId() == int64_t{chatId} && C::status() != KLMessageStatusSent)
                             .orderBy({C::status().asc(), C::msgid().desc(), C::msgTime().desc()}));
}

std::optional<KLMessageList> KLMessageDBHelper::selectMessageListWithChatIdOffset(int32_t chatId, int64_t offset) {
    auto table = messageTable();
    if (!table) return std::nullopt;
    // Status descending puts the unsent rows before the sent ones, and offset then counts through
    // that combined order.
    return table->select(store::Query(C::chatId() == int64_t{chatId})
                             .orderBy({C::status().desc(), C::msgid().desc(), C::msgTime().desc()})
                             .limit(kPageSize)
                             .offset(offset));
}

std::optional<KLMessageList> KLMessageDBHelper::selectSentMessagePageWithChatId(
    int32_t chatId, const std::optional<KLMessagePageKey>& from) {
    auto table = messageTable();
    if (!table) return std::nullopt;
    auto where = C::chatId() == int64_t{chatId} && C::status() == KLMessageStatusSent;
    // From the key's place on, its own messages included: those read before are left out
    // below, and the read takes as many more so that a page stays whole.
    int64_t limit = kPageSize;
    if (from) {
        where = where && (C::msgid() < from->msgid || (C::msgid() == from->msgid && C::msgTime() <= from->msgTime));
        limit += static_cast<int64_t>(from->readGuids.size());
    }
    auto rows = table->select(store::Query(std::move(where))
                                  .orderBy({C::status().desc(), C::msgid().desc(), C::msgTime().desc()})
                                  .limit(limit));
    if (!rows) return rows;
    KLMessageList page;
    for (auto& m : *rows) {
        // The page stops at kPageSize kept rows. The read can return more when fewer of the read
        // guids came back than the limit allowed for.
        if (static_cast<int64_t>(page.size()) == kPageSize) break;
        // Only rows whose guid is in the key's list are dropped; a row without a guid is always
        // kept.
        if (from && m->guid() &&
            std::find(from->readGuids.begin(), from->readGuids.end(), *m->guid()) != from->readGuids.end())
            continue;
        page.push_back(std::move(m));
    }
    return page;
}

std::optional<KLMessagePageKey> KLMessageDBHelper::pageKeyAfter(const KLMessageList& page,
                                                                const std::optional<KLMessagePageKey>& from) {
    // With nothing read the key stays where it was, so repeating the call reads the same place
    // again.
    if (page.empty()) return from;
    const auto& last = *page.back();
    KLMessagePageKey key{last.msgid(), last.msgTime(), {}};
    // Still at the same place (more messages share it than a page holds): those read before count too.
    if (from && from->msgid == key.msgid && from->msgTime == key.msgTime) key.readGuids = from->readGuids;
    for (const auto& m : page)
        if (m->msgid() == key.msgid && m->msgTime() == key.msgTime) key.readGuids.push_back(m->guid().value_or(""));
    return key;
}

std::optional<KLMessageList> KLMessageDBHelper::selectLocalMessagesWithGuids(const std::string& guids) {
    auto table = messageTable();
    if (!table) return std::nullopt;
    return table->select(store::Query(C::guid().in(guidValues(guids))));
}

std::optional<KLMessageList> KLMessageDBHelper::selectMessagesBiggerThanMsgidChatId(int64_t msgid, int32_t chatId) {
    auto table = messageTable();
    if (!table) return std::nullopt;
    // Only rows whose msgid is strictly greater are returned; the row equal to msgid is left out.
    return table->select(store::Query(C::chatId() == int64_t{chatId} && C::msgid() > msgid)
                             .orderBy({C::msgid().desc(), C::msgTime().desc()}));
}

std::optional<KLMessageList> KLMessageDBHelper::selectFileMessages() {
    auto table = messageTable();
    if (!table) return std::nullopt;
    return table->select(store::Query(C::msgType() == KLMessageTypeFile));
}
