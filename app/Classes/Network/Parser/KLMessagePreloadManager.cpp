/*
 * Brings the local message store up to date with the service after a gap. syncChatlist first
 * reports the arrive records the service has not accepted, then startPreloading picks the version
 * to start after, and syncMessageListWithMaxVersionIdRepull asks for one page at a time. Each
 * reply is stored on a high-priority global queue in one transaction per page, while a
 * per-conversation entry gathers the newest message and the new unread count. On the last page,
 * finishSync writes the conversation rows, drops the saved version and, on the main thread, posts
 * the stored messages and starts the live parser. Any failure goes through retryRequestSysn back
 * to syncChatlist after a delay that grows with the number of attempts.
 */
#include "KLMessagePreloadManager.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>

#include "KLMessageUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageParserManager.h"
#include "KLMessageReadRecordItem.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLNoticeMessageItem.h"
#include "KLReadRecordDBHelper.h"
#include "KLUdpNetwork.h"
#include "KLLocalizedString.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "kits/KLStringHelpers.h"
#include "ui/Application.h"

namespace {

// The two requests of the sync. The first reports arrive records the service has not accepted; the
// second fetches the pages.
constexpr const char* kArriveBatchInterface = "msg.member.msg.arriveBatch";
constexpr const char* kSyncInterface = "msg.member.msg.sync";

// The entry with its "content" text parsed into an object (removed when it does not parse).
fnd::Json withParsedContent(const fnd::Json& entry) {
    fnd::Json copy = entry;
    auto it = copy.find("content");
    if (it == copy.end() || it->is_object()) return copy;
    // The input is const, so the change is made on a copy. Content that is neither a string nor an
    // object (a number, an array) leaves parsed empty and is erased, as is a string that does not
    // parse.
    std::optional<fnd::Json> parsed;
    if (it->is_string()) parsed = kl_JSONObject(it->get_ref<const std::string&>());
    if (parsed) {
        *it = std::move(*parsed);
    } else {
        copy.erase(it);
    }
    return copy;
}

// Gives 0 for a non-object, a missing key or a null value, so a page without "end" or "clear"
// reads as not set.
int64_t readNumber(const fnd::Json& object, const char* key) {
    const fnd::Json* v = object.is_object() ? fnd::jsonPath(object, key) : nullptr;
    return v ? fnd::jsonInt64(*v) : 0;
}

// Keeps the last of records sharing a key, in the order of those last ones: a page that
// carries a message and its later recall stores the recall, and the one transaction of
// the page is not failed by the repeated key.
template <class T, class Key>
std::vector<std::shared_ptr<T>> keepLastOfEachKey(const std::vector<std::shared_ptr<T>>& records, Key keyOf) {
    // The first pass records the last index of each non-empty key. For example, records [A(g1),
    // B(g2), C(g1)] give last {g1:2, g2:1}, and the second pass keeps B then C.
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < records.size(); ++i) {
        std::string key = keyOf(*records[i]);
        if (!key.empty()) last[key] = i;
    }
    std::vector<std::shared_ptr<T>> out;
    for (size_t i = 0; i < records.size(); ++i) {
        std::string key = keyOf(*records[i]);
        // Records whose key is empty are all kept, since no repeat can be detected for them.
        if (key.empty() || last[key] == i) out.push_back(records[i]);
    }
    return out;
}

}  // namespace

// The heap-held shared_ptr is never deleted, so the instance outlives static destruction.
KLMessagePreloadManager& KLMessagePreloadManager::shared() {
    static auto* instance = new std::shared_ptr<KLMessagePreloadManager>(create());
    return **instance;
}

std::shared_ptr<KLMessagePreloadManager> KLMessagePreloadManager::create() {
    return std::shared_ptr<KLMessagePreloadManager>(new KLMessagePreloadManager());
}

