#include "KLMessageParserManager.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListDBHelper.h"
#include "KLContactItem.h"
#include "KLDatabaseManager.h"
#include "KLLogManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLNoticeMessageItem.h"
#include "KLLocalizedString.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Scrub.h"
#include "kits/KLStringHelpers.h"

namespace {

// Unread rules of the conversation row update.
constexpr int64_t kUnreadAddOne = 1;
constexpr int64_t kUnreadKeep = 3;

// Hands a post to the main thread without waiting for it.
void postOnMainLater(const char* name, std::shared_ptr<void> object = nullptr) {
    fnd::RunLoop::main().post([name, object = std::move(object)] {
        fnd::NotificationCenter::defaultCenter().post(name, object);
    });
}

// The envelope with its "content" text replaced by the parsed object; a content that does
// not parse is removed.
fnd::Json withParsedContent(fnd::Json copy) {
    auto it = copy.find("content");
    if (it == copy.end()) return copy;
    if (it->is_string()) {
        if (auto parsed = kl_JSONObject(it->get_ref<const std::string&>())) {
            *it = std::move(*parsed);
            return copy;
        }
    } else if (it->is_object()) {
        return copy;
    }
    copy.erase(it);
    return copy;
}

// The "%@" text of a value: texts as they are, numbers in decimal.
std::string describe(const fnd::Json* value) {
    if (!value) return "";
    return fnd::readString(*value).value_or("");
}

std::mutex& callSignalLock() {
    static std::mutex lock;
    return lock;
}

KLMessageParserManager::CallSignalHandler& callSignalHandler() {
    static KLMessageParserManager::CallSignalHandler handler;
    return handler;
}

void handleCallSignal(const std::shared_ptr<fnd::Json>& content, int64_t handletype) {
    KLMessageParserManager::CallSignalHandler handler;
    {
        std::lock_guard<std::mutex> hold(callSignalLock());
        handler = callSignalHandler();
    }
    if (handler) handler(content, handletype);
    else KLLogWarn("通话信令无人处理 handletype=%lld", static_cast<long long>(handletype));
}

// One transaction per message: the repeat check by guid, the message's row and its
// conversation row with the unread count, all committed together (or, on a failure,
// none of them). The repeat check inside it means no other writer can store the same
// guid between the check and the insert. A recall of a known message is stored over it
// instead of dropped (and counts as inserted).
KLStoreOutcome storeReceivedMessage(const std::shared_ptr<KLMessageItem>& message, bool recall) {
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    if (!db) return KLStoreOutcome::Failed;
    KLStoreOutcome outcome = KLStoreOutcome::Failed;
    const bool committed = db->withTransaction([&] {
        using C = KLMessageItem::Columns;
        auto table = db->table<KLMessageItem>(KLDatabaseManager::kMessageTable);
        if (!table) return false;
        const auto& guid = message->guid();
        bool known = false;
        if (guid && !guid->empty()) {
            auto found = table->count(C::guid() == guid);
            if (!found) return false;
            known = *found > 0;
        }
        if (known && !recall) {
            outcome = KLStoreOutcome::AlreadyStored;
            return true;
        }
        const bool saved = known ? table->update({C::content(), C::msgType()}, *message, C::guid() == guid)
                                 : table->insert(*message);
        if (!saved) return false;
        // A received message counts as unread unless already seen; a recall of a known
        // message leaves the count. The row is changed in this same transaction: a row
        // that cannot be stored takes the message back with it.
        const bool keepUnread = known || (!recall && message->viewed());
        if (!KLChatListDBHelper::receivedMessageWithUpdateChatlistInTransaction(
                *db, *message, keepUnread ? kUnreadKeep : kUnreadAddOne, 0))
            return false;
        outcome = KLStoreOutcome::Inserted;
        return true;
    });
    return committed ? outcome : KLStoreOutcome::Failed;
}

}  // namespace

void KLMessageParserManager::setCallSignalHandler(CallSignalHandler handler) {
    std::lock_guard<std::mutex> hold(callSignalLock());
    callSignalHandler() = std::move(handler);
}

KLMessageParserManager& KLMessageParserManager::shared() {
    // Never destroyed: drains and the IM library's thread may still reach it at exit.
    static auto* instance = new std::shared_ptr<KLMessageParserManager>(create());
    return **instance;
}

