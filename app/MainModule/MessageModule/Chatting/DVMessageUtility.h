#pragma once
// Message content utilities of the chat screen: summaries, ids, file names and the
// addresses of scaled copies on the file server. Class operations only, no state.
#include <cstdint>
#include <optional>
#include <string>

class KLMessageItem;

class DVMessageUtility {
public:
    // The client id of a new message: 32 hex characters hashed from the signed-in uid (0
    // when none), the partner's user id, the type text, the current millisecond and the
    // seed text. A process-wide sequence number is hashed in as well, so two messages made
    // with equal arguments in the same millisecond still get different ids (the id is the
    // message store's key; a repeat would lose the second message). Never fails.
    static std::string createGuidStringMsgTypeChatUser(const std::optional<std::string>& text,
                                                       const std::string& msgType, int64_t chatUser);

    // The one-line summary the conversation list shows for a message: the content itself
    // for text and recall notices (nil stays nil), a localised mark for media types, and a
    // localised "unknown type" text for anything else. Callable from any thread.
    static std::optional<std::string> displayMessageTextContent(const KLMessageItem& message);

    // The address of a scaled copy on the file server. An empty URL, and one whose last
    // "."-component is "gif" or "GIF", come back unchanged. Otherwise the URL, "_960x960",
    // then for quality 0 "." and the last component as it stands; for quality 1 "_40." and
    // for quality 2 "_90." followed by the component in lower case, video extensions
    // becoming "jpg". Other qualities are treated as quality 0.
    static std::string resizeImageSizeWithImageUrlQuality(const std::string& url, int quality);
    // The URL, "_240x240", "." and its last "."-component; an empty URL unchanged.
    static std::string resizeGifImageWithUrl(const std::string& url);
};
