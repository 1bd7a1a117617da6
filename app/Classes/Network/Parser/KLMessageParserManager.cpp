#include "KLMessageParserManager.h"

#include <algorithm>
#include <functional>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListDBHelper.h"
#include "KLContactItem.h"
#include "KLDatabaseManager.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeManager.h"
#include "KLLogManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLNoticeMessageItem.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Scrub.h"
#include "kits/KLLocalizedHelper.h"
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
fnd::Json withParsedContent(const fnd::Json& dict) {
    fnd::Json copy = dict;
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

int64_t currentUid() {
    auto account = KLAccountManager::currentAccount();
    return account ? static_cast<int64_t>(account->uid()) : 0;
}

// The "%@" text of a value: texts as they are, numbers in decimal.
std::string describe(const fnd::Json* value) {
    if (!value) return "";
    return fnd::readString(*value).value_or("");
}

void handleCallSignal(const std::shared_ptr<fnd::Json>& content, int64_t handletype) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto& manager = KLFaceTimeManager::sharedManager();
    const std::string recordId = describe(fnd::jsonPath(*content, "record_id"));
    if (handletype == 1) {
        if (manager.isFacetimeDisplaying()) {
            center.post(DVNotificationKeyForVideoCallbackNoti, content);
        } else {
            auto config = std::make_shared<KLFaceTimeConfig>();
            config->setRecordId(recordId);
            auto user = std::make_shared<KLContactItem>();
            const fnd::Json* uid = fnd::jsonPath(*content, "user_id");
            user->setContactId(uid ? fnd::jsonInt64(*uid) : 0);
            const fnd::Json* avatar = fnd::jsonPath(*content, "profile_photo");
            if (avatar) user->setAvatarUrl(fnd::readString(*avatar));
            const fnd::Json* nickname = fnd::jsonPath(*content, "nickname");
            if (nickname) user->setNickname(fnd::readString(*nickname));
            const fnd::Json* mediaType = fnd::jsonPath(*content, "mediaType");
            const bool isVideo = mediaType && fnd::jsonInt64(*mediaType) == 1;
            manager.displayCallMiniViewWithUserIsVideoConfig(user, isVideo, config);
        }
        center.post(KLMessageCenterOfRefreshCallListNotification);
    } else if (handletype == 5 || handletype == 16) {
        center.post(KLMessageCenterOfRefreshCallListNotification);
        manager.hideQuickEntryViewWithRecordId(recordId);
        center.post(DVNotificationKeyForVideoCallbackNoti, content);
    } else {
        center.post(DVNotificationKeyForVideoCallbackNoti, content);
    }
}

}  // namespace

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
        messageList_.push_back({text, std::move(ack)});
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
    for (const auto& w : messageList_) texts.push_back(w.text);
    return texts;
}

void KLMessageParserManager::scheduleDrain() {
    auto self = shared_from_this();
    parserQueue().async([self] { self->startParserMessage(); });
}

bool KLMessageParserManager::takeNextText(std::string& text, std::vector<im::PushAck>& acks) {
    acks.clear();
    std::lock_guard<std::mutex> guard(lock_);
    if (messageList_.empty()) return false;
    text = messageList_.front().text;
    // Identical texts waiting together are parsed once; each of their pushes is answered.
    std::erase_if(messageList_, [&](Waiting& w) {
        if (w.text != text) return false;
        if (w.ack) acks.push_back(std::move(w.ack));
        return true;
    });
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
            return messageTypeOfCustomerServiceMessage(*parsed);
        case kKLPushCodeNotice:
            return msessageTypeOfNotice(*parsed);
        default:
            return true;
    }
}

bool KLMessageParserManager::messageTypeOfCustomerServiceMessage(const fnd::Json& dict) {
    auto message = KLMessageItem::parserOnlineMessage(withParsedContent(dict));
    if (!message) return true;
    const auto& guid = message->guid();
    if (guid && !guid->empty() && KLMessageDBHelper::selectMessageWithGuid(guid)) return true;
    // A message that could not be stored must not show up in the conversation list or on
    // the chat screen: it would vanish again at the next load. It comes again instead.
    if (!KLMessageDBHelper::insertMessage(message)) return false;
    KLChatListDBHelper::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(
        message, message->viewed() ? kUnreadKeep : kUnreadAddOne, 0);
    postOnMainLater(KLMessageCenterDidReceivedMessageNoti, message);
    return true;
}

bool KLMessageParserManager::msessageTypeOfNotice(const fnd::Json& dict) {
    auto notice = std::make_shared<KLNoticeMessageItem>();
    KLNoticeMessageItem::jsonMapping().apply(*notice, withParsedContent(dict));
    if (!KLNoticeMessageDBHelper::insertMessage(notice)) {
        // Stored already under its id: dealt with. Otherwise the store failed: again later.
        auto table = KLDatabaseManager::userTableOfNoticeMessage();
        auto stored = table ? table->count(KLNoticeMessageItem::Columns::messageId() == notice->messageId()) : std::nullopt;
        return stored && *stored > 0;
    }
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
        auto message = KLMessageItem::parserOnlineMessage(envelope);
        if (!message) return true;
        const bool own = message->fromId() == currentUid();
        message->setContent(KLLocalizedHelper::shared().localizedStringForKey(own ? "你撤回了一条消息" : "对方撤回了一条消息"));
        const auto& guid = message->guid();
        const bool stored = guid && !guid->empty() && KLMessageDBHelper::selectMessageWithGuid(guid);
        const bool saved = stored ? KLMessageDBHelper::updateMessageRevoke(message) : KLMessageDBHelper::insertMessage(message);
        // As with a received message: what was not stored is not announced, and comes again.
        if (!saved) return false;
        KLChatListDBHelper::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(
            message, stored ? kUnreadKeep : kUnreadAddOne, 0);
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