std::shared_ptr<KLMessageParserManager> KLMessageParserManager::create() {
    return std::shared_ptr<KLMessageParserManager>(new KLMessageParserManager());
}

fnd::DispatchQueue& KLMessageParserManager::parserQueue() {
    static auto* queue = new fnd::SerialQueue("com.kelvor.message.parser.queue");
    return *queue;
}

double KLMessageParserManager::parseInterval() const {
    std::lock_guard<std::mutex> guard(lock_);
    return parseInterval_;
}

void KLMessageParserManager::setParseInterval(double seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    parseInterval_ = seconds > 0 ? seconds : 0;
}

void KLMessageParserManager::updateParserState(uint64_t state) {
    if (state == KLMessageParserStateRunning) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            parserState_ = KLMessageParserStateRunning;
        }
        scheduleDrain();
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (state == KLMessageParserStatePause) {
        parserState_ = KLMessageParserStatePause;
        return;
    }
    if (parserState_ != KLMessageParserStatePause) parserState_ = KLMessageParserStateStop;
    waitingByText_.clear();
    messageList_.clear();
}

void KLMessageParserManager::receivedOnlineMessage(const std::string& text, im::PushAck ack) {
    if (text.empty()) {
        if (ack) ack();
        return;
    }
    bool running = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::shared_ptr<Group> group;
        if (auto it = waitingByText_.find(std::string_view(text)); it != waitingByText_.end()) {
            group = it->second;
        } else {
            group = std::make_shared<Group>();
            group->text = text;
            // The key views the group's own copy, which lives as long as the entry.
            waitingByText_.emplace(std::string_view(group->text), group);
        }
        if (ack) group->acks.push_back(std::move(ack));
        messageList_.push_back(std::move(group));
        running = parserState_ == KLMessageParserStateRunning;
    }
    if (running) scheduleDrain();
}

std::string KLMessageParserManager::parserState() const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::to_string(static_cast<uint64_t>(parserState_));
}

std::vector<std::string> KLMessageParserManager::messageList() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> texts;
    texts.reserve(messageList_.size());
    for (const auto& g : messageList_)
        if (!g->taken) texts.push_back(g->text);
    return texts;
}

void KLMessageParserManager::scheduleDrain() {
    auto self = shared_from_this();
    parserQueue().async([self] { self->startParserMessage(); });
}

bool KLMessageParserManager::takeNextText(std::string& text, std::vector<im::PushAck>& acks) {
    acks.clear();
    std::lock_guard<std::mutex> guard(lock_);
    // Entries of a group taken earlier are skipped: each is popped once, so a burst of n
    // texts costs O(n) in all however long the backlog.
    while (!messageList_.empty() && messageList_.front()->taken) messageList_.pop_front();
    if (messageList_.empty()) return false;
    auto group = std::move(messageList_.front());
    messageList_.pop_front();
    group->taken = true;
    waitingByText_.erase(group->text);
    text = std::move(group->text);
    acks = std::move(group->acks);
    return true;
}

void KLMessageParserManager::startParserMessage() {
    // The pause after a text is a timer on the parser queue rather than a sleep, so the
    // queue's thread is not held and the pause follows the virtual clock in tests.
    if (pauseRunning_) return;
    const double interval = parseInterval();
    std::string text;
    std::vector<im::PushAck> acks;
    while (takeNextText(text, acks)) {
        if (text.empty() || parseText(text)) {
            for (const auto& ack : acks) ack();
        } else {
            KLLogWarn("Message_Parser_NotStored: the push stays with the service until the next sign-in");
        }
        if (interval > 0) {
            pauseRunning_ = true;
            auto self = shared_from_this();
            fnd::after(interval, parserQueue(), [self] {
                self->pauseRunning_ = false;
                self->startParserMessage();
            });
            return;
        }
    }
}

bool KLMessageParserManager::parseText(const std::string& text) {
    auto parsed = fnd::tryParseJson(text);
    if (!parsed) {
        KLLogError("%s", fnd::scrubbedExcerpt("Message_Parser_Error = " + text, 512).c_str());
        return true;
    }
    if (!parsed->is_object()) return true;
    const fnd::Json* code = fnd::jsonPath(*parsed, "code");
    switch (code ? fnd::jsonInt64(*code) : 0) {
        case kKLPushCodeCommand:
            return msessageTypeOfRefreshNotice(*parsed);
        case kKLPushCodeChat:
            // The parsed envelope is ours: handed on without a copy.
            return customerServiceMessage(std::move(*parsed));
        case kKLPushCodeNotice:
            return msessageTypeOfNotice(*parsed);
        default:
            return true;
    }
}

