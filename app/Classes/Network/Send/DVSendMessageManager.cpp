/*
 * Sends chat messages through two queues with one head each: a common line, whose head goes out as
 * one request at a time, and a file line, whose head file is uploaded before its message can go.
 * An upload result writes the URL into the shared message record, rebuilds the common entry's
 * content and wakes the common line, which holds a media head until that URL exists. Stale
 * callbacks are told apart by counters changed under each line's lock: `sendingToken_` for each
 * send attempt and `fileWorkSeq_` for each step of the file line. Each reply, upload result or
 * watchdog that no longer matches its counter is dropped. A sign-in or sign-out empties both lines
 * and marks the current account's entries failed. Delegate reports run on the main thread.
 */
#include "DVSendMessageManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "KLMessageUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListDBHelper.h"
#include "KLIMClientManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLUdpNetwork.h"
#include "foundation/Logger.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "imlink/ConfigApi.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLImageHelper.h"
#include "kits/KLPhotoKit.h"
#include "kits/KLStringHelpers.h"

namespace {

constexpr const char* kSendInterface = "customer.visitor.msg.send";
// A send attempt that fails with retryCount above this gives up: 6 requests in all.
constexpr int32_t kLastSendRetry = 5;
// Upload time-outs repeated while retryCount is at most this: 61 uploads in all.
constexpr int32_t kLastUploadRetry = 60;
// Seconds between an upload that ended with code 3 and the next upload of the same head.
constexpr double kUploadRetryDelay = 1.0;
// Upload progress is clamped below this value, and a finished upload is reported at exactly this
// value.
constexpr double kProgressCap = 0.99;
// Above this many bytes a picked image is compressed to 150 KB and gets a small copy too.
constexpr size_t kLargeImageBytes = 153600;
// Target size in KB for a large picked image that is not sent as original, and for the small copy
// of any large image.
constexpr int64_t kLargeImageLimitKB = 150;
// JPEG quality used when a picked image would otherwise go out as HEIC.
constexpr double kHeicJpegQuality = 0.83;
// Time for a reply that the library reported to reach the line through the main queue.
constexpr double kWatchdogMargin = 15.0;
// Content text used for a message type that factoryContentForMessage has no case for.
constexpr const char* kUnsupportedContent = "暂不支持的消息类型";

// The events that end a session; any of them empties the lines.
constexpr const char* kSignedOutNotification = KLUserDidUDPExistSuccessNotification;
constexpr const char* kKickedOutNotification = KLUserDidExistForReqErrorNotification;
// Signing in also empties the lines. Entries from an earlier session are then skipped by
// failAllSendMessages unless their uid matches the new account.
constexpr const char* kSignedInNotification = KLUserDidLoginSuccessNotification;

// The four types whose content carries a URL, so their file has to be uploaded before the message
// can be sent.
bool isFileType(KLMessageType type) {
    return type == KLMessageTypeImage || type == KLMessageTypeVoice || type == KLMessageTypeFile ||
           type == KLMessageTypeShortVideo;
}

// A file URL the message does not have yet.
bool urlMissing(const std::optional<std::string>& url) { return !url || url->empty() || *url == "(null)"; }

// Shortest decimal text that reads back as the same double: "3" for 3.0, "3.5" for 3.5.
std::string decimalText(double v) {
    // NaN or infinity would be printed as text such as "inf", so 0 is sent instead.
    if (!std::isfinite(v)) return "0";
    char buf[64];
    // Without a format argument, to_chars writes the shortest round-trip form; 64 bytes holds any
    // double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

// The message's file name as one plain path component, so that a name can never lead out
// of the user's folders; the guid stands in for a name that is empty or only dots.
std::string safeFileName(const KLMessageItem& message, const char* fallbackExtension) {
    // filename() keeps only the last component, so a stored name such as "a/../b.jpg" becomes
    // "b.jpg".
    std::string name = std::filesystem::path(message.filename().value_or("")).filename().string();
    // For example, a video with no stored name and guid "g1" is written as "g1.mp4".
    if (name.empty() || name == "." || name == "..") name = message.guid().value_or("file") + fallbackExtension;
    return name;
}

// A key missing from the reply reads as 0, so a success without "msgid" stores msgid 0.
int64_t readReplyInt(const fnd::Json& data, const char* key) {
    const fnd::Json* v = fnd::jsonPath(data, key);
    return v ? fnd::jsonInt64(*v) : 0;
}

}  // namespace

// ---- construction

DVSendFileUploader DVSendFileUploader::standard() {
    // The production uploader: it starts a type-0 upload through the UDP file network and cancels
    // by upload id.
    DVSendFileUploader u;
    u.upload = [](const std::string& path, int32_t uid, KLUdpFileProgressHandler progress,
                  KLUdpFileCompletionHandler completion) {
        return KLUdpFileNetwork::uploadFileWithTypeFilepathUidProgressHandlerCompletionHandler(
            0, path, uid, std::move(progress), std::move(completion));
    };
    u.cancel = [](int64_t uploadId) { KLUdpFileNetwork::cancelUpload(uploadId); };
    return u;
}

DVSendMessageManager& DVSendMessageManager::shared() {
    // Lives until the process ends, so no exit-time teardown races the library's threads.
    static auto* instance = new std::shared_ptr<DVSendMessageManager>(create());
    return **instance;
}

// weak_from_this only works once a shared_ptr owns the object, so the observers are added here
// rather than in the constructor.
std::shared_ptr<DVSendMessageManager> DVSendMessageManager::create() {
    std::shared_ptr<DVSendMessageManager> manager(new DVSendMessageManager());
    manager->observeSignOut();
    return manager;
}

DVSendMessageManager::DVSendMessageManager() : uploader_(DVSendFileUploader::standard()) {}

DVSendMessageManager::~DVSendMessageManager() {
    // Unregisters the three session observers so the notification center keeps no callback for
    // this manager.
    for (auto& token : observers_) token.remove();
}

// Each observer captures only a weak reference, so a registered manager made by create() can still
// be destroyed; a late notification then does nothing.
void DVSendMessageManager::observeSignOut() {
    std::weak_ptr<DVSendMessageManager> weak = weak_from_this();
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name : {kSignedOutNotification, kKickedOutNotification, kSignedInNotification}) {
        observers_.push_back(center.addObserver(name, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->failAllSendMessages();
        }));
    }
}