// One saved version per account: for uid 42 the key is the constant followed by "_42", so another
// user's sync never resumes from it.
std::string KLMessagePreloadManager::syncMessageTimeKey() {
    return std::string(kSyncMessageTimeKey) + "_" + std::to_string(KLAccountManager::currentUid());
}

KLMessageList KLMessagePreloadManager::syncAllChatMessages() const {
    // Hands out a copy taken under the lock, so callers never see the vector while a page is being
    // appended.
    std::lock_guard<std::mutex> guard(syncAllChatMessagesLock_);
    return syncAllChatMessages_;
}

std::vector<std::shared_ptr<KLPreloadChatlistItem>> KLMessagePreloadManager::chatLastMsgList() const {
    std::lock_guard<std::mutex> guard(chatLastMsgListLock_);
    return chatLastMsgList_;
}

std::vector<std::shared_ptr<KLPreloadChatlistItem>> KLMessagePreloadManager::noticeLastMsgList() const {
    std::lock_guard<std::mutex> guard(noticeLastMsgListLock_);
    return noticeLastMsgList_;
}

// isShouldReSyncChatlist_ is left alone here; only finishSync and a sign-out in
// syncMessageListWithMaxVersionIdRepull clear it.
void KLMessagePreloadManager::clearSyncFlags() {
    isSyncChatlist_ = false;
    isParserSyncData_ = false;
}

// ---- 1. Start: the unaccepted arrive reports first.

void KLMessagePreloadManager::syncChatlist() {
    // A call during a running sync is dropped. Only once a page is being stored
    // (isParserSyncData_) does it leave a re-sync for finishSync to start.
    if (isSyncChatlist_) {
        if (isParserSyncData_) isShouldReSyncChatlist_ = true;
        return;
    }
    isSyncChatlist_ = true;
    isParserSyncData_ = false;

    auto reports = KLReadRecordDBHelper::selectAllFailReceiveMessages();
    // With nothing to report, the arrive request is skipped and the sync goes straight to the
    // pages.
    if (reports.empty()) {
        startPreloading();
        return;
    }
    fnd::Json msgs = fnd::Json::array();
    for (const auto& r : reports) {
        if (!r) continue;
        // Each unaccepted record becomes {max_msgid, code, srcid}. The array is sent as one JSON
        // text under "msgs".
        msgs.push_back({{"max_msgid", r->messageId()}, {"code", r->messageCode()}, {"srcid", r->contactId()}});
    }
    // The capture keeps the manager alive until the reply comes, however long that takes.
    auto self = shared_from_this();
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kArriveBatchInterface, {{"msgs", kl_JSONString(msgs)}},
        [self](uint64_t state, int32_t, const std::string&, const fnd::Json& data) {
            // Any non-success state, local or from the service, restarts the whole sync through
            // the retry path, arrive report included.
            if (state != 0) {
                self->retryRequestSysn();
                return;
            }
            KLMessageReadRecordList accepted;
            // Only the records the service lists back are marked accepted. The rest stay in the
            // table and are reported again at the next sync.
            if (data.is_array()) {
                for (const auto& e : data) {
                    if (!e.is_object()) continue;
                    auto record = std::make_shared<KLMessageReadRecordItem>();
                    KLMessageReadRecordItem::jsonMapping().apply(*record, e);
                    accepted.push_back(record);
                }
            }
            if (!accepted.empty()) KLReadRecordDBHelper::updateReceiveMessageSuccess(accepted);
            // Preloading starts even when the reply accepted nothing, so a stuck report never
            // blocks the sync.
            self->startPreloading();
        });
}

void KLMessagePreloadManager::resetSyncChatlistStatus() {
    // Only while a sync is running: it marks a re-sync and stops the parser, which discards the
    // texts waiting in it.
    if (!isSyncChatlist_) return;
    isShouldReSyncChatlist_ = true;
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
}

// ---- 2. Preparing: the version to start after.

