#pragma once
// Delivers the interpreter's outgoing chat messages to the service, strictly in the order
// they were handed over, and reports each message's progress to the open chat screen.
//
// Two lines, each an ordered list under its own lock:
//  - the file line: media messages whose file is not on the file service yet; one entry at
//    a time is prepared (a picked photo or video becomes a local file) and uploaded; an
//    upload that times out is repeated 1.0 s later, up to 60 times;
//  - the common line: every message; one entry at a time goes out as
//    "customer.visitor.msg.send" (6 attempts in all, naming the conversation as "srcid"),
//    and a media message holds the head of this line until its upload has given it a URL.
//
// Every entry remembers the uid it was handed over under: it is dropped, never sent, once
// another session (or none) is current. When the account signs out or is signed out both
// lines are emptied and every entry ends as failed (stored status 1, reported to the
// delegate): the sign-out asks for this before the per-user database closes, so the rows
// are written into the signing-out interpreter's own store. A resend goes out under the
// same guid ("pro_msg_id"), which the service takes as the same message. A send request that never gets its completion (the channel
// withholds it for session-ending codes, and for cancelled requests) is counted as a failed
// attempt after `sendReplyWatchdogInterval()`, so the line never stalls.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DVSendMessageListItem.h"
#include "KLUdpFileNetwork.h"
#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"

class KLMessageItem;

// Posted on the main thread (object nil, no user info) each time the service accepts a message.
inline constexpr const char* KLMessageCenterDidSendMessageCallback = "KLMessageCenterDidSendMessageCallback";

// The open chat screen. Called on the main thread or on the file library's thread; the
// screen moves its own work to the main thread.
class DVSendMessageManagerDelegate {
public:
    virtual ~DVSendMessageManagerDelegate() = default;
    // The message's stored status is now 2 (sending); isUploading while it still waits for
    // its upload.
    virtual void sendMessageBeginSendingIndexIdIsUploading(const std::string& guid, int32_t indexId,
                                                           bool isUploading) = 0;
    // The service accepted the message (stored status 0 with its server id already).
    virtual void sendMessageFinishWithGuidMsgidRecordIdIndexId(const std::string& guid, int64_t msgid,
                                                               int64_t recordId, int32_t indexId) = 0;
    // The message failed for good (stored status 1), or was withdrawn from the file line.
    virtual void sendMessageFailWithGuidIndexId(const std::string& guid, int32_t indexId) = 0;
    // Upload progress, at most 0.99.
    virtual void sendMessageUploadingFileProgressGuidIndexId(double progress, const std::string& guid,
                                                             int32_t indexId) = 0;
};

// The file service the file line talks to: `KLUdpFileNetwork` unless replaced.
struct DVSendFileUploader {
    // (file path, uid, progress, completion) -> upload id; the handlers may run on any thread.
    std::function<int64_t(const std::string&, int32_t, KLUdpFileProgressHandler, KLUdpFileCompletionHandler)> upload;
    std::function<void(int64_t uploadId)> cancel;
    static DVSendFileUploader standard();
};

class DVSendMessageManager : public std::enable_shared_from_this<DVSendMessageManager> {
public:
    using ItemPtr = std::shared_ptr<DVSendMessageListItem>;

    // The process-wide instance; created once, safely from any thread.
    static DVSendMessageManager& shared();
    // A manager of its own (shared() makes one; tests make fresh ones).
    static std::shared_ptr<DVSendMessageManager> create();
    ~DVSendMessageManager();

    // Hands one stored message to the lines (main thread). A message without a guid, or
    // handed over while nobody is signed in, is not taken.
    void sendMessageSendMessageType(const std::shared_ptr<KLMessageItem>& message, uint64_t sendMessageType);
    // Withdraws a waiting message: never the file being prepared or uploaded, never the
    // common line's head; a media message taken out of the file line is reported failed.
    // Answers whether a waiting entry was removed.
    bool deleteSendMessageWithGuid(const std::string& guid);
    // Cancels the running upload, empties both lines and forgets the request in flight.
    void deleteAllSendMessage();
    // The same, and every entry of the signed-in account is stored as failed (status 1,
    // conversation row too) and reported failed to the delegate on the main thread. Entries
    // of another session are not written. Called by the sign-out while the account and its
    // database are still current; any thread.
    void failAllSendMessages();

    // Main thread only when the result is kept: the delegate owns views (see reportToDelegate).
    std::shared_ptr<DVSendMessageManagerDelegate> sendCommonMessageDelegate() const;
    void setSendCommonMessageDelegate(std::weak_ptr<DVSendMessageManagerDelegate> delegate);

    // Guid of the message whose file the file line is working on (nil when idle) and that
    // upload's fraction (0 to 0.99). Safe to read from any thread.
    std::optional<std::string> uploadGuid() const;
    double uploadPercent() const;

    // The content JSON text sent for a message (compact; every value a text).
    static std::string factoryContentForMessage(const KLMessageItem& message);
    // The common line's entry with that guid, or nil.
    ItemPtr findSendingListItemWithGuid(const std::string& guid) const;

