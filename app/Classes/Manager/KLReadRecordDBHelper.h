#pragma once
// The only way the app reads and writes "ReadRecordTable" in the per-user database: pending
// read receipts (recordType 1) and arrive reports (recordType 0). Stateless class
// operations; while signed out every write returns false, every record lookup nil and every
// list read an empty list.
//
// A read id list is one text of decimal message ids, each followed by ",". Empty and
// non-numeric pieces ("1,,2", a stray ",") are skipped, never read as id 0.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KLMessageReadRecordItem.h"

class KLReadRecordDBHelper {
public:
    // ---- Pending read receipts
    // One transaction: the listed ids of the conversation are deleted (of any kind), then a
    // pending read receipt is stored for each; a failure keeps what was stored before.
    // Conversation 0 stores nothing and gives false.
    static bool insertReadRecordWithChatIdRecordIds(int32_t chatId, const std::string& recordIds);
    // Deletes the conversation's rows whose messageId is listed, whatever their kind.
    static bool deleteReadRecordWithChatIdRecordIds(int32_t chatId, const std::string& recordIds);
    // Every pending read receipt, in table order.
    static KLMessageReadRecordList selectAllFailReadRecords();

    // ---- Arrive reports (one per conversation and message code)
    // One transaction: replaces the conversation's report for the code.
    static bool insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(int32_t contactId, int64_t messageId,
                                                                               uint64_t messageCode, bool isSuccess);
    static std::shared_ptr<KLMessageReadRecordItem> selectReceiveMessageWithContactIdMessageCode(int32_t contactId,
                                                                                                 uint64_t messageCode);
    // One transaction: for each record (whose isSuccess becomes true), the reports of its
    // conversation and code with a messageId up to its own are marked accepted.
    static bool updateReceiveMessageSuccess(const KLMessageReadRecordList& records);
    // Every arrive report not yet accepted, in table order.
    static KLMessageReadRecordList selectAllFailReceiveMessages();

    // Plain insert of one row.
    static bool insertReadRecord(const std::shared_ptr<KLMessageReadRecordItem>& record);

    // The ids of a read id list (also used for the notices' id lists), in order.
    static std::vector<int64_t> messageIdsFromList(const std::string& recordIds);
};
