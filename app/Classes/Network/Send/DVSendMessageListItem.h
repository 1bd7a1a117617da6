#pragma once
// One entry of a send line. A message handed over once gets one entry in the common line
// and, when its file still has to be uploaded, a second entry (a separate object for the
// same message record) in the file line.
//
// An entry is read and changed only under the lock of the line that holds it.
#include <cstdint>
#include <memory>
#include <string>

class KLMessageItem;

class DVSendMessageListItem {
public:
    // A new entry with `guid` taken from the message and `retryCount` 1.
    static std::shared_ptr<DVSendMessageListItem> factorySendMessageContentMessageTypeSendMessageTypeIsFileMessage(
        const std::shared_ptr<KLMessageItem>& message, const std::string& content, int32_t messageType,
        uint64_t sendMessageType, bool isFileMessage);

    // The stored message record; both entries of one message share it.
    const std::shared_ptr<KLMessageItem>& message() const { return message_; }
    void setMessage(std::shared_ptr<KLMessageItem> v) { message_ = std::move(v); }
    // The content JSON text sent as "content".
    const std::string& content() const { return content_; }
    void setContent(std::string v) { content_ = std::move(v); }
    // 7 for a file message, 0 for every other type; carried, not read by the lines.
    int32_t messageType() const { return messageType_; }
    void setMessageType(int32_t v) { messageType_ = v; }
    // The chat type the caller passed; carried, not sent.
    uint64_t sendMessageType() const { return sendMessageType_; }
    void setSendMessageType(uint64_t v) { sendMessageType_ = v; }
    // The message's client id: the key by which entries are found.
    const std::string& guid() const { return guid_; }
    void setGuid(std::string v) { guid_ = std::move(v); }
    // Always 0; handed to the delegate unchanged.
    int32_t indexId() const { return indexId_; }
    void setIndexId(int32_t v) { indexId_ = v; }
    // Attempts made so far (1 when created).
    int32_t retryCount() const { return retryCount_; }
    void setRetryCount(int32_t v) { retryCount_ = v; }
    // Image, voice, file or short video.
    bool isFileMessage() const { return isFileMessage_; }
    void setIsFileMessage(bool v) { isFileMessage_ = v; }
    // Set on the common entry when the file line gave up on its upload.
    bool isFileSendFail() const { return isFileSendFail_; }
    void setIsFileSendFail(bool v) { isFileSendFail_ = v; }
    // The upload id of the file entry's running upload.
    int64_t uploadId() const { return uploadId_; }
    void setUploadId(int64_t v) { uploadId_ = v; }
    // The signed-in uid when the message was handed over; the entry is never sent or
    // uploaded under another session.
    int32_t uid() const { return uid_; }
    void setUid(int32_t v) { uid_ = v; }

private:
    std::shared_ptr<KLMessageItem> message_;
    std::string content_;
    int32_t messageType_ = 0;
    uint64_t sendMessageType_ = 0;
    std::string guid_;
    int32_t indexId_ = 0;
    int32_t retryCount_ = 1;
    bool isFileMessage_ = false;
    bool isFileSendFail_ = false;
    int64_t uploadId_ = 0;
    int32_t uid_ = 0;
};