// How long a send attempt waits before it counts as failed: the configured request timeout plus 15
// s, e.g. 30 + 15 = 45 s.
double DVSendMessageManager::sendReplyWatchdogInterval() {
    return im::ConfigApi::tuning().requestTimeout + kWatchdogMargin;
}

// Each use takes a copy through uploader(), so a replacement affects later uploads and cancels. An
// upload already started keeps the callbacks it was given.
void DVSendMessageManager::setFileUploader(DVSendFileUploader uploader) {
    std::lock_guard<std::mutex> lock(uploaderMutex_);
    uploader_ = std::move(uploader);
}

DVSendFileUploader DVSendMessageManager::uploader() const {
    std::lock_guard<std::mutex> lock(uploaderMutex_);
    return uploader_;
}

// ---- properties

std::shared_ptr<DVSendMessageManagerDelegate> DVSendMessageManager::sendCommonMessageDelegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    // The delegate is held weakly; this returns null once the chat screen is gone.
    return delegate_.lock();
}

void DVSendMessageManager::reportToDelegate(std::function<void(DVSendMessageManagerDelegate&)> report) const {
    // On the main thread the report runs at once, inside the caller's locks such as reportLock_.
    if (fnd::isMainThread()) {
        if (auto delegate = sendCommonMessageDelegate()) report(*delegate);
        return;
    }
    // The delegate is a chat screen, which owns views: a strong reference taken here could
    // be the last one once the user has left the chat, and its teardown would then run on
    // this thread. Only the main thread turns the weak reference into a strong one.
    std::weak_ptr<DVSendMessageManagerDelegate> weak;
    {
        std::lock_guard<std::mutex> lock(delegateMutex_);
        weak = delegate_;
    }
    // No delegate: nothing is posted.
    if (weak.expired()) return;
    fnd::RunLoop::main().post([weak, report = std::move(report)] {
        if (auto delegate = weak.lock()) report(*delegate);
    });
}

void DVSendMessageManager::setSendCommonMessageDelegate(std::weak_ptr<DVSendMessageManagerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

std::optional<std::string> DVSendMessageManager::uploadGuid() const {
    std::lock_guard<std::mutex> lock(uploadLock_);
    return uploadGuid_;
}

double DVSendMessageManager::uploadPercent() const {
    std::lock_guard<std::mutex> lock(uploadLock_);
    return uploadPercent_;
}

bool DVSendMessageManager::isCommonMessageSending() const {
    std::lock_guard<std::mutex> lock(commonSendLock_);
    return isCommonMessageSending_;
}

bool DVSendMessageManager::isFileUploading() const {
    std::lock_guard<std::mutex> lock(uploadLock_);
    return isFileUploading_;
}

bool DVSendMessageManager::isPressFile() const {
    std::lock_guard<std::mutex> lock(uploadLock_);
    return isPressFile_;
}

// Copies the deque under its lock, so the caller gets a snapshot that later changes to the line do
// not affect.
std::vector<DVSendMessageManager::ItemPtr> DVSendMessageManager::commonSendMessageList() const {
    std::lock_guard<std::mutex> lock(commonSendLock_);
    return {commonSendMessageList_.begin(), commonSendMessageList_.end()};
}

std::vector<DVSendMessageManager::ItemPtr> DVSendMessageManager::uploadMessageList() const {
    std::lock_guard<std::mutex> lock(uploadLock_);
    return {uploadMessageList_.begin(), uploadMessageList_.end()};
}

// ---- content

std::string DVSendMessageManager::factoryContentForMessage(const KLMessageItem& m) {
    // Every number goes out as a string. For example, a 640×480 image with URL u gives
    // {"type":"3","url":u,"width":"640","height":"480"}, and a text message gives type "0" plus
    // its content.
    fnd::Json c = fnd::Json::object();
    auto putText = [&c](const char* key, const std::optional<std::string>& v) {
        if (v) c[key] = *v;
    };
    // A file message whose upload has not finished gets no "url". Its common entry's content is
    // rebuilt once the URL arrives.
    auto putUrl = [&c](const std::optional<std::string>& url) {
        if (!urlMissing(url)) c["url"] = *url;
    };
    switch (m.msgType()) {
        case KLMessageTypeText:
            c["type"] = "0";
            putText("content", m.content());
            break;
        case KLMessageTypeImage:
            c["type"] = "3";
            putUrl(m.fileurl());
            c["width"] = std::to_string(m.width());
            c["height"] = std::to_string(m.height());
            break;
        case KLMessageTypeLocation:
            c["type"] = "4";
            putText("content", m.content());
            putText("filename", m.filename());
            // decimalText keeps the shortest exact form, so a longitude of 3.0 is sent as "3", not
            // "3.000000".
            c["longitude"] = decimalText(m.longitude());
            c["latitude"] = decimalText(m.latitude());
            break;
        case KLMessageTypeVoice:
            c["type"] = "5";
            putUrl(m.fileurl());
            c["duration"] = decimalText(m.duration());
            break;
        case KLMessageTypeFile:
            c["type"] = "6";
            putUrl(m.fileurl());
            putText("filename", m.filename());
            c["width"] = std::to_string(m.width());
            c["height"] = std::to_string(m.height());
            c["size"] = std::to_string(m.filesize());
            break;
        case KLMessageTypeShortVideo:
            c["type"] = "8";
            putUrl(m.fileurl());
            c["width"] = std::to_string(m.width());
            c["height"] = std::to_string(m.height());
            c["duration"] = decimalText(m.duration());
            c["size"] = std::to_string(m.filesize());
            break;
        default:
            c["type"] = "0";
            c["content"] = kUnsupportedContent;
            break;
    }
    return kl_JSONString(c);
}

// ---- hand-over and withdrawal

void DVSendMessageManager::sendMessageSendMessageType(const std::shared_ptr<KLMessageItem>& message,
                                                      uint64_t sendMessageType) {
    // A null message is ignored without a log entry.
    if (!message) return;
    const std::string guid = message->guid().value_or("");
    if (guid.empty()) {
        // Entries are found by guid: one without could never leave its line.
        KLLogWarn("发送消息_无消息ID，不发送");
        return;
    }
    // The signed-in uid is stamped on both entries below; every later step compares it with the
    // current session.
    const int32_t uid = KLAccountManager::currentUid();
    if (uid <= 0) {
        KLLogWarn("发送消息_未登录，不发送 %s", guid.c_str());
        return;
    }
    std::string content;
    bool isFile = false, needsUpload = false;
    {
        // The record may already sit in a line (a resend): read it as the lines do.
        std::lock_guard<std::mutex> lock(commonSendLock_);
        // The URL may be written concurrently by an upload result, which does so under
        // commonSendLock_.
        content = factoryContentForMessage(*message);
        isFile = isFileType(message->msgType());
        // For example, an image whose fileurl is "(null)" needs an upload, while a resent image
        // with a known URL only gets a common entry.
        needsUpload = isFile && urlMissing(message->fileurl());
    }
    // Only a file message gets 7; images, voice and video get 0 like text.
    const int32_t messageType = message->msgType() == KLMessageTypeFile ? 7 : 0;
    auto common = DVSendMessageListItem::factorySendMessageContentMessageTypeSendMessageTypeIsFileMessage(
        message, content, messageType, sendMessageType, isFile);
    common->setUid(uid);
    // The common entry is queued first, so the upload result can find it by guid. A media head
    // then reports "sending" with the uploading flag and waits.
    commonSendLine_insertListItem(common);
    if (needsUpload) {
        auto file = DVSendMessageListItem::factorySendMessageContentMessageTypeSendMessageTypeIsFileMessage(
            message, content, messageType, sendMessageType, isFile);
        file->setUid(uid);
        fileSendLine_insertListItem(file);
    }
}

// Withdraws a queued message. It returns true when an entry left either line; it returns false for
// an empty guid, an unknown guid, or a head that is in use.
bool DVSendMessageManager::deleteSendMessageWithGuid(const std::string& guid) {
    if (guid.empty()) return false;
    bool inFileLine = false;
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        auto it = std::find_if(uploadMessageList_.begin(), uploadMessageList_.end(),
                               [&](const ItemPtr& i) { return i->guid() == guid; });
        if (it != uploadMessageList_.end()) {
            // The file being prepared or uploaded is never withdrawn.
            if (it == uploadMessageList_.begin()) return false;
            uploadMessageList_.erase(it);
            inFileLine = true;
        }
    }
    ItemPtr removed;
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        auto it = std::find_if(commonSendMessageList_.begin(), commonSendMessageList_.end(),
                               [&](const ItemPtr& i) { return i->guid() == guid; });
        // The common head's request may be in flight: it stays. A media message still in
        // the file line never heads the common line.
        if (it != commonSendMessageList_.end() && (inFileLine || it != commonSendMessageList_.begin())) {
            removed = *it;
            commonSendMessageList_.erase(it);
        }
    }
    // Only a media message withdrawn from both lines is reported as failed; a plain message
    // removed from the common line gets no report.
    if (inFileLine && removed) {
        reportToDelegate([guid, indexId = removed->indexId()](DVSendMessageManagerDelegate& d) {
            d.sendMessageFailWithGuidIndexId(guid, indexId);
        });
    }
    return inFileLine || removed != nullptr;
}

