#pragma once
// Message content utilities of the chat screen: the text content format, summaries, ids,
// file names, display sizes, the addresses of scaled copies on the file server and the
// current user's picture files. Class operations only, no state.
//
// The text content format is described in KLMessageUtility.h; the operations the data
// layer shares are kept there and forwarded from here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "graphics/AttributedString.h"
#include "graphics/Image.h"
#include "DVMessageSplitItem.h"

class KLMessageItem;
class DVEmoji;

class DVMessageUtility {
public:
    using DisplaySize = std::array<std::string, 2>;  // width text, height text

    // ---- Text content.
    // The pieces of a composed text in order; always ends with a plain piece (possibly
    // empty). Mention and face attachments become their own pieces.
    static std::vector<DVMessageSplitItem> splitMessageContentWithInputText(const gfx::AttributedString& text);
    // The content of a list of pieces (the composer and the forward item write it so).
    static std::string messageContentWithSplitItems(const std::vector<DVMessageSplitItem>& items);
    // Every part between "}.^|" separators read as a JSON object: nullopt for a part that
    // does not parse (a plain piece joined to the object after it, plain text).
    static std::vector<std::optional<fnd::Json>> contentObjects(const std::string& content);
    // What a person reads of a text content: reply pieces left out, faces as their
    // "[name]" token, mentions as "@name", plain text as it is. A separator ends the flat
    // object that begins at the nearest earlier "{" that reads as one; one that ends
    // nothing is plain text. A content without separators is returned unchanged; one over
    // the service's limit is read up to it and ends with "…".
    static std::string displayTextWithTextContent(const std::string& content);

    // ---- Image size content: two kind-3 pieces, width first.
    static std::string imageJsonDataSizeWithWightImageHeight(int32_t width, int32_t height);
    static std::optional<DisplaySize> imageJsonDataParserSize(const std::string& content);

    // ---- Ids and names.
    // The client id of a new message: 32 hex characters hashed from the signed-in uid (0
    // when none), the partner's user id, the type text, the current millisecond and the
    // seed text. A process-wide sequence number is hashed in as well, so two messages made
    // with equal arguments in the same millisecond still get different ids (the id is the
    // message store's key; a repeat would lose the second message). Never fails.
    static std::string createGuidStringMsgTypeChatUser(const std::optional<std::string>& text,
                                                       const std::string& msgType, int64_t chatUser);
    // Twelve hash characters (of the name's part before its first "." and the time), "."
    // and the part after its last "."; no name gives twelve characters and ".".
    static std::string createHashName(const std::optional<std::string>& name);

    // ---- Summaries.
    // The one-line summary the conversation list shows for a message: the display text of
    // a text content, the content of a recall notice (nil stays nil), a localised mark for
    // media types, and a localised "unknown type" text for anything else. Any thread.
    static std::optional<std::string> displayMessageTextContent(const KLMessageItem& message);
    // The summary of the reply strip and the full-screen review.
    static std::string backMessageIntroduction(const KLMessageItem& message);
    // "name:" in the 14 pt system font, then the summary (no attributes).
    static gfx::AttributedString getChatReminderMessageName(const KLMessageItem& message, const std::string& name);

    // ---- Display sizes.
    static DisplaySize calculateCellVideoSizeWithMessage(const KLMessageItem& message);
    static DisplaySize calculateCellVideoSizeWithContent(const std::string& content);
    static DisplaySize calculateCellImageSizeWithSizeContent(const std::string& content);
    static DisplaySize reSizeImageShowImageHeight(double width, double height);

    // ---- Addresses of scaled copies.
    // An empty URL, and one whose last "."-component is "gif" or "GIF", come back
    // unchanged. Otherwise the URL, "_960x960", then for quality 0 "." and the last
    // component as it stands; for quality 2 "_90." and for any other quality "_40."
    // followed by the component in lower case, video extensions becoming "jpg".
    static std::string resizeImageSizeWithImageUrlQuality(const std::string& url, int quality);
    // The URL, "_240x240", "." and its last "."-component; an empty URL unchanged.
    static std::string resizeGifImageWithUrl(const std::string& url);
    // The emoji's URL, or its thumbnail when the picture is 5 MiB or more.
    static std::string judgeImageUrl(const DVEmoji& emoji);
    static bool isImageMessage(const KLMessageItem& message);

    // ---- Picture files of the current user. Names come from the service: only the last
    // path component is used, and "", ".", ".." or a name with NUL write and read nothing.
    // The full path written, or nullopt when the name is unsafe or the write failed.
    static std::optional<std::string> saveImageDataName(const std::vector<uint8_t>& data, const std::string& name);
    static std::optional<std::string> saveSmallImageDataName(const std::vector<uint8_t>& data, const std::string& name);
    // The thumbnail of that name, else the picture; null when neither reads as an image.
    // `shownPixels`: the box the picture is shown in (see gfx::decodeImage); empty: whole.
    static gfx::ImagePtr readLocalImageCacheWithFilename(const std::string& name, gfx::Size shownPixels = {});
    // The last path component of a file name from outside, or nullopt when unsafe.
    static std::optional<std::string> safeFileName(const std::string& name);
};