void KLMessagePreloadManager::startPreloading() {
    auto& defaults = fnd::UserDefaults::standard();
    const std::string key = syncMessageTimeKey();
    int64_t version = 0;
    // This code saves the version as decimal text. The integer read covers a value stored as a
    // number, and text that strtoll cannot read gives 0, which then falls back to the local
    // maximum.
    if (auto text = defaults.stringForKey(key)) {
        version = std::strtoll(text->c_str(), nullptr, 10);
    } else {
        version = defaults.integerForKey(key);
    }
    // Taken before any page is stored, so the unread counting in the entries covers only messages
    // newer than what the device held when this sync began.
    syncLocalMaxChatMessageId_ = KLMessageDBHelper::selectLocalMaxMessageId();
    syncLocalMaxNoticeMessageId_ = KLNoticeMessageDBHelper::selectLocalMaxMessageId();
    if (version == 0) {
        // Without a saved version the sync starts after the highest version held locally. For
        // example, chat 1200 and notice 1350 give 1350.
        version = std::max(KLMessageDBHelper::selectLocalMaxVersion(), KLNoticeMessageDBHelper::selectLocalMaxVersion());
        // Kept until the sync ends, so a sync that breaks off starts from here again.
        defaults.setString(key, std::to_string(version));
        defaults.synchronize();
    }
    syncMessageListWithMaxVersionIdRepull(version, "");
}

// ---- 3. One page.

void KLMessagePreloadManager::syncMessageListWithMaxVersionIdRepull(int64_t maxVersionId, const std::string& repull) {
    // With nobody signed in, the sync ends with no retry, and any re-sync asked for meanwhile is
    // dropped too.
    if (KLAccountManager::currentUid() <= 0) {
        clearSyncFlags();
        isShouldReSyncChatlist_ = false;
        return;
    }
    // "2,5" asks for notices and chat messages, the two codes parserPerloadingData keeps. The
    // version goes as text and "repull" only when non-empty.
    fnd::Json params = {{"max_ver", std::to_string(maxVersionId)}, {"code", "2,5"}};
    if (!repull.empty()) params["repull"] = repull;
    auto self = shared_from_this();
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kSyncInterface, params, [self](uint64_t state, int32_t, const std::string&, const fnd::Json& data) {
            if (state != 0) {
                self->retryRequestSysn();
                return;
            }
            // The reply comes on the main thread; the page's data is copied into the block and
            // stored off that thread.
            fnd::globalQueue(fnd::QueuePriority::High).async([self, data] { self->parserPerloadingData(data); });
        });
}

// ---- 4. Storing a page (global queue).

void KLMessagePreloadManager::parserPerloadingData(const fnd::Json& data) {
    // From here on, a syncChatlist call during this sync is turned into a re-sync rather than
    // ignored.
    isParserSyncData_ = true;
    // A "clear" of 1 or more makes the page replace every stored message of its kind instead of
    // only those with the same guids or ids.
    const int64_t clear = readNumber(data, "clear");
    const int64_t end = readNumber(data, "end");

    std::vector<fnd::Json> chats, notices;
    const fnd::Json* list = data.is_object() ? fnd::jsonPath(data, "list") : nullptr;
    if (list && list->is_array()) {
        for (const auto& entry : *list) {
            if (!entry.is_object()) continue;
            fnd::Json parsed = withParsedContent(entry);
            const int64_t code = readNumber(parsed, "code");
            // Entries of any other code are dropped.
            if (code == 5) {
                chats.push_back(std::move(parsed));
            } else if (code == 2) {
                notices.push_back(std::move(parsed));
            }
        }
    }
    if (!chats.empty() || !notices.empty()) {
        // One page is deleted and inserted in one transaction: a failed insert must not
        // leave the local copies (and their downloaded files' paths) deleted.
        KLMessageList stored;
        auto db = KLDatabaseManager::userDatabaseForTransactionUse();
        const bool committed = db && db->withTransaction([&] {
            // Returning false leaves nothing committed, so the page goes to the retry path
            // instead.
            if (KLDatabaseManager::userDatabaseForTransactionUse() != db) return false;  // reopened meanwhile
            // Chats are stored before notices; if the chats fail, the notices are not tried and
            // the whole page is rolled back.
            return (chats.empty() || storeChatMessages(chats, clear >= 1, stored)) &&
                   (notices.empty() || storeNotices(notices, clear >= 1));
        });
        // The saved version was kept, so the retry asks again from the same starting point.
        if (!committed) {
            KLLogError("Message_Sync_StoreFailed: the page is asked for again");
            retryRequestSysn();
            return;
        }
        std::lock_guard<std::mutex> guard(syncAllChatMessagesLock_);
        // Kept until finishSync hands every page's messages over in one notification.
        syncAllChatMessages_.insert(syncAllChatMessages_.end(), stored.begin(), stored.end());
    }

    // A stored page ends the run of failures.
    syncRandomTime_ = 1;
    // An "end" of 1 marks the last page; any other value asks for another.
    if (end == 1) {
        finishSync();
        return;
    }
    const fnd::Json* repull = data.is_object() ? fnd::jsonPath(data, "repull") : nullptr;
    // Later pages go out with max_ver "0" and the reply's "repull" text, or "" when it is missing
    // or not readable as text.
    syncMessageListWithMaxVersionIdRepull(0, repull ? fnd::readString(*repull).value_or("") : "");
}

