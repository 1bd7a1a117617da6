/*
 * Batches read receipts and arrive reports for the IM service. insertRecordForRead adds a message
 * id to a per-conversation list in readCache_ and the message to updateMessages_. On the main
 * thread it then schedules postReadReq and updateDB once per burst through two flags. postReadReq
 * stores the ids in the read-record table, sends them, and deletes them when the service answers
 * with state 0, while updateDB writes the read flags. Termination stores unsent ids, and each IM
 * sign-in feeds the stored ones back through insertRecordForRead from a background queue. Arrive
 * reports keep one row per conversation and message code, with an accepted flag.
 */
#include "KLMessageReadManager.h"

#include <algorithm>
#include <cstdlib>

#include "KLChatListDBHelper.h"
#include "KLIMClientManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageReadRecordItem.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLReadRecordDBHelper.h"
#include "KLUdpNetwork.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"

namespace {

constexpr const char* kReadInterface = "msg.member.msg.read";
constexpr const char* kArriveInterface = "msg.member.msg.arrive";

// True when `list` ("12,112,") holds `id` as a whole entry.
bool listHoldsId(const std::string& list, const std::string& id) {
    // Walks the entries between commas: with "12,112," and id "2", the entries "12" and "112" both
    // fail, so a short id never matches inside a longer one. An empty list returns false at once.
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (list.compare(start, comma - start, id) == 0 && comma - start == id.size()) return true;
        start = comma + 1;
    }
    return false;
}

// Turns "12,112," into "12,112" for the request; an empty list, or one without a trailing comma,
// comes back unchanged.
std::string withoutLastComma(const std::string& list) {
    return !list.empty() && list.back() == ',' ? list.substr(0, list.size() - 1) : list;
}

// Map keys are decimal conversation ids; strtoll reads the leading digits and gives 0 for a key
// with none.
int32_t conversationOfKey(const std::string& key) {
    return static_cast<int32_t>(std::strtoll(key.c_str(), nullptr, 10));
}

}  // namespace

KLMessageReadManager& KLMessageReadManager::shared() {
    // The holding shared_ptr is allocated once and never freed, so the manager lives until the
    // process ends and shared_from_this works in every method that calls it.
    static auto* instance = new std::shared_ptr<KLMessageReadManager>(create());
    return **instance;
}

std::shared_ptr<KLMessageReadManager> KLMessageReadManager::create() {
    // The constructor is private, so make_shared cannot reach it. The observers capture only a
    // weak pointer, so they do not keep a manager from create alive, and the destructor removes
    // them.
    std::shared_ptr<KLMessageReadManager> manager(new KLMessageReadManager());
    std::weak_ptr<KLMessageReadManager> weak = manager;
    auto& center = fnd::NotificationCenter::defaultCenter();
    manager->observers_.push_back(center.addObserver(ui::kApplicationWillTerminateNotification,
                                                     [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->applicationWillTerminateNoti();
    }));
    // A read receipt the service did not confirm would otherwise wait in the table for
    // ever: each IM sign-in (also after a reconnect) reports the waiting ones again.
    manager->observers_.push_back(center.addObserver(KLUserDidUDPLoginSuccessNotification,
                                                     [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->reReqForFailReadMessage();
    }));
    return manager;
}

KLMessageReadManager::~KLMessageReadManager() {
    for (auto& token : observers_) token.remove();
}

std::map<std::string, std::string> KLMessageReadManager::readCache() const {
    std::lock_guard<std::mutex> guard(readCacheLock_);
    return readCache_;
}

std::vector<std::shared_ptr<KLMessageItem>> KLMessageReadManager::updateMessages() const {
    std::lock_guard<std::mutex> guard(updateMessagesLock_);
    return updateMessages_;
}