    // Line state, for the cells and tests.
    bool isCommonMessageSending() const;
    bool isFileUploading() const;
    bool isPressFile() const;
    std::vector<ItemPtr> commonSendMessageList() const;
    std::vector<ItemPtr> uploadMessageList() const;

    // Replaces the file service (tests script its answers).
    void setFileUploader(DVSendFileUploader uploader);
    // How long a send request may stay unanswered before it counts as a failed attempt:
    // longer than the IM library's own request time-out, which is reported as a failure.
    static double sendReplyWatchdogInterval();

private:
    // Tells the delegate: at once on the main thread; from any other thread the report
    // hops to the main queue holding the delegate weakly, so the chat screen is never kept
    // alive, and so never released, by a worker thread.
    void reportToDelegate(std::function<void(DVSendMessageManagerDelegate&)> report) const;
    DVSendMessageManager();
    void observeSignOut();
    // Empties both lines (cancelling the upload and the request in flight) and returns the
    // entries that had not ended yet, one per message, in line order.
    std::vector<ItemPtr> takeAllSendMessages();

    // ---- common line. `sendingToken_` names the attempt that holds the line; a reply, a
    // watchdog or a removal that carries another token comes too late and does nothing.
    void commonSendLine_insertListItem(const ItemPtr& item);
    void commonSendLine_sendTopListItem();
    void commonSendLine_removeListItem(const std::string& guid, uint64_t token);
    void reqForSendMessage(const ItemPtr& item, const std::string& content, uint64_t token);
    void sendReplyReceived(uint64_t token, uint64_t state, int32_t code, const fnd::Json& data);
    void sendWatchdogFired(uint64_t token);
    void udpSendMessageSuccessWithTimeMsgidRecordIdGuid(int64_t time, int64_t msgid, int64_t recordId,
                                                        const std::string& guid, uint64_t token);
    void udpSendMessageFailWithGuid(const std::string& guid, uint64_t token);

    // ---- file line. One worker at a time owns the line: whoever set `isFileUploading_`
    // holds it, under the number `fileWorkSeq_`, until it finds the line empty; a callback
    // or continuation that carries another number no longer belongs to the line.
    void fileSendLine_insertListItem(const ItemPtr& item);
    void fileSendLine_sendTopListItem(uint64_t ownerSeq);
    void fileSendLine_sendTopListItemWithPathExist(const ItemPtr& item, uint64_t seq);
    void fileSendLine_prepareFromPhotoLibrary(const ItemPtr& item, uint64_t seq);
    void fileSendLine_prepareImageData(const ItemPtr& item, uint64_t seq, const std::vector<uint8_t>& data);
    void fileSendLine_preparationEnded(const ItemPtr& item, uint64_t seq, bool success);
    void fileSendUploadProgress(const ItemPtr& item, uint64_t seq, double fraction);
    void fileSendCallbackWithResult(uint64_t code, const std::string& guid, const std::string& fileUrl, uint64_t seq);
    void fileSendLine_callbackWithGuidFileUrlIsSuccess(const std::string& guid, const std::string& fileUrl,
                                                       bool isSuccess, const std::shared_ptr<KLMessageItem>& message);
    void fileSendMessageFail(const ItemPtr& item, uint64_t seq);
    void fileSendLine_removeListItem(const ItemPtr& item, uint64_t seq);
    bool isCurrentFileWork(uint64_t seq) const;

    DVSendFileUploader uploader() const;

    // "com.dravik.message.commonSend.lock": the common line, its busy flag and the request
    // in flight. Never held together with uploadLock_, nor while a request, an upload, a
    // database write or a delegate call is made.
    mutable std::mutex commonSendLock_;
    std::deque<ItemPtr> commonSendMessageList_;
    bool isCommonMessageSending_ = false;
    uint64_t sendingToken_ = 0;    // 0: no attempt holds the line
    bool awaitingReply_ = false;   // that attempt's request has not been answered yet
    int32_t inflightReqId_ = -1;
    std::string inflightGuid_;
    uint64_t nextToken_ = 0;

    // "com.dravik.message.upload.lock": the file line, its flags and the upload state.
    mutable std::mutex uploadLock_;
    std::deque<ItemPtr> uploadMessageList_;
    bool isFileUploading_ = false;
    bool isPressFile_ = false;
    uint64_t fileWorkSeq_ = 0;
    std::optional<std::string> uploadGuid_;
    double uploadPercent_ = 0;

    // Orders the "sending" report of a head that waits for its upload against the failure
    // report of that upload, which come from different threads. Held around the status
    // write and the delegate call of those reports only; recursive, as a failure report
    // runs the common head step. Taken before a line lock, never while one is held.
    std::recursive_mutex reportLock_;

    mutable std::mutex delegateMutex_;
    std::weak_ptr<DVSendMessageManagerDelegate> delegate_;

    mutable std::mutex uploaderMutex_;
    DVSendFileUploader uploader_;

    std::vector<fnd::ObserverToken> observers_;
};