bool KLMessageParserManager::messageTypeOfCustomerServiceMessage(const fnd::Json& dict) {
    return customerServiceMessage(dict);
}

bool KLMessageParserManager::customerServiceMessage(fnd::Json envelope) {
    auto message = KLMessageItem::parserOnlineMessage(withParsedContent(std::move(envelope)));
    if (!message) return true;
    // A message that could not be stored must not show up in the conversation list or on
    // the chat screen: it would vanish again at the next load. It comes again instead.
    const KLStoreOutcome stored = storeReceivedMessage(message, false);
    if (stored == KLStoreOutcome::Failed) return false;
    if (stored == KLStoreOutcome::AlreadyStored) return true;
    postOnMainLater(KLMessageCenterDidReceivedMessageNoti, message);
    return true;
}

bool KLMessageParserManager::msessageTypeOfNotice(const fnd::Json& dict) {
    auto notice = std::make_shared<KLNoticeMessageItem>();
    KLNoticeMessageItem::jsonMapping().apply(*notice, withParsedContent(dict));
    // Stored already under its id: dealt with. Not stored: the push comes again later.
    const KLStoreOutcome stored = KLNoticeMessageDBHelper::storeReceivedNotice(notice);
    if (stored != KLStoreOutcome::Inserted) return stored == KLStoreOutcome::AlreadyStored;
    KLChatListDBHelper::receivedNoticeWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(notice, kUnreadAddOne, 0);
    postOnMainLater(KLMessageCenterDidReceivedNoticeMessageNoti, notice);
    return true;
}

void KLMessageParserManager::messageTypeOfLogPullMessage(const fnd::Json& dict) {
    const fnd::Json* data = fnd::jsonPath(dict, "data");
    auto item = std::make_shared<KLLogItem>();
    if (data && data->is_object()) {
        item->pullId = describe(fnd::jsonPath(*data, "pull_id"));
        item->startTime = describe(fnd::jsonPath(*data, "stime"));
        item->endTime = describe(fnd::jsonPath(*data, "etime"));
    }
    auto hand = [item] { KLLogManager::sharedLogManager().didReceivePullLogReq(item); };
    if (fnd::isMainThread()) hand();
    else fnd::RunLoop::main().post(hand);
}

bool KLMessageParserManager::msessageTypeOfRefreshNotice(const fnd::Json& dict) {
    fnd::Json envelope = withParsedContent(dict);
    auto it = envelope.find("content");
    if (it == envelope.end() || !it->is_object()) return true;
    auto content = std::make_shared<fnd::Json>(*it);
    const fnd::Json* typeValue = fnd::jsonPath(*content, "type");
    const int64_t type = typeValue ? fnd::jsonInt64(*typeValue) : 0;

    if (type == kKLCommandTypeCallSignal) {
        const fnd::Json* handleValue = fnd::jsonPath(*content, "handletype");
        const int64_t handletype = handleValue ? fnd::jsonInt64(*handleValue) : 0;
        fnd::RunLoop::main().post([content, handletype] { handleCallSignal(content, handletype); });
        return true;
    }

    if (type == kKLCommandTypeRecall) {
        auto message = KLMessageItem::parserOnlineMessage(std::move(envelope));
        if (!message) return true;
        const bool own = message->fromId() == KLAccountManager::currentUid();
        message->setContent(KLLocalizedString(own ? "你撤回了一条消息" : "对方撤回了一条消息"));
        // As with a received message: what was not stored is not announced, and comes again.
        if (storeReceivedMessage(message, true) == KLStoreOutcome::Failed) return false;
        postOnMainLater(DVNotificationRevokeMessage, message);
        return true;
    }

    if (type == kKLCommandTypeRefresh) {
        const fnd::Json* pageValue = fnd::jsonPath(*content, "command.page");
        const int64_t page = pageValue ? fnd::jsonInt64(*pageValue) : 0;
        fnd::RunLoop::main().post([page] {
            if (page != 1 && page != 2) return;
            KLAccountManager::reqCurrentUserInfoComplicationBlock(nullptr);
            fnd::NotificationCenter::defaultCenter().post(KLMessageCenterOfRefreshUserInfo);
        });
    }
    return true;
}