// Empties both lines without marking or reporting anything.
void DVSendMessageManager::deleteAllSendMessage() { takeAllSendMessages(); }

void DVSendMessageManager::failAllSendMessages() {
    // The database writes below run on the thread that called this, usually the one that posted
    // the session notification.
    auto taken = takeAllSendMessages();
    if (taken.empty()) return;
    // Only the signed-in account's own database may hold these rows: an entry of another
    // session is left alone rather than written into the wrong interpreter's store.
    const int32_t uid = KLAccountManager::currentUid();
    std::vector<std::pair<std::string, int32_t>> failed;
    size_t foreign = 0;
    for (const auto& item : taken) {
        if (uid <= 0 || item->uid() != uid) {
            ++foreign;
            continue;
        }
        const std::string guid = item->guid();
        // The message row and the conversation row are both marked failed, with msgid and time 0.
        KLMessageDBHelper::updateMessageStatusGuid(KLMessageStatusFailed, guid);
        KLChatListDBHelper::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusFailed, 0, 0, guid);
        failed.emplace_back(guid, item->indexId());
    }
    if (foreign > 0) KLLogWarn("发送消息_%zu条其他账号的待发消息未标记失败", foreign);
    if (failed.empty()) return;
    KLLogInfo("发送消息_退出登录，%zu条待发消息标记失败", failed.size());
    std::weak_ptr<DVSendMessageManager> weak = weak_from_this();
    // All failures are reported in one main-thread block, each with its indexId, in the order
    // takeAllSendMessages returned them.
    fnd::RunLoop::main().dispatch([weak, failed] {
        auto self = weak.lock();
        auto delegate = self ? self->sendCommonMessageDelegate() : nullptr;
        if (!delegate) return;
        for (const auto& [guid, indexId] : failed) delegate->sendMessageFailWithGuidIndexId(guid, indexId);
    });
}