bool KLMessagePreloadManager::storeChatMessages(const std::vector<fnd::Json>& envelopes, bool clear,
                                                KLMessageList& stored) {
    // Read once per page to tell the user's own recalls from the other side's for the recall text.
    const int64_t uid = KLAccountManager::currentUid();
    KLMessageList built;
    for (const auto& envelope : envelopes) {
        auto message = KLMessageItem::parserOnlineMessage(envelope);
        if (!message) continue;
        if (message->msgType() == KLMessageTypeRecalled) {
            message->setContent(KLLocalizedString(message->fromId() == uid ? "你撤回了一条消息" : "对方撤回了一条消息"));
        }
        built.push_back(message);
    }
    // One record per guid, the last one winning, so a message and its later recall on the same
    // page store only the recall.
    KLMessageList messages =
        keepLastOfEachKey(built, [](const KLMessageItem& m) { return m.guid().value_or(""); });

    std::string guids;
    for (const auto& m : messages) {
        if (m->guid() && !m->guid()->empty()) guids += *m->guid() + ",";
        // The entries are updated before storing. If the transaction then fails, what they already
        // gathered stays in them.
        configChatlistLastChatMessage(m);
    }
    // Drops the trailing comma: "g1,g2," becomes "g1,g2".
    if (!guids.empty()) guids.pop_back();

    // What the device already holds of these messages survives the sync: downloaded files
    // and, for received voice, whether it was played.
    if (!guids.empty()) {
        // A failed select gives an empty list, so nothing local is carried over for this page.
        auto stored = KLMessageDBHelper::selectLocalMessagesWithGuids(guids).value_or(KLMessageList());
        // A linear search per message, matched on both chatId and guid.
        auto twinOf = [&stored](const KLMessageItem& m) -> std::shared_ptr<KLMessageItem> {
            for (const auto& s : stored) {
                if (s && s->chatId() == m.chatId() && s->guid() == m.guid()) return s;
            }
            return nullptr;
        };
        for (auto& m : messages) {
            const auto type = m->msgType();
            if (type == KLMessageTypeVoice) {
                if (auto twin = twinOf(*m)) {
                    // The played state is kept only for received voice; the user's own voice keeps
                    // the value the service sent.
                    if (!m->isMyMsg()) m->setIsRead(twin->isRead());
                    m->setFilepath(twin->filepath());
                }
            } else if (type == KLMessageTypeImage || type == KLMessageTypeFile || type == KLMessageTypeShortVideo) {
                if (auto twin = twinOf(*m)) {
                    m->setFilepath(twin->filepath());
                    m->setFilename(twin->filename());
                }
            }
        }
    }

    // With clear, every message is deleted; otherwise those sharing a guid, and with no guids
    // nothing, which counts as success. Both the delete and the insert run in the caller's
    // transaction, so a failed insert also undoes the delete.
    const bool deleted = clear ? KLMessageDBHelper::deleteAllMessages()
                               : guids.empty() || KLMessageDBHelper::deleteMessagesWithGuids(guids);
    if (!deleted || !KLMessageDBHelper::insertMessages(messages)) return false;
    stored = std::move(messages);
    return true;
}