void KLMessageReadManager::insertRecordForRead(const std::shared_ptr<KLMessageItem>& message) {
    // A null pointer or a message without a server id (0) adds nothing and schedules nothing.
    if (!message || message->msgid() == 0) return;
    {
        std::lock_guard<std::mutex> guard(readCacheLock_);
        const std::string key = std::to_string(message->chatId());
        const std::string id = std::to_string(message->msgid());
        std::string& list = readCache_[key];
        // Duplicates are only caught while the id still waits in readCache_. Reading chat 7's
        // message 12 twice within one batch adds "12," once and skips updateMessages_ the second
        // time, but once postReadReq empties the cache the same id is taken again.
        if (listHoldsId(list, id)) return;
        list += id + ",";
    }
    {
        std::lock_guard<std::mutex> guard(updateMessagesLock_);
        updateMessages_.push_back(message);
    }
    // Both flags belong to the main thread, also when the call comes from the background
    // re-send.
    auto self = shared_from_this();
    fnd::RunLoop::main().dispatch([self] { self->scheduleSteps(); });
}

void KLMessageReadManager::scheduleSteps() {
    auto self = shared_from_this();
    // The flags make each burst schedule one request and one flag store. The first read sets them,
    // later reads before the delays end only add to the pending lists, and postReadReq and
    // updateDB clear them when they run.
    if (!isPostReadReq_) {
        isPostReadReq_ = true;
        fnd::after(kReadRequestDelay, [self] { self->postReadReq(); });
    }
    if (!isUpdateDB_) {
        isUpdateDB_ = true;
        fnd::after(kReadFlagStoreDelay, [self] { self->updateDB(); });
    }
}

void KLMessageReadManager::postReadReq() {
    // The flag is cleared first, so a read arriving while this batch is sent starts a new
    // one-second batch.
    isPostReadReq_ = false;
    std::map<std::string, std::string> batch;
    {
        // Stored under the lock so that no id slips in between storing and emptying.
        std::lock_guard<std::mutex> guard(readCacheLock_);
        batch = readCache_;
        // The table row holds the list with its trailing comma, the same string the completion
        // later deletes with.
        for (const auto& [key, list] : batch) KLReadRecordDBHelper::insertReadRecordWithChatIdRecordIds(conversationOfKey(key), list);
        readCache_.clear();
    }
    for (const auto& [key, list] : batch) {
        if (list.empty()) continue;
        const int32_t chatId = conversationOfKey(key);
        // One request per conversation, with the ids joined without the trailing comma, e.g. msgid
        // "12,112".
        fnd::Json params = {{"msgid", withoutLastComma(list)}};
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            kReadInterface, params,
            [chatId, list](uint64_t state, int32_t, const std::string&, const fnd::Json&) {
                // Only state 0 removes the stored row; any other answer leaves it in the table for
                // the re-send at the next sign-in.
                if (state == 0) KLReadRecordDBHelper::deleteReadRecordWithChatIdRecordIds(chatId, list);
            });
    }
}

void KLMessageReadManager::updateDB() {
    isUpdateDB_ = false;
    std::vector<std::shared_ptr<KLMessageItem>> messages;
    {
        std::lock_guard<std::mutex> guard(updateMessagesLock_);
        // Swapping under the lock hands the whole pending list to this run and leaves
        // updateMessages_ empty, so the database write runs without holding the lock.
        messages.swap(updateMessages_);
    }
    if (!messages.empty()) KLMessageDBHelper::updateMessagesRead(messages);
}

void KLMessageReadManager::applicationWillTerminateNoti() {
    // Ids still in readCache_ when the app ends are stored as read records so the next sign-in
    // re-sends them; the cache itself is not cleared.
    std::lock_guard<std::mutex> guard(readCacheLock_);
    for (const auto& [key, list] : readCache_) {
        if (!list.empty()) KLReadRecordDBHelper::insertReadRecordWithChatIdRecordIds(conversationOfKey(key), list);
    }
}