// Empties both lines and returns their entries once each: common entries first, then entries found
// only in the file line. It also stops the running upload and the request that is awaiting a
// reply.
std::vector<DVSendMessageManager::ItemPtr> DVSendMessageManager::takeAllSendMessages() {
    std::vector<ItemPtr> taken;
    int64_t uploadId = 0;
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        // Only the front entry of the file line can have an upload running.
        if (!uploadMessageList_.empty()) uploadId = uploadMessageList_.front()->uploadId();
        taken.assign(uploadMessageList_.begin(), uploadMessageList_.end());
        uploadMessageList_.clear();
        isFileUploading_ = false;
        isPressFile_ = false;
        ++fileWorkSeq_;  // whatever the file line was doing no longer belongs to it
        // The progress state is cleared with the list, so getters show no upload in progress.
        uploadGuid_.reset();
        uploadPercent_ = 0;
    }
    // An uploadId of 0 means no upload was started, so nothing is cancelled. The cancel runs
    // outside the lock.
    if (uploadId > 0) {
        if (auto cancel = uploader().cancel) cancel(uploadId);
    }
    int32_t reqId = -1;
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        // A media message sits in both lines: the common line's entry stands for it.
        std::erase_if(taken, [this](const ItemPtr& f) {
            return std::any_of(commonSendMessageList_.begin(), commonSendMessageList_.end(),
                               [&](const ItemPtr& c) { return c->guid() == f->guid(); });
        });
        // For example, common [A, B] and file [B, C] give taken [A, B, C]; B appears once, as its
        // common entry.
        taken.insert(taken.begin(), commonSendMessageList_.begin(), commonSendMessageList_.end());
        commonSendMessageList_.clear();
        isCommonMessageSending_ = false;
        // A request id is only kept while a reply is still awaited. Once the reply or watchdog has
        // come, there is nothing to cancel.
        if (awaitingReply_) reqId = inflightReqId_;
        sendingToken_ = 0;
        awaitingReply_ = false;
        inflightReqId_ = -1;
        inflightGuid_.clear();
    }
    // The cancel runs outside the lock, in case the network layer calls back into this manager.
    if (reqId != -1) KLUdpNetwork::shared().reqCancel(reqId);
    // An entry whose upload already failed has been reported.
    std::erase_if(taken, [](const ItemPtr& i) { return i->isFileSendFail(); });
    return taken;
}

// Returns null for an empty guid or when no common entry has that guid.
DVSendMessageManager::ItemPtr DVSendMessageManager::findSendingListItemWithGuid(const std::string& guid) const {
    if (guid.empty()) return nullptr;
    std::lock_guard<std::mutex> lock(commonSendLock_);
    auto it = std::find_if(commonSendMessageList_.begin(), commonSendMessageList_.end(),
                           [&](const ItemPtr& i) { return i->guid() == guid; });
    return it == commonSendMessageList_.end() ? nullptr : *it;
}

// ---- common line

void DVSendMessageManager::commonSendLine_insertListItem(const ItemPtr& item) {
    {
        // The entry goes to the back, and the head step runs at once; it does nothing if a request
        // is already out.
        std::lock_guard<std::mutex> lock(commonSendLock_);
        commonSendMessageList_.push_back(item);
    }
    commonSendLine_sendTopListItem();
}

// Moves the common line forward. It drops heads that already failed or belong to another account,
// leaves a media head without a URL waiting, or marks the head busy and sends it. Every path
// through the loop ends in a break or a pop, so the loop ends.
void DVSendMessageManager::commonSendLine_sendTopListItem() {
    const int32_t uid = KLAccountManager::currentUid();
    enum class Step { None, WaitForUpload, Send } step = Step::None;
    ItemPtr head;
    std::string content;
    uint64_t token = 0;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        for (;;) {
            // An empty line resets all in-flight state, so the next insert starts a send at once.
            if (commonSendMessageList_.empty()) {
                isCommonMessageSending_ = false;
                sendingToken_ = 0;
                awaitingReply_ = false;
                break;
            }
            if (isCommonMessageSending_) break;
            head = commonSendMessageList_.front();
            // A head whose upload failed was already reported by fileSendMessageFail, so it is
            // dropped silently.
            if (head->isFileSendFail()) {
                commonSendMessageList_.pop_front();
                continue;
            }
            if (uid <= 0 || head->uid() != uid) {
                // Queued under another session: it must not go out under this one.
                commonSendMessageList_.pop_front();
                ++dropped;
                continue;
            }
            if (head->isFileMessage() && urlMissing(head->message()->fileurl())) {
                step = Step::WaitForUpload;
                break;
            }
            // Taking the head and setting the busy flag is one step, so a head never has
            // two requests in flight.
            isCommonMessageSending_ = true;
            // Every attempt, including a retry of the same head, gets a new token. A reply or
            // watchdog from an earlier attempt then no longer matches.
            token = ++nextToken_;
            sendingToken_ = token;
            awaitingReply_ = true;
            // The request id is unknown until reqForSendMessage gets one; until then a watchdog
            // has nothing to cancel.
            inflightReqId_ = -1;
            inflightGuid_ = head->guid();
            content = head->content();
            step = Step::Send;
            break;
        }
    }
    if (dropped > 0) KLLogWarn("发送消息_丢弃%zu条其他账号的待发消息", dropped);
    if (step == Step::None) return;

    const bool waiting = step == Step::WaitForUpload;
    {
        // reportLock_ is recursive because fileSendMessageFail holds it while its call to
        // fileSendLine_callbackWithGuidFileUrlIsSuccess re-enters this method on the same thread.
        std::lock_guard<std::recursive_mutex> report(reportLock_);
        if (waiting) {
            // Another thread may have ended this wait meanwhile (the upload failed, or its
            // URL came and the message went out): a late "sending" must not overwrite that.
            std::lock_guard<std::mutex> lock(commonSendLock_);
            const bool stillWaiting = !isCommonMessageSending_ && !commonSendMessageList_.empty() &&
                                      commonSendMessageList_.front() == head && !head->isFileSendFail() &&
                                      urlMissing(head->message()->fileurl());
            if (!stillWaiting) return;
        }
        // Both a waiting media head and a head about to be sent are written as Sending; the
        // waiting flag tells the delegate which case it is.
        KLMessageDBHelper::updateMessageStatusGuid(KLMessageStatusSending, head->guid());
        reportToDelegate([guid = head->guid(), indexId = head->indexId(), waiting](DVSendMessageManagerDelegate& d) {
            d.sendMessageBeginSendingIndexIdIsUploading(guid, indexId, waiting);
        });
    }
    // The request is made outside all locks, with the content copied while the lock was held.
    if (!waiting) reqForSendMessage(head, content, token);
}