bool KLMessagePreloadManager::storeNotices(const std::vector<fnd::Json>& envelopes, bool clear) {
    KLNoticeMessageList built;
    for (const auto& envelope : envelopes) {
        auto notice = std::make_shared<KLNoticeMessageItem>();
        KLNoticeMessageItem::jsonMapping().apply(*notice, envelope);
        built.push_back(notice);
    }
    // Keyed by the decimal id, which is never empty, so every notice takes part in the
    // de-duplication.
    KLNoticeMessageList notices =
        keepLastOfEachKey(built, [](const KLNoticeMessageItem& n) { return std::to_string(n.messageId()); });

    std::string ids;
    for (const auto& n : notices) {
        ids += std::to_string(n->messageId()) + ",";
        configChatlistLastNoticeMessage(n);
    }
    const bool deleted = clear ? KLNoticeMessageDBHelper::deleteAllMessages()
                               : KLNoticeMessageDBHelper::deleteMessagesWithMessageIds(ids);
    return deleted && KLNoticeMessageDBHelper::insertMessages(notices);
}

// ---- 5. Entries.

void KLMessagePreloadManager::configChatlistLastChatMessage(const std::shared_ptr<KLMessageItem>& message) {
    if (!message) return;
    // One entry per conversation (chatId), found by a linear search under the list's lock.
    std::lock_guard<std::mutex> guard(chatLastMsgListLock_);
    std::shared_ptr<KLPreloadChatlistItem> entry;
    for (const auto& e : chatLastMsgList_) {
        if (e->categoryType() == KLChatListCategoryChat && e->groupId() == message->chatId()) {
            entry = e;
            break;
        }
    }
    if (!entry) {
        entry = std::make_shared<KLPreloadChatlistItem>();
        entry->setGroupId(message->chatId());
        entry->setCategoryType(KLChatListCategoryChat);
        chatLastMsgList_.push_back(entry);
    }
    entry->setLastChatMessage(message);
    // Counts only messages newer than the local maximum id that were not seen. For example, with a
    // maximum of 500, message 498 is skipped, 501 unseen adds 1, and 502 already seen adds
    // nothing.
    if (message->msgid() > syncLocalMaxChatMessageId_ && !message->viewed()) {
        entry->setInsertUnReadCount(entry->insertUnReadCount() + 1);
    }
}

void KLMessagePreloadManager::configChatlistLastNoticeMessage(const std::shared_ptr<KLNoticeMessageItem>& notice) {
    if (!notice) return;
    std::lock_guard<std::mutex> guard(noticeLastMsgListLock_);
    std::shared_ptr<KLPreloadChatlistItem> entry;
    for (const auto& e : noticeLastMsgList_) {
        // Notices are grouped by their type, which serves as the row's group id.
        if (e->categoryType() == KLChatListCategoryNotice && e->groupId() == notice->msgType()) {
            entry = e;
            break;
        }
    }
    if (!entry) {
        entry = std::make_shared<KLPreloadChatlistItem>();
        entry->setGroupId(notice->msgType());
        entry->setCategoryType(KLChatListCategoryNotice);
        noticeLastMsgList_.push_back(entry);
    }
    entry->setLastNoticeMessage(notice);
    if (notice->messageId() > syncLocalMaxNoticeMessageId_ && !notice->viewed()) {
        entry->setInsertUnReadCount(entry->insertUnReadCount() + 1);
    }
}

// ---- 6. Retrying.

