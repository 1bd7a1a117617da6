/*
 * Builds a send-line entry by copying the arguments into a fresh object; the entry's lookup key is
 * taken from the message record.
 */
#include "DVSendMessageListItem.h"

#include "KLMessageItem.h"

std::shared_ptr<DVSendMessageListItem> DVSendMessageListItem::factorySendMessageContentMessageTypeSendMessageTypeIsFileMessage(
    const std::shared_ptr<KLMessageItem>& message, const std::string& content, int32_t messageType,
    uint64_t sendMessageType, bool isFileMessage) {
    auto item = std::make_shared<DVSendMessageListItem>();
    item->message_ = message;
    item->content_ = content;
    item->messageType_ = messageType;
    item->sendMessageType_ = sendMessageType;
    item->isFileMessage_ = isFileMessage;
    // A null message, or one without a guid, gives an empty key; sendMessageSendMessageType never
    // queues such a message.
    item->guid_ = message ? message->guid().value_or("") : "";
    item->retryCount_ = 1;
    return item;
}
