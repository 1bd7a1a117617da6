#pragma once
// The only way the app reads and writes "MessageTable". Stateless class operations: each
// takes the table (or, for multi-row writes, the per-user database) from the database
// manager and runs one statement or one transaction. While signed out every write returns
// false, every record or list operation nil, and the maxima 0.
//
// Conversation ids are taken as 32-bit values and compared after sign extension. A guid
// list is one text of guids joined by ","; its pieces are used as they are (bound as
// values, never pasted into SQL).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLMessageItem.h"
#include "KLMessageTypes.h"

// Where the next older page of a conversation's sent messages starts: the place of the
// oldest message read so far in the newest-first order below, and the messages read at
// that very place (several can share it).
struct KLMessagePageKey {
    int64_t msgid = 0;
    int64_t msgTime = 0;
    std::vector<std::string> readGuids;
    bool operator==(const KLMessagePageKey&) const = default;
};

class KLMessageDBHelper {
public:
    static constexpr int64_t kPageSize = 20;

    // ---- Inserts and deletes
    // Plain insert of every column; refused (false, stored row unchanged) for a stored guid.
    static bool insertMessage(const std::shared_ptr<KLMessageItem>& message);
    // One transaction of plain inserts: all or none. An empty list commits and gives true.
    static bool insertMessages(const KLMessageList& messages);
    static bool deleteAllMessages();
    static bool deleteMessageWithGuid(const std::optional<std::string>& guid);
    static bool deleteMessagesWithGuids(const std::string& guids);

    // ---- Updates (only the named columns; the row is found by guid; no match is success)
    static bool updateMessageUrlGuid(const std::optional<std::string>& url, const std::optional<std::string>& guid);
    // `filepath` and `filesize` of the record's row.
    static bool updateMessageFilepath(const std::shared_ptr<KLMessageItem>& message);
    // `content` and `msgType` of the record's row.
    static bool updateMessageRevoke(const std::shared_ptr<KLMessageItem>& message);
    static bool updateMessageStatusGuid(KLMessageStatus status, const std::optional<std::string>& guid);
    // `status`, `msgid`, `recordId` and `msgTime` from the carrier, on the row of `guid`
    // (the carrier's own guid is not read).
    static bool updateMessageSuccessGuid(const std::shared_ptr<KLMessageItem>& message,
                                         const std::optional<std::string>& guid);
    // Every message not sent (status 1, 2 or 3) becomes failed.
    static bool updateSendingMessageFail();
    // The guids of the user's own messages still sending or queued (status 2 or 3): at
    // start, those a kill left without an answer.
    static std::vector<std::string> selectPendingSendGuids();
    // One transaction: `isRead` of each record's row.
    static bool updateMessagesRead(const KLMessageList& messages);
    static bool updateVoiceTranslateText(const std::shared_ptr<KLMessageItem>& message);
    // `isRead` = true and `readTime` on the conversation's rows whose `msgid` is listed.
    static bool updateMessagesReadStatusWithChatIdReadTimeMsgids(int32_t chatId, int64_t readTime,
                                                                 const std::vector<int64_t>& msgids);
    // `viewed` = true on the conversation's received messages not yet viewed.
    static bool updateMessagesViewedWithChatId(int32_t chatId);
    // `filepath` (through the record's path rule) and `duration`.
    static bool updateAudioMessageFilepathDurationGuid(const std::optional<std::string>& filepath, double duration,
                                                       const std::optional<std::string>& guid);

    // ---- Selects
    static std::shared_ptr<KLMessageItem> selectMessageWithGuid(const std::optional<std::string>& guid);
    // The received, sent message of the conversation with the highest `msgid`.
    static std::shared_ptr<KLMessageItem> selectLocalMaxMessageIdWithChatId(int32_t chatId);
    // Over received, sent messages only; 0 when there are none.
    static int64_t selectLocalMaxVersion();
    static int64_t selectLocalMaxMessageId();
    // Not yet viewed, newest `msgid` first, then newest time.
    static std::optional<KLMessageList> selectUnViewMessageListWithChatId(int32_t chatId);
    // Unsent (status ≠ 0): failed, then sending, then queued; newest first within each.
    static std::optional<KLMessageList> selectUnSuccessMessageListWithChatId(int32_t chatId);
    // A page of 20 from `offset`: unsent (queued, sending, failed) before sent, newest
    // first. Starting at the length of the unsent list gives the sent messages 20 at a time.
    static std::optional<KLMessageList> selectMessageListWithChatIdOffset(int32_t chatId, int64_t offset);
    // A page of sent messages of the conversation, newest first (the order above): the
    // kPageSize messages after `from` (with no key, from the newest). Unlike an offset, a key
    // names the same place however many rows are stored meanwhile.
    static std::optional<KLMessageList> selectSentMessagePageWithChatId(int32_t chatId,
                                                                       const std::optional<KLMessagePageKey>& from);
    // The key after `page` was read from `from` (`from` itself for an empty page).
    static std::optional<KLMessagePageKey> pageKeyAfter(const KLMessageList& page,
                                                        const std::optional<KLMessagePageKey>& from);
    static std::optional<KLMessageList> selectLocalMessagesWithGuids(const std::string& guids);
    static std::optional<KLMessageList> selectMessagesBiggerThanMsgidChatId(int64_t msgid, int32_t chatId);
    // Every file message of every conversation.
    static std::optional<KLMessageList> selectFileMessages();

    // The pieces of a guid list, split at every "," (an empty text is one empty guid).
    static std::vector<std::string> splitGuids(const std::string& guids);
};