void DVSendMessageManager::reqForSendMessage(const ItemPtr& item, const std::string& content, uint64_t token) {
    // The guid goes out as "pro_msg_id", and the content string is sent as it was built.
    fnd::Json params = {{"content", content}, {"pro_msg_id", item->guid()}};
    // The conversation the message was typed in, so the service files it there (its
    // history is per conversation); a service that routes by session ignores it.
    if (const auto& message = item->message(); message && message->chatId() > 0)
        params["srcid"] = std::to_string(message->chatId());
    std::weak_ptr<DVSendMessageManager> weak = weak_from_this();
    const int32_t reqId = KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kSendInterface, params,
        [weak, token](uint64_t state, int32_t code, const std::string& /*msg*/, const fnd::Json& data) {
            if (auto self = weak.lock()) self->sendReplyReceived(token, state, code, data);
        });
    // The request could not be issued, so it is handled at once as a failed reply. It counts
    // toward the retries like any other failure.
    if (reqId == -1) {
        sendReplyReceived(token, 3, -1, nullptr);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        // The id is stored only if this attempt is still the current one and still waiting;
        // otherwise a reply or a reset came first.
        if (sendingToken_ == token && awaitingReply_) inflightReqId_ = reqId;
    }
    // One watchdog per attempt. If the reply came first, the watchdog finds awaitingReply_ false
    // and does nothing.
    fnd::after(sendReplyWatchdogInterval(), [weak, token] {
        if (auto self = weak.lock()) self->sendWatchdogFired(token);
    });
}

// Clearing awaitingReply_ under the lock lets the reply and the watchdog each find out whether
// they came first, so only one of them goes on to success or failure.
void DVSendMessageManager::sendReplyReceived(uint64_t token, uint64_t state, int32_t code, const fnd::Json& data) {
    std::string guid;
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        // A reply after its watchdog, or after the lines were emptied, is no longer wanted.
        if (token == 0 || sendingToken_ != token || !awaitingReply_) return;
        awaitingReply_ = false;
        inflightReqId_ = -1;
        guid = inflightGuid_;
    }
    // Only state 0 with code 0 counts as success; any other pair goes to the retry path.
    if (state == 0 && code == 0) {
        udpSendMessageSuccessWithTimeMsgidRecordIdGuid(readReplyInt(data, "time"), readReplyInt(data, "msgid"),
                                                       readReplyInt(data, "recordid"), guid, token);
    } else {
        udpSendMessageFailWithGuid(guid, token);
    }
}

void DVSendMessageManager::sendWatchdogFired(uint64_t token) {
    std::string guid;
    int32_t reqId = -1;
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        if (token == 0 || sendingToken_ != token || !awaitingReply_) return;
        awaitingReply_ = false;
        reqId = inflightReqId_;
        inflightReqId_ = -1;
        guid = inflightGuid_;
    }
    // The channel will not call back for this request any more: count it as failed.
    if (reqId != -1) KLUdpNetwork::shared().reqCancel(reqId);
    KLLogWarn("发送消息_请求无回应，按失败处理 %s", guid.c_str());
    udpSendMessageFailWithGuid(guid, token);
}

// If the entry is missing or belongs to another account, nothing is written or reported. The token
// still ends this attempt and moves the line on.
void DVSendMessageManager::udpSendMessageSuccessWithTimeMsgidRecordIdGuid(int64_t time, int64_t msgid,
                                                                          int64_t recordId, const std::string& guid,
                                                                          uint64_t token) {
    ItemPtr item = findSendingListItemWithGuid(guid);
    const bool sameSession = item && item->uid() == KLAccountManager::currentUid();
    if (sameSession) {
        // A fresh record holds just the reply's status, time, msgid and recordId for the
        // guid-keyed update.
        auto carrier = std::make_shared<KLMessageItem>();
        carrier->setStatus(KLMessageStatusSent);
        carrier->setMsgTime(time);
        carrier->setMsgid(msgid);
        carrier->setRecordId(recordId);
        KLMessageDBHelper::updateMessageSuccessGuid(carrier, guid);
        KLChatListDBHelper::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusSent, msgid, time, guid);
        reportToDelegate([guid, msgid, recordId](DVSendMessageManagerDelegate& d) {
            // The indexId is passed as 0.
            d.sendMessageFinishWithGuidMsgidRecordIdIndexId(guid, msgid, recordId, 0);
        });
    }
    commonSendLine_removeListItem(guid, token);
    // The sent-message notification is posted after the line has moved on.
    if (sameSession) fnd::NotificationCenter::defaultCenter().postOnMain(KLMessageCenterDidSendMessageCallback);
}

// The retry count starts at 1 and rises on each failure up to 5. A failure seen with count 6 gives
// up, so there are 6 requests in all.
void DVSendMessageManager::udpSendMessageFailWithGuid(const std::string& guid, uint64_t token) {
    ItemPtr item;
    bool giveUp = false;
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        // A different token means the lines were emptied or another attempt started; this failure
        // is no longer the current one.
        if (sendingToken_ != token) return;
        auto it = std::find_if(commonSendMessageList_.begin(), commonSendMessageList_.end(),
                               [&](const ItemPtr& i) { return !guid.empty() && i->guid() == guid; });
        if (it != commonSendMessageList_.end()) item = *it;
        // An entry already removed, for example withdrawn, is not found. Its slot is simply
        // cleared and the next head is tried.
        if (item && item->retryCount() > kLastSendRetry) {
            giveUp = true;
        } else {
            // Sent again at once by the head step below.
            if (item) item->setRetryCount(item->retryCount() + 1);
            isCommonMessageSending_ = false;
            sendingToken_ = 0;
        }
    }
    if (!giveUp) {
        commonSendLine_sendTopListItem();
        return;
    }
    // The failure is written to the database only for the signed-in account; the entry leaves the
    // line either way.
    if (item->uid() == KLAccountManager::currentUid()) {
        KLMessageDBHelper::updateMessageStatusGuid(KLMessageStatusFailed, guid);
        KLChatListDBHelper::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusFailed, 0, 0, guid);
        reportToDelegate([guid, indexId = item->indexId()](DVSendMessageManagerDelegate& d) {
            d.sendMessageFailWithGuidIndexId(guid, indexId);
        });
    }
    commonSendLine_removeListItem(guid, token);
}

