/*
 * Implements the read-record helper over the per-user table. Single reads and single writes take
 * the table from recordTable() and return an empty result or false when it is missing. Writes that
 * delete and then insert, or update several rows, go through inTransaction, so they commit
 * together or not at all. Id lists are parsed by messageIdsFromList through parseId, and
 * arriveReportOf builds the filter that picks an arrive report by conversation and message code.
 */
#include "KLReadRecordDBHelper.h"

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "KLDatabaseManager.h"

namespace {

using C = KLMessageReadRecordItem::Columns;
using Table = store::Table<KLMessageReadRecordItem>;

std::shared_ptr<Table> recordTable() { return KLDatabaseManager::userTableOfReadRecord(); }

// Runs `body` in one transaction on the per-user database, with the table taken from that
// same database; rolls back when `body` fails.
bool inTransaction(const std::function<bool(Table&)>& body) {
    // The database and the table both come from this one transaction database, so every write in
    // body belongs to the transaction; with no database, body never runs.
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    if (!db) return false;
    return db->withTransaction([&] {
        auto table = db->table<KLMessageReadRecordItem>(KLDatabaseManager::kReadRecordTable);
        // A missing table counts as a failed body.
        return table && body(*table);
    });
}

// Trims spaces and tabs, allows one leading sign, then requires at least one digit and nothing but
// digits: " 42 " gives 42, "-7" gives -7, while "", "+" and "4a" give nullopt.
std::optional<int64_t> parseId(std::string_view piece) {
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    size_t digits = (!piece.empty() && (piece.front() == '-' || piece.front() == '+')) ? 1 : 0;
    if (digits == piece.size()) return std::nullopt;
    for (size_t i = digits; i < piece.size(); ++i) {
        if (piece[i] < '0' || piece[i] > '9') return std::nullopt;
    }
    const std::string text(piece);
    // strtoll sets errno only on failure, so it is cleared first; otherwise a leftover ERANGE
    // would reject a valid id.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // Out-of-range text such as "9223372036854775808" is rejected rather than kept as the clamped
    // maximum.
    if (errno == ERANGE) return std::nullopt;
    return static_cast<int64_t>(v);
}

std::vector<store::Value> idValues(const std::string& recordIds) {
    auto ids = KLReadRecordDBHelper::messageIdsFromList(recordIds);
    return std::vector<store::Value>(ids.begin(), ids.end());
}

// The contact id is widened to int64_t for the comparison; the filter ignores messageId, so it
// matches a report whatever message it names.
store::Expr arriveReportOf(int32_t contactId, uint64_t messageCode) {
    return C::contactId() == int64_t{contactId} && C::messageCode() == messageCode &&
           C::recordType() == KLMessageReadRecordTypeArrive;
}

}  // namespace

// Splits on commas without producing a trailing empty piece: "1,,2," gives the pieces "1", "" and
// "2", and start then reaches the size, so the result is {1, 2}; "12" with no comma gives {12}.
std::vector<int64_t> KLReadRecordDBHelper::messageIdsFromList(const std::string& recordIds) {
    std::vector<int64_t> ids;
    size_t start = 0;
    while (start < recordIds.size()) {
        size_t comma = recordIds.find(',', start);
        if (comma == std::string::npos) comma = recordIds.size();
        if (auto id = parseId(std::string_view(recordIds).substr(start, comma - start))) ids.push_back(*id);
        start = comma + 1;
    }
    return ids;
}

// ---- Pending read receipts

bool KLReadRecordDBHelper::insertReadRecordWithChatIdRecordIds(int32_t chatId, const std::string& recordIds) {
    if (chatId == 0) return false;
    // Parsed once and used for both the delete and the inserts.
    const auto ids = messageIdsFromList(recordIds);
    return inTransaction([&](Table& table) {
        std::vector<store::Value> values(ids.begin(), ids.end());
        // Removing the listed ids of every record type first leaves one fresh pending receipt per
        // id, with message code 0 and isSuccess false.
        if (!table.remove(C::contactId() == int64_t{chatId} && C::messageId().in(std::move(values)))) return false;
        for (int64_t id : ids) {
            KLMessageReadRecordItem row;
            row.setContactId(chatId);
            row.setMessageCode(0);
            row.setRecordType(KLMessageReadRecordTypeRead);
            row.setMessageId(id);
            row.setIsSuccess(false);
            // Any failed insert returns false, which also rolls back the delete above.
            if (!table.insert(row)) return false;
        }
        return true;
    });
}

bool KLReadRecordDBHelper::deleteReadRecordWithChatIdRecordIds(int32_t chatId, const std::string& recordIds) {
    auto table = recordTable();
    // A single remove, so no transaction is needed.
    return table && table->remove(C::contactId() == int64_t{chatId} && C::messageId().in(idValues(recordIds)));
}

KLMessageReadRecordList KLReadRecordDBHelper::selectAllFailReadRecords() {
    auto table = recordTable();
    if (!table) return {};
    // A failed select becomes an empty list, the same result as a missing table.
    return table->select(store::Query(C::recordType() == KLMessageReadRecordTypeRead))
        .value_or(KLMessageReadRecordList());
}

// ---- Arrive reports

bool KLReadRecordDBHelper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(int32_t contactId,
                                                                                         int64_t messageId,
                                                                                         uint64_t messageCode,
                                                                                         bool isSuccess) {
    // Delete and insert together, so a failed insert never loses the stored report.
    return inTransaction([&](Table& table) {
        // The remove ignores messageId, so the new row replaces whichever report this conversation
        // and code had.
        if (!table.remove(arriveReportOf(contactId, messageCode))) return false;
        KLMessageReadRecordItem row;
        row.setContactId(contactId);
        row.setMessageCode(messageCode);
        row.setRecordType(KLMessageReadRecordTypeArrive);
        row.setMessageId(messageId);
        row.setIsSuccess(isSuccess);
        return table.insert(row);
    });
}

std::shared_ptr<KLMessageReadRecordItem> KLReadRecordDBHelper::selectReceiveMessageWithContactIdMessageCode(
    int32_t contactId, uint64_t messageCode) {
    auto table = recordTable();
    return table ? table->selectFirst(store::Query(arriveReportOf(contactId, messageCode))) : nullptr;
}

bool KLReadRecordDBHelper::updateReceiveMessageSuccess(const KLMessageReadRecordList& records) {
    return inTransaction([&](Table& table) {
        for (const auto& r : records) {
            // A null record fails the whole batch and rolls back the updates already made.
            if (!r) return false;
            // The caller's shared record is changed before the write, so it still reads true if
            // the transaction later rolls back.
            r->setIsSuccess(true);
            // Only the isSuccess column is written. It applies to every report of the same
            // conversation and code whose messageId is at most this record's: with messageId 50,
            // stored ids 40 and 50 are marked, 60 is not.
            if (!table.update({C::isSuccess()}, *r,
                              arriveReportOf(r->contactId(), r->messageCode()) && C::messageId() <= r->messageId()))
                return false;
        }
        return true;
    });
}

KLMessageReadRecordList KLReadRecordDBHelper::selectAllFailReceiveMessages() {
    auto table = recordTable();
    if (!table) return {};
    return table->select(store::Query(C::recordType() == KLMessageReadRecordTypeArrive && C::isSuccess() == false))
        .value_or(KLMessageReadRecordList());
}

bool KLReadRecordDBHelper::insertReadRecord(const std::shared_ptr<KLMessageReadRecordItem>& record) {
    auto table = recordTable();
    // A null record returns false before the table is touched.
    return record && table && table->insert(*record);
}