void KLMessageReadManager::reReqForFailReadMessage() {
    auto self = shared_from_this();
    // The table read runs off the main thread. Each stored record becomes a bare message carrying
    // only chat id and message id, and insertRecordForRead moves the scheduling back to the main
    // thread. These messages also reach updateMessages_ and so the flag store.
    fnd::globalQueue().async([self] {
        for (const auto& record : KLReadRecordDBHelper::selectAllFailReadRecords()) {
            if (!record || record->messageId() == 0) continue;
            auto message = std::make_shared<KLMessageItem>();
            message->setChatId(record->contactId());
            message->setMsgid(record->messageId());
            self->insertRecordForRead(message);
        }
    });
}

void KLMessageReadManager::clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(int32_t contactId,
                                                                                             int64_t messageId,
                                                                                             uint64_t categoryType) {
    // Every category has its unread count reset; only the notice and chat categories go on to send
    // an arrive report.
    KLChatListDBHelper::updateChatlistUnReadCountZeroWithContactIdListCategory(
        contactId, static_cast<KLChatListCategoryType>(categoryType));
    if (categoryType == KLChatListCategoryNotice) {
        // The report carries the higher of the given id and the highest stored notice id: given 40
        // with 55 stored, 55 is reported.
        const int64_t maxId = std::max(messageId, KLNoticeMessageDBHelper::selectMaxMessageIdWithMsgType(contactId));
        reqForReceiveMessageCountWithContactIdMessageIdMessageCode(contactId, maxId, kKLArriveCodeNotice);
    } else if (categoryType == KLChatListCategoryChat) {
        // The conversation's messages are marked viewed first. A missing latest message counts as
        // 0, and the report is skipped when both ids are 0.
        KLMessageDBHelper::updateMessagesViewedWithChatId(contactId);
        auto latest = KLMessageDBHelper::selectLocalMaxMessageIdWithChatId(contactId);
        const int64_t maxId = std::max(messageId, latest ? latest->msgid() : int64_t{0});
        if (maxId != 0) reqForReceiveMessageCountWithContactIdMessageIdMessageCode(contactId, maxId, kKLArriveCodeChat);
    }
}

void KLMessageReadManager::reqForReceiveMessageCountWithContactIdMessageIdMessageCode(int32_t contactId,
                                                                                    int64_t messageId,
                                                                                    uint64_t messageCode) {
    auto stored = KLReadRecordDBHelper::selectReceiveMessageWithContactIdMessageCode(contactId, messageCode);
    // Skipped only when a stored report for a higher id was already accepted and this id is
    // nonzero. Stored 50 accepted with new 40 skips; stored 50 not accepted, or a new id of 0,
    // sends anyway.
    if (stored && stored->messageId() > messageId && stored->isSuccess() && messageId != 0) return;
    // Recorded as not yet accepted before sending, so without a state 0 answer the row stays
    // unaccepted for the offline sync to send again.
    KLReadRecordDBHelper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(contactId, messageId,
                                                                                        messageCode, false);
    fnd::Json params = {
        {"code", std::to_string(messageCode)},
        {"srcid", std::to_string(contactId)},
        {"max_msgid", std::to_string(messageId)},
    };
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kArriveInterface, params,
        [contactId, messageId, messageCode](uint64_t state, int32_t, const std::string&, const fnd::Json&) {
            // A nonzero state leaves the row unaccepted.
            if (state != 0) return;
            // The row is read again rather than reusing the one read before sending, since other
            // reports for the same conversation and code may have been stored while this one was
            // in flight.
            auto now = KLReadRecordDBHelper::selectReceiveMessageWithContactIdMessageCode(contactId, messageCode);
            if (now) {
                // A later report sent meanwhile is already stored: whether it was accepted
                // or still waits, this older one must not take its place.
                if (now->messageId() > messageId) return;
                if (now->messageId() == messageId && now->isSuccess() && messageId != 0) return;
            }
            // Reached when no later id is stored and the same id is not already accepted, e.g. row
            // 40 unaccepted and this report for 40: it becomes accepted.
            KLReadRecordDBHelper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(contactId, messageId,
                                                                                                messageCode, true);
        });
}
