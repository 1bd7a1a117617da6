#pragma once
// Tells the service which received messages the interpreter has seen (read receipts) and
// the highest message id that reached a conversation or notice category (arrive reports).
//
// Read receipts are gathered per conversation for one second and sent together as
// "msg.member.msg.read"; until the service confirms them they wait in "ReadRecordTable",
// and every IM sign-in sends the waiting ones again. Read flags reach the message table in
// one transaction 0.3 s after the first of a burst. Arrive reports go out as
// "msg.member.msg.arrive" and are remembered per conversation and message code with
// whether the service accepted them; the offline sync sends the unaccepted ones again.
//
// Calls, scheduled steps and request completions run on the main thread, except
// `reReqForFailReadMessage`, which runs on a background queue.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"

class KLMessageItem;

// Message codes of the arrive reports.
inline constexpr uint64_t kKLArriveCodeNotice = 2;
inline constexpr uint64_t kKLArriveCodeChat = 5;

class KLMessageReadManager : public std::enable_shared_from_this<KLMessageReadManager> {
public:
    static KLMessageReadManager& shared();
    // A manager of its own, observing termination and IM sign-in like the shared one
    // (tests make fresh ones).
    static std::shared_ptr<KLMessageReadManager> create();
    ~KLMessageReadManager();

    // Records one received message as read (a message without server id is ignored).
    void insertRecordForRead(const std::shared_ptr<KLMessageItem>& message);
    // Clears the row's unread count and reports arrival. Category 0 chat, 1 notice.
    void clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(int32_t contactId, int64_t messageId,
                                                                             uint64_t categoryType);
    // Sends one arrive report unless a later one was accepted.
    void reqForReceiveMessageCountWithContactIdMessageIdMessageCode(int32_t contactId, int64_t messageId,
                                                                    uint64_t messageCode);

    // The scheduled steps and the termination hook.
    void postReadReq();
    void updateDB();
    void applicationWillTerminateNoti();
    // Reports every pending read receipt again; runs on a background queue.
    void reReqForFailReadMessage();

    // Seconds from the first read of a burst to its request, and to the store of the flags.
    static constexpr double kReadRequestDelay = 1.0;
    static constexpr double kReadFlagStoreDelay = 0.3;

    // ---- State, for the screens' tests.
    // Per conversation (decimal id) the read id list waiting to be sent: "id,id,".
    std::map<std::string, std::string> readCache() const;
    std::vector<std::shared_ptr<KLMessageItem>> updateMessages() const;
    bool isPostReadReq() const { return isPostReadReq_; }
    bool isUpdateDB() const { return isUpdateDB_; }

private:
    KLMessageReadManager() = default;
    KLMessageReadManager(const KLMessageReadManager&) = delete;
    KLMessageReadManager& operator=(const KLMessageReadManager&) = delete;
    void scheduleSteps();

    mutable std::mutex readCacheLock_;
    std::map<std::string, std::string> readCache_;
    mutable std::mutex updateMessagesLock_;
    std::vector<std::shared_ptr<KLMessageItem>> updateMessages_;
    // Main thread only.
    bool isPostReadReq_ = false;
    bool isUpdateDB_ = false;
    std::vector<fnd::ObserverToken> observers_;
};