void KLMessagePreloadManager::retryRequestSysn() {
    // The flags are cleared at once, so the delayed syncChatlist is not turned away as a second
    // call.
    clearSyncFlags();
    auto self = shared_from_this();
    fnd::RunLoop::main().dispatch([self] {
        // A user who signed out meanwhile ends the retries.
        if (KLAccountManager::currentUid() <= 0) return;
        const double delay = self->getSyncRandomTime();
        fnd::after(delay, [self] { self->syncChatlist(); });
        // The count grows with each failure, and a stored page sets it back to 1.
        self->syncRandomTime_ += 1;
    });
}

double KLMessagePreloadManager::getSyncRandomTime() const {
    // Attempts 1 and 2 wait 1 s, 3 to 9 wait 2 s, and from 10 on the wait is a whole number of
    // seconds drawn from 3 to 10.
    const int32_t attempts = syncRandomTime_;
    if (attempts < 3) return 1.0;
    if (attempts < 10) return 2.0;
    // One generator per thread, seeded once, so draws need no lock.
    static thread_local std::mt19937 rng{std::random_device{}()};
    return 3.0 + static_cast<double>(std::uniform_int_distribution<int>(0, 7)(rng));
}

// ---- 7. Finishing.

void KLMessagePreloadManager::finishSync() {
    std::vector<std::shared_ptr<KLPreloadChatlistItem>> chatEntries, noticeEntries;
    {
        std::lock_guard<std::mutex> guard(chatLastMsgListLock_);
        // The entries are swapped out under their locks, so the next sync starts with empty lists.
        chatEntries.swap(chatLastMsgList_);
    }
    {
        std::lock_guard<std::mutex> guard(noticeLastMsgListLock_);
        noticeEntries.swap(noticeLastMsgList_);
    }
    KLChatList inserts, updates;
    auto sortRow = [&](const std::shared_ptr<KLChatListItem>& row) {
        if (!row) return;
        (row->chatlistExisted() ? updates : inserts).push_back(row);
    };
    // Each entry becomes one row; rows found in the database go to the update list, new ones to
    // the insert list.
    for (const auto& e : chatEntries) sortRow(backChatlistWithLastChatMessageUnReadCountAdd(e->lastChatMessage(), e->insertUnReadCount()));
    for (const auto& e : noticeEntries) sortRow(backChatlistWithLastNoticeMessageUnReadCountAdd(e->lastNoticeMessage(), e->insertUnReadCount()));
    if (!inserts.empty()) KLChatListDBHelper::insertChatListItems(inserts);
    if (!updates.empty()) KLChatListDBHelper::updateChatListItems(updates);

    auto& defaults = fnd::UserDefaults::standard();
    // With the saved version gone, the next sync starts after the highest local version again.
    defaults.remove(syncMessageTimeKey());
    defaults.synchronize();

    auto self = shared_from_this();
    fnd::RunLoop::main().post([self] {
        auto stored = std::make_shared<KLMessageList>();
        {
            std::lock_guard<std::mutex> guard(self->syncAllChatMessagesLock_);
            // Every stored message is handed to the notification, and the list is left empty for
            // the next sync.
            stored->swap(self->syncAllChatMessages_);
        }
        fnd::NotificationCenter::defaultCenter().post(KLMessageCenterSyncChatlistDataFinishNoti, stored);
        // When a re-sync was asked for, the sync starts over without starting the parser; the
        // parser runs only after a sync with no such request.
        if (self->isShouldReSyncChatlist_) {
            self->isShouldReSyncChatlist_ = false;
            self->clearSyncFlags();
            self->syncChatlist();
            return;
        }
        KLMessageParserManager::shared().updateParserState(KLMessageParserStateRunning);
        self->clearSyncFlags();
        auto& app = ui::Application::shared();
        // The badge is set from the stored unread count only while the app is in the background.
        if (app.applicationState() == ui::ApplicationState::Background) {
            app.setApplicationIconBadgeNumber(KLChatListDBHelper::selectUnReadMessageCount());
        }
    });
}

