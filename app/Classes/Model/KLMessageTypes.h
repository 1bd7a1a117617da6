#pragma once
// Code tables of chat messages, shared by the message record, the conversation rows and
// the send lines.
#include <cstdint>

// Content type of a message (`msgType`).
enum KLMessageType : uint64_t {
    KLMessageTypeText = 0,
    KLMessageTypeImage = 3,       // an animated GIF when the file name or URL ends in "gif"
    KLMessageTypeLocation = 4,
    KLMessageTypeVoice = 5,
    KLMessageTypeFile = 6,
    KLMessageTypeShortVideo = 8,
    KLMessageTypeRecalled = 120,
};

// Send state (`status`): queued 3 → sending 2 → sent 0 or failed 1.
enum KLMessageStatus : uint64_t {
    KLMessageStatusSent = 0,
    KLMessageStatusFailed = 1,
    KLMessageStatusSending = 2,
    KLMessageStatusQueued = 3,
};

// Row kind of the chat table (`categoryType`).
enum KLMessageCategoryType : uint64_t {
    KLMessageCategoryMessage = 0,
    KLMessageCategoryDate = 1,
    KLMessageCategoryNotice = 2,
};

// Kind of push that carried a message (`messageCode`); 0 on messages sent from here.
enum KLOnlineMessageCode : uint64_t {
    KLOnlineMessageCodeCommand = 1,
    KLOnlineMessageCodeNotice = 2,
    KLOnlineMessageCodeChat = 5,
};

// Voice-to-text state of a voice message (`voiceTranslateStatus`).
enum DVVoiceMessageTranslateStatus : int64_t {
    DVVoiceMessageTranslateStatusNone = 0,        // not asked
    DVVoiceMessageTranslateStatusConverting = 1,
    DVVoiceMessageTranslateStatusShown = 2,       // text shown
    DVVoiceMessageTranslateStatusFinished = 3,    // finished without text
    DVVoiceMessageTranslateStatusFailed = 4,
};