void DVSendMessageManager::commonSendLine_removeListItem(const std::string& guid, uint64_t token) {
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        // Emptied meanwhile (sign-out), perhaps with a new request out already: not ours.
        if (sendingToken_ != token) return;
        auto it = std::find_if(commonSendMessageList_.begin(), commonSendMessageList_.end(),
                               [&](const ItemPtr& i) { return !guid.empty() && i->guid() == guid; });
        // The entry is found by guid, so a head withdrawn meanwhile just leaves nothing to erase.
        if (it != commonSendMessageList_.end()) commonSendMessageList_.erase(it);
        isCommonMessageSending_ = false;
        sendingToken_ = 0;
    }
    commonSendLine_sendTopListItem();
}

// ---- file line

bool DVSendMessageManager::isCurrentFileWork(uint64_t seq) const {
    std::lock_guard<std::mutex> lock(uploadLock_);
    return seq == fileWorkSeq_;
}

// A new sequence number, and so a new chain of steps, starts only when the file line is idle;
// otherwise the running chain reaches this entry later.
void DVSendMessageManager::fileSendLine_insertListItem(const ItemPtr& item) {
    uint64_t seq = 0;
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        uploadMessageList_.push_back(item);
        if (!isFileUploading_) {
            isFileUploading_ = true;
            seq = ++fileWorkSeq_;
        }
    }
    if (seq != 0) fileSendLine_sendTopListItem(seq);
}

// Runs only for the caller that owns ownerSeq. It drops heads of other accounts and starts the
// next file's preparation or upload under a fresh seq, which stales every callback of the previous
// step.
void DVSendMessageManager::fileSendLine_sendTopListItem(uint64_t ownerSeq) {
    const int32_t uid = KLAccountManager::currentUid();
    ItemPtr head;
    uint64_t seq = 0;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        if (ownerSeq != fileWorkSeq_) return;  // the line was emptied or taken over meanwhile
        for (;;) {
            if (uploadMessageList_.empty()) {
                isFileUploading_ = false;
                uploadGuid_.reset();
                uploadPercent_ = 0;
                break;
            }
            head = uploadMessageList_.front();
            // The head belongs to the signed-in account; an entry queued under a different uid is
            // dropped, and every entry is dropped when no account is signed in.
            if (uid > 0 && head->uid() == uid) break;
            uploadMessageList_.pop_front();  // queued under another session
            head.reset();
            ++dropped;
        }
        if (head) {
            isFileUploading_ = true;
            // The fresh seq is handed to the upload's callbacks; a retry for the same head bumps
            // it again.
            seq = ++fileWorkSeq_;
            uploadGuid_ = head->guid();
            uploadPercent_ = 0;
        }
    }
    if (dropped > 0) KLLogWarn("发送消息_丢弃%zu个其他账号的待传文件", dropped);
    if (!head) return;

    auto message = head->message();
    const std::string path = message->filepath().value_or("");
    const std::string identifier = message->localIdentifier().value_or("");
    // A photo-library item without a local file is exported first; once that succeeds, filepath is
    // set and a retry uploads it directly.
    if (path.empty() && !identifier.empty()) {
        fileSendLine_prepareFromPhotoLibrary(head, seq);
    } else {
        // With neither a path nor a library item the upload is tried anyway and fails.
        fileSendLine_sendTopListItemWithPathExist(head, seq);
    }
}

void DVSendMessageManager::fileSendLine_sendTopListItemWithPathExist(const ItemPtr& item, uint64_t seq) {
    const std::string path = item->message()->filepath().value_or("");
    const std::string guid = item->guid();
    std::weak_ptr<DVSendMessageManager> weak = weak_from_this();
    DVSendFileUploader up = uploader();
    const int64_t uploadId = up.upload(
        path, item->uid(),
        [weak, item, seq](int64_t /*tag*/, float fraction) {
            if (auto self = weak.lock()) self->fileSendUploadProgress(item, seq, fraction);
        },
        [weak, guid, seq](uint64_t code, const std::string& url, const std::string& /*msg*/) {
            if (auto self = weak.lock()) self->fileSendCallbackWithResult(code, guid, url, seq);
        });
    bool stale = false;
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        // The line moved on while the upload was being started: emptied, or its result is
        // in already (cancelling a finished upload does nothing).
        stale = fileWorkSeq_ != seq;
        if (!stale) item->setUploadId(uploadId);
    }
    // The stale upload is cancelled with the same uploader copy that started it.
    if (stale && uploadId > 0 && up.cancel) up.cancel(uploadId);
}

void DVSendMessageManager::fileSendUploadProgress(const ItemPtr& item, uint64_t seq, double fraction) {
    // NaN or infinity show as 0, and values are clamped into [0, 0.99]; for example 1.0 is shown
    // as 0.99 until the send result arrives.
    double progress = std::isfinite(fraction) ? std::clamp(fraction, 0.0, kProgressCap) : 0.0;
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        if (seq != fileWorkSeq_) return;
        uploadGuid_ = item->guid();
        uploadPercent_ = progress;
    }
    reportToDelegate([progress, guid = item->guid(), indexId = item->indexId()](DVSendMessageManagerDelegate& d) {
        d.sendMessageUploadingFileProgressGuidIndexId(progress, guid, indexId);
    });
}