// ---- 8, 9. Conversation rows.

std::shared_ptr<KLChatListItem> KLMessagePreloadManager::backChatlistWithLastChatMessageUnReadCountAdd(
    const std::shared_ptr<KLMessageItem>& message, int32_t unReadCountAdd) {
    if (!message) return nullptr;
    auto summary = KLMessageUtility::displayMessageTextContent(*message);
    auto row = KLChatListDBHelper::selectChatListItemWithContactId(message->chatId());
    // An existing row always gains the unread count and keeps the later time. Its summary fields
    // change only when it holds no draft and the message is not older than the row's. For example,
    // a row at msgid 700 given message 650 changes only its count and time.
    if (row) {
        row->setUnReadCount(row->unReadCount() + unReadCountAdd);
        row->setLastMsgTime(std::max(row->lastMsgTime(), message->msgTime()));
        if (row->remindState() != KLChatUserRemindStateDraft && message->msgid() >= row->msgid()) {
            row->setMsgStatus(message->status());
            row->setContent(summary);
            row->setGuid(message->guid());
            row->setMsgid(message->msgid());
            row->setIsMyMsg(message->isMyMsg());
        }
        row->setChatlistExisted(true);
        return row;
    }

    row = std::make_shared<KLChatListItem>();
    auto seller = KLAccountManager::currentAccountSeller();
    // The seller's service uid is stored as text; when it is missing, 0 is used.
    const int64_t serviceUid = seller && seller->serviceUid() ? std::strtoll(seller->serviceUid()->c_str(), nullptr, 10) : 0;
    // A matching contact supplies the names; without one, the row shows the seller's service name
    // and logo.
    if (auto contact = KLContactListDBHelper::selectContactWithGroupIdContactId(message->chatId(), serviceUid)) {
        row->setContactId(contact->contactId());
        row->setGroupId(contact->groupId());
        row->setNickname(contact->nickname());
        row->setAvatarUrl(contact->avatarUrl());
    } else {
        row->setGroupId(message->chatId());
        row->setContactId(serviceUid);
        if (seller) {
            row->setNickname(seller->serviceName());
            row->setAvatarUrl(seller->serviceLogo());
        }
    }
    row->setUnReadCount(unReadCountAdd);
    row->setLastMsgTime(message->msgTime());
    row->setContent(summary);
    row->setMsgStatus(message->status());
    row->setGuid(message->guid());
    row->setMsgid(message->msgid());
    row->setIsMyMsg(message->isMyMsg());
    // Marked as new, so finishSync inserts this row rather than updating it.
    row->setChatlistExisted(false);
    return row;
}

std::shared_ptr<KLChatListItem> KLMessagePreloadManager::backChatlistWithLastNoticeMessageUnReadCountAdd(
    const std::shared_ptr<KLNoticeMessageItem>& notice, int32_t unReadCountAdd) {
    if (!notice) return nullptr;
    // Notice rows are kept one per notice type.
    auto row = KLChatListDBHelper::selectNoticeItemWithType(notice->msgType());
    const bool existed = row != nullptr;
    if (existed) {
        row->setUnReadCount(row->unReadCount() + unReadCountAdd);
    } else {
        row = std::make_shared<KLChatListItem>();
        row->setCategoryType(KLChatListCategoryNotice);
        row->setGroupId(notice->msgType());
        row->setUnReadCount(unReadCountAdd);
    }
    const auto& name = notice->noticeName();
    // A missing or empty notice name falls back to the localised default title.
    row->setNickname(name && !name->empty() ? *name : KLLocalizedString("消息通知"));
    row->setAvatarUrl(notice->noticeAvatar());
    // The notice's time is clamped to the int64 range before it is stored as the row's time.
    row->setLastMsgTime(fnd::clampToInt64(notice->time()));
    row->setContent(notice->title());
    row->setChatlistExisted(existed);
    return row;
}
