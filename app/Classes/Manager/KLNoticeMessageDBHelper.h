#pragma once
// The only way the app reads and writes "NoticeTable" in the per-user database. Stateless
// class operations; while signed out every write returns false, the maxima 0 and the page
// query an empty list.
#include <cstdint>
#include <memory>
#include <string>

#include "KLNoticeMessageItem.h"
#include "KLStoreOutcome.h"

class KLNoticeMessageDBHelper {
public:
    static constexpr int64_t kPageSize = 20;

    // Plain insert; a notice whose messageId is stored already is refused (false), so a
    // repeated push is stored once.
    static bool insertMessage(const std::shared_ptr<KLNoticeMessageItem>& notice);
    // A received notice: the repeat check by messageId and the insert in one transaction, so
    // a failure says whether the notice is stored already.
    static KLStoreOutcome storeReceivedNotice(const std::shared_ptr<KLNoticeMessageItem>& notice);
    // One transaction of plain inserts, in order: all or none.
    static bool insertMessages(const KLNoticeMessageList& notices);
    // The highest versionId, 0 when there are no notices.
    static int64_t selectLocalMaxVersion();
    // The highest messageId, 0 when there are no notices.
    static int64_t selectLocalMaxMessageId();
    // The highest messageId of the category, 0 when it has none.
    static int64_t selectMaxMessageIdWithMsgType(int64_t msgType);
    // Up to 20 notices of the category from `offset`, newest messageId first.
    static KLNoticeMessageList selectMessageItemsWithMsgtypeOffset(int64_t msgType, int64_t offset);
    // Deletes the notices whose messageId is in the ","-separated list; empty and
    // non-numeric pieces are skipped.
    static bool deleteMessagesWithMessageIds(const std::string& messageIds);
    static bool deleteAllMessages();
};