// Handles an upload's end for the step seq: a URL means success, code 3 retries after a delay
// while the count allows, and anything else fails the message.
void DVSendMessageManager::fileSendCallbackWithResult(uint64_t code, const std::string& guid,
                                                      const std::string& fileUrl, uint64_t seq) {
    ItemPtr item;
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        if (seq != fileWorkSeq_) return;  // emptied meanwhile
        auto it = std::find_if(uploadMessageList_.begin(), uploadMessageList_.end(),
                               [&](const ItemPtr& i) { return !guid.empty() && i->guid() == guid; });
        if (it != uploadMessageList_.end()) item = *it;
    }
    // The entry is no longer in the file line, so the line moves on to its next head.
    if (!item) {
        fileSendLine_sendTopListItem(seq);
        return;
    }
    // Success needs both code 0 and a non-empty URL. Code 0 without a URL falls through to
    // failure.
    if (code == 0 && !fileUrl.empty()) {
        {
            std::lock_guard<std::mutex> lock(uploadLock_);
            if (seq != fileWorkSeq_) return;
            uploadPercent_ = kProgressCap;
            uploadGuid_ = guid;
        }
        reportToDelegate([guid, indexId = item->indexId()](DVSendMessageManagerDelegate& d) {
            d.sendMessageUploadingFileProgressGuidIndexId(kProgressCap, guid, indexId);
        });
        // The URL is stored for the signed-in account only; the shared record and the common entry
        // are updated either way.
        if (item->uid() == KLAccountManager::currentUid()) KLMessageDBHelper::updateMessageUrlGuid(fileUrl, guid);
        fileSendLine_callbackWithGuidFileUrlIsSuccess(guid, fileUrl, true, item->message());
        fileSendLine_removeListItem(item, seq);
        return;
    }
    if (code == 3) {
        bool retry = false;
        {
            std::lock_guard<std::mutex> lock(uploadLock_);
            if (seq != fileWorkSeq_) return;
            // Retry count starts at 1, so code 3 is retried at counts 1 to 60 and a 61st code 3
            // fails; that makes 61 uploads in all.
            if (item->retryCount() <= kLastUploadRetry) {
                item->setRetryCount(item->retryCount() + 1);
                retry = true;
            }
        }
        if (retry) {
            std::weak_ptr<DVSendMessageManager> weak = weak_from_this();
            // After the delay the same head is re-run under this seq. If the line moved on
            // meanwhile, the seq check at the head step ends it.
            fnd::after(kUploadRetryDelay, [weak, seq] {
                if (auto self = weak.lock()) self->fileSendLine_sendTopListItem(seq);
            });
            return;
        }
    }
    // Any other code, an upload "succeeded" without a URL (the message could never be
    // sent), or the time-outs used up.
    fileSendMessageFail(item, seq);
}

// Passes an upload result to the common line: success writes the URL into the shared record and
// rebuilds the common entry's content so it includes "url"; failure marks the common entry. A
// matching entry then wakes the common line.
void DVSendMessageManager::fileSendLine_callbackWithGuidFileUrlIsSuccess(const std::string& guid,
                                                                         const std::string& fileUrl, bool isSuccess,
                                                                         const std::shared_ptr<KLMessageItem>& message) {
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(commonSendLock_);
        // The record's URL is read by the common line under this lock.
        if (isSuccess && message) message->setFileurl(fileUrl);
        auto it = std::find_if(commonSendMessageList_.begin(), commonSendMessageList_.end(),
                               [&](const ItemPtr& i) { return !guid.empty() && i->guid() == guid; });
        if (it != commonSendMessageList_.end()) {
            found = true;
            const ItemPtr& entry = *it;
            if (isSuccess) {
                entry->setContent(factoryContentForMessage(*entry->message()));
            } else {
                // The next head step pops this entry without reporting it, because
                // fileSendMessageFail reports it.
                entry->setIsFileSendFail(true);
            }
        }
    }
    // Without a common entry (withdrawn or emptied) there is nothing for the common line to do.
    if (found) commonSendLine_sendTopListItem();
}

// Fails the message whose file could not be prepared or uploaded: it marks its common entry,
// reports and records the failure for the signed-in account, then moves the file line on.
void DVSendMessageManager::fileSendMessageFail(const ItemPtr& item, uint64_t seq) {
    if (!isCurrentFileWork(seq)) return;
    const std::string& guid = item->guid();
    {
        // The common entry is marked failed before the report, and both happen inside the
        // report lock, so a waiting head's "sending" report can come before but never after.
        std::lock_guard<std::recursive_mutex> report(reportLock_);
        fileSendLine_callbackWithGuidFileUrlIsSuccess(guid, "", false, nullptr);
        if (item->uid() == KLAccountManager::currentUid()) {
            reportToDelegate([guid, indexId = item->indexId()](DVSendMessageManagerDelegate& d) {
                d.sendMessageFailWithGuidIndexId(guid, indexId);
            });
            KLMessageDBHelper::updateMessageStatusGuid(KLMessageStatusFailed, guid);
            KLChatListDBHelper::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusFailed, 0, 0, guid);
        }
    }
    // Removal happens after the lock is released; it re-checks seq and then starts the next head.
    fileSendLine_removeListItem(item, seq);
}

void DVSendMessageManager::fileSendLine_removeListItem(const ItemPtr& item, uint64_t seq) {
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        if (seq != fileWorkSeq_) return;
        // The entry is matched by object identity, so another entry with the same guid, such as a
        // resend, stays.
        auto it = std::find(uploadMessageList_.begin(), uploadMessageList_.end(), item);
        if (it != uploadMessageList_.end()) uploadMessageList_.erase(it);
    }
    fileSendLine_sendTopListItem(seq);
}

// ---- preparing a picked photo or video

