#pragma once
// The offline message sync: brings the per-user store up to date with what the service
// holds for the interpreter. It first sends again the arrive reports the service has not
// accepted ("msg.member.msg.arriveBatch"), then pulls every chat message and notice newer
// than the newest stored version page by page ("msg.member.msg.sync"), stores them,
// rebuilds the conversation rows they touch with their unread counts and posts
// "KLMessageCenterSyncChatlistDataFinishNoti". A failed request starts the whole sync again
// after a growing delay, as long as an account is signed in.
//
// Threads: start, replies, retry and finish on the main thread; pages are stored on a
// global queue of high priority. One page is stored before the next is requested.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "KLMessageItem.h"
#include "KLPreloadChatlistItem.h"

class KLChatListItem;
class KLNoticeMessageItem;

// Object: a std::vector<std::shared_ptr<KLMessageItem>> of every chat message the sync stored.
inline constexpr const char* KLMessageCenterSyncChatlistDataFinishNoti = "KLMessageCenterSyncChatlistDataFinishNoti";
// User-defaults key prefix; the key is "<prefix>_<uid>".
inline constexpr const char* kSyncMessageTimeKey = "kSyncMessageTimeKey";

class KLMessagePreloadManager : public std::enable_shared_from_this<KLMessagePreloadManager> {
public:
    static KLMessagePreloadManager& shared();
    // A manager of its own (tests make fresh ones).
    static std::shared_ptr<KLMessagePreloadManager> create();

    // Main thread. Starts a sync; while one is storing pages, asks for another after it.
    void syncChatlist();
    // While a sync runs: asks for another one after it and stops the incoming parser.
    void resetSyncChatlistStatus();

    // ---- The steps of a sync.
    void startPreloading();
    void syncMessageListWithMaxVersionIdRepull(int64_t maxVersionId, const std::string& repull);
    void parserPerloadingData(const fnd::Json& data);
    void retryRequestSysn();
    // Seconds before the next attempt: 1 for the first three failures, 2 up to the tenth,
    // then 3 plus a random whole 0..7.
    double getSyncRandomTime() const;

    // Record one synced message or notice in the sync's entries.
    void configChatlistLastChatMessage(const std::shared_ptr<KLMessageItem>& message);
    void configChatlistLastNoticeMessage(const std::shared_ptr<KLNoticeMessageItem>& notice);
    // The conversation row for an entry; `chatlistExisted` tells whether it is stored.
    std::shared_ptr<KLChatListItem> backChatlistWithLastChatMessageUnReadCountAdd(
        const std::shared_ptr<KLMessageItem>& message, int32_t unReadCountAdd);
    std::shared_ptr<KLChatListItem> backChatlistWithLastNoticeMessageUnReadCountAdd(
        const std::shared_ptr<KLNoticeMessageItem>& notice, int32_t unReadCountAdd);

    // The user-defaults key of the current account.
    static std::string syncMessageTimeKey();

    // ---- Fields.
    int32_t syncRandomTime() const { return syncRandomTime_; }
    void setSyncRandomTime(int32_t v) { syncRandomTime_ = v; }
    bool isSyncChatlist() const { return isSyncChatlist_; }
    void setIsSyncChatlist(bool v) { isSyncChatlist_ = v; }
    bool isParserSyncData() const { return isParserSyncData_; }
    void setIsParserSyncData(bool v) { isParserSyncData_ = v; }
    bool isShouldReSyncChatlist() const { return isShouldReSyncChatlist_; }
    void setIsShouldReSyncChatlist(bool v) { isShouldReSyncChatlist_ = v; }
    int64_t syncLocalMaxChatMessageId() const { return syncLocalMaxChatMessageId_; }
    void setSyncLocalMaxChatMessageId(int64_t v) { syncLocalMaxChatMessageId_ = v; }
    int64_t syncLocalMaxNoticeMessageId() const { return syncLocalMaxNoticeMessageId_; }
    void setSyncLocalMaxNoticeMessageId(int64_t v) { syncLocalMaxNoticeMessageId_ = v; }
    KLMessageList syncAllChatMessages() const;
    std::vector<std::shared_ptr<KLPreloadChatlistItem>> chatLastMsgList() const;
    std::vector<std::shared_ptr<KLPreloadChatlistItem>> noticeLastMsgList() const;

private:
    KLMessagePreloadManager() = default;
    KLMessagePreloadManager(const KLMessagePreloadManager&) = delete;
    KLMessagePreloadManager& operator=(const KLMessagePreloadManager&) = delete;

    // Run inside the page's transaction; false when a statement failed (the page is then
    // rolled back). `stored` gets the messages written.
    bool storeChatMessages(const std::vector<fnd::Json>& envelopes, bool clear, KLMessageList& stored);
    bool storeNotices(const std::vector<fnd::Json>& envelopes, bool clear);
    void finishSync();
    void clearSyncFlags();

    // Written on the main thread and on the page queue.
    std::atomic<int32_t> syncRandomTime_{0};
    std::atomic<bool> isSyncChatlist_{false};
    std::atomic<bool> isParserSyncData_{false};
    std::atomic<bool> isShouldReSyncChatlist_{false};
    std::atomic<int64_t> syncLocalMaxChatMessageId_{0};
    std::atomic<int64_t> syncLocalMaxNoticeMessageId_{0};

    mutable std::mutex syncAllChatMessagesLock_;
    KLMessageList syncAllChatMessages_;
    mutable std::mutex chatLastMsgListLock_;
    std::vector<std::shared_ptr<KLPreloadChatlistItem>> chatLastMsgList_;
    mutable std::mutex noticeLastMsgListLock_;
    std::vector<std::shared_ptr<KLPreloadChatlistItem>> noticeLastMsgList_;
};
