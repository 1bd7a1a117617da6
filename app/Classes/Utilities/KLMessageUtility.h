#pragma once
// The message rules that the data layer shares with the chat screen: the client id of a new
// message, the one-line summary of a message, the addresses of scaled copies on the file
// server, the current user's stored picture files and the whole-second length of a voice
// file. They sit here, below the pages, so that records, stores and send lines never reach
// up into the chat screen; DVMessageUtility and KLVoiceRecorder offer the same operations
// to the pages and forward them here. Class operations only, no state but a sequence.
//
// Text content (message type 0): pieces laid end to end. A plain piece is its text as it
// is; a structured piece is a JSON object of text values followed by ".^|":
//   {"type":"2","msg":face}  {"type":"10","uid":..,"name":..}
//   {"type":"9","uid":..,"id":..,"time":..,"msg":summary}   (a quoted reply, always first)
// Readers split at every "}.^|" and parse each part (with "}" put back) on its own; all of
// them read through DVMessageContentScanner, in one pass and only up to the service's
// limit for a message.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KLMessageItem;

class KLMessageUtility {
public:
    // The client id of a new message: 32 hex characters hashed from the signed-in uid (0
    // when none), the partner's user id, the type text, the current millisecond and the
    // seed text. A process-wide sequence number is hashed in as well, so two messages made
    // with equal arguments in the same millisecond still get different ids (the id is the
    // message store's key; a repeat would lose the second message). Never fails.
    static std::string createGuidStringMsgTypeChatUser(const std::optional<std::string>& text,
                                                       const std::string& msgType, int64_t chatUser);

    // What a person reads of a text content: reply pieces left out, faces as their
    // "[name]" token, mentions as "@name", plain text as it is (see DVMessageContentScanner).
    static std::string displayTextWithTextContent(const std::string& content);
    // The one-line summary the conversation list shows for a message: the display text of
    // a text content, the content of a recall notice (nil stays nil), a localised mark for
    // media types, and a localised "unknown type" text for anything else. Any thread.
    static std::optional<std::string> displayMessageTextContent(const KLMessageItem& message);

    // An empty URL, and one whose last "."-component is "gif" or "GIF", come back
    // unchanged. Otherwise the URL, "_960x960", then for quality 0 "." and the last
    // component as it stands; for quality 2 "_90." and for any other quality "_40."
    // followed by the component in lower case, video extensions becoming "jpg".
    static std::string resizeImageSizeWithImageUrlQuality(const std::string& url, int quality);
    // The URL, "_240x240", "." and its last "."-component; an empty URL unchanged.
    static std::string resizeGifImageWithUrl(const std::string& url);

    // Picture files of the current user. Names come from the service: only the last path
    // component is used, and "", ".", ".." or a name with NUL write nothing. The full path
    // written, or nullopt when the name is unsafe or the write failed.
    static std::optional<std::string> saveImageDataName(const std::vector<uint8_t>& data, const std::string& name);
    static std::optional<std::string> saveSmallImageDataName(const std::vector<uint8_t>& data, const std::string& name);

    // Whole seconds of the file's audio, rounded half up; 1 when shorter than 1.5 s or
    // when the file is missing or unreadable.
    static int32_t audioDurationWithFilepath(const std::string& filepath);
    // The audio length in seconds; a negative value when the file cannot be read.
    static double audioSecondsWithFilepath(const std::string& filepath);
};
