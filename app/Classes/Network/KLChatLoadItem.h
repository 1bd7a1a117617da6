#pragma once
// One voice file download of the voice download queue.
#include <cstdint>
#include <memory>
#include <string>

class KLMessageItem;

class KLChatLoadItem {
public:
    std::shared_ptr<KLMessageItem> message;
    std::string fileUrl;  // the message's file URL when it was queued
    std::string guid;     // the message's guid: a message is queued once
    int32_t retryCount = 0;  // failed attempts already repeated
};