void DVSendMessageManager::fileSendLine_prepareFromPhotoLibrary(const ItemPtr& item, uint64_t seq) {
    // Exports a video or loads image data from the photo library into a file in the user's
    // folders. Every path ends on the main thread in fileSendLine_preparationEnded, which uploads
    // or fails the entry.
    auto message = item->message();
    auto asset = KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(message->localIdentifier().value_or(""));
    // A missing library item fails at once, without the preparing flag being set.
    if (!asset) {
        KLLogWarn("发送消息_相册资源不存在 %s", item->guid().c_str());
        fileSendMessageFail(item, seq);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        if (seq != fileWorkSeq_) return;
        // isPressFile_ stays true until fileSendLine_preparationEnded clears it on the main
        // thread.
        isPressFile_ = true;
    }
    std::weak_ptr<DVSendMessageManager> weak = weak_from_this();
    auto endOnMain = [weak, item, seq](bool success) {
        fnd::RunLoop::main().post([weak, item, seq, success] {
            if (auto self = weak.lock()) self->fileSendLine_preparationEnded(item, seq, success);
        });
    };

    if (message->msgType() == KLMessageTypeShortVideo) {
        KLPhotoPickerHelper::getExportSessionWithPHAssetDeliveryModePresetNameStartRequestIcloudProgressHandlerCompletionFailed(
            asset, 0, KLAssetExportPreset960x540, false, nullptr,
            [item, endOnMain](const std::shared_ptr<KLAssetExportSession>& session) {
                auto message = item->message();
                // A null session means failure. A session that arrives after a sign-out ends as
                // success, so the head step drops the entry without reporting it.
                if (!session || item->uid() != KLAccountManager::currentUid()) {
                    // Signed out meanwhile: the head step drops the entry.
                    endOnMain(session != nullptr);
                    return;
                }
                const std::string target =
                    KLFileManagerHelper::videoDirectoryPathOfCurrentUser() + "/" + safeFileName(*message, ".mp4");
                std::error_code ec;
                // Clears any file left at the target by an earlier attempt; a missing file is no
                // error here.
                std::filesystem::remove(target, ec);
                session->setOutputPath(target);
                session->setOutputFileType(KLFileTypeMPEG4);
                session->setShouldOptimizeForNetworkUse(true);
                session->exportAsynchronouslyWithCompletionHandler([item, session, target, endOnMain] {
                    if (session->status() != KLAssetExportSessionStatus::Completed) {
                        endOnMain(false);
                        return;
                    }
                    auto message = item->message();
                    std::error_code sizeError;
                    const auto size = std::filesystem::file_size(target, sizeError);
                    // If the file size cannot be read, it is recorded as 0 and the upload still
                    // goes ahead.
                    message->setFilesize(sizeError ? 0 : static_cast<int64_t>(size));
                    message->setFilepath(target);
                    // The path is persisted, so a later retry of this head uploads the exported
                    // file directly.
                    KLMessageDBHelper::updateMessageFilepath(message);
                    endOnMain(true);
                });
            },
            [endOnMain](const fnd::Json& /*info*/) { endOnMain(false); });
        return;
    }

    auto model = KLPhotoItem::photoModelWithPHAsset(asset);
    KLPhotoPickerHelper::getImageDataWithModelStartRequestIcloudProgressHandlerCompletionFailed(
        model, false, nullptr,
        [weak, item, seq](const std::vector<uint8_t>& data, const fnd::Json& /*info*/) {
            // Decoding and compression run on a global queue, not on the thread that delivered the
            // picker's data.
            fnd::globalQueue(fnd::QueuePriority::Default).async([weak, item, seq, data] {
                if (auto self = weak.lock()) self->fileSendLine_prepareImageData(item, seq, data);
            });
        },
        [endOnMain](const fnd::Json& /*info*/) { endOnMain(false); });
}

void DVSendMessageManager::fileSendLine_prepareImageData(const ItemPtr& item, uint64_t seq,
                                                         const std::vector<uint8_t>& data) {
    std::weak_ptr<DVSendMessageManager> weak = weak_from_this();
    auto endOnMain = [weak, item, seq](bool success) {
        fnd::RunLoop::main().post([weak, item, seq, success] {
            if (auto self = weak.lock()) self->fileSendLine_preparationEnded(item, seq, success);
        });
    };
    // A stale step ends silently: the line has moved on and will not wait for this result.
    if (!isCurrentFileWork(seq)) return;
    if (item->uid() != KLAccountManager::currentUid()) {
        endOnMain(true);  // signed out meanwhile: the head step drops the entry
        return;
    }
    auto message = item->message();
    gfx::ImagePtr image = gfx::Image::decode(data);

    std::vector<uint8_t> small;
    // The small copy exists only for images above 150 KB, e.g. a 300 KB picture.
    if (data.size() > kLargeImageBytes) small = KLImageHelper::kl_compressImageLengthLimit(image, kLargeImageLimitKB);

    std::vector<uint8_t> toSend;
    // An original is sent byte for byte; a non-original over 150 KB is compressed to at most 150
    // KB.
    if (message->isOriginal()) {
        toSend = data;
    } else if (data.size() > kLargeImageBytes) {
        toSend = KLImageHelper::kl_compressImageLengthLimit(image, kLargeImageLimitKB);
    } else {
        // Four fifths of its own whole kilobytes. Below 2 KB that limit is 0, and squeezing
        // an image into nothing would only destroy it: such an image goes as picked.
        const int64_t limitKB = static_cast<int64_t>(data.size() / 1024) * 4 / 5;
        toSend = limitKB > 0 ? KLImageHelper::kl_compressImageLengthLimit(image, limitKB) : data;
    }
    // HEIC data is re-encoded from the decoded image. If decoding failed there is no image, the
    // result is empty, and the step fails below.
    if (KLPhotoPickerHelper::contentTypeForImageData(toSend) == "HEIC")
        toSend = image ? image->jpegData(kHeicJpegQuality) : std::vector<uint8_t>();
    if (toSend.empty()) {
        KLLogWarn("发送消息_图片处理失败 %s", item->guid().c_str());
        endOnMain(false);
        return;
    }

    // The same name is used for the full image and its small copy.
    const std::string name = safeFileName(*message, ".jpg");
    const std::optional<std::string> path = KLMessageUtility::saveImageDataName(toSend, name);
    if (!path) {
        KLLogWarn("发送消息_图片保存失败 %s", item->guid().c_str());
        endOnMain(false);
        return;
    }
    // A failure to save the small copy is not checked; the upload uses only the full image.
    if (!small.empty()) KLMessageUtility::saveSmallImageDataName(small, name);
    message->setFilesize(static_cast<int64_t>(toSend.size()));
    message->setFilepath(*path);
    KLMessageDBHelper::updateMessageFilepath(message);
    endOnMain(true);
}

// Called on the main thread when preparation ends. It clears the preparing flag; success re-runs
// the head step, which now finds the file path set (or drops a foreign entry), and failure fails
// the message.
void DVSendMessageManager::fileSendLine_preparationEnded(const ItemPtr& item, uint64_t seq, bool success) {
    {
        std::lock_guard<std::mutex> lock(uploadLock_);
        if (seq != fileWorkSeq_) return;
        isPressFile_ = false;
    }
    if (success)
        fileSendLine_sendTopListItem(seq);
    else
        fileSendMessageFail(item, seq);
}
