/*
 * Implements DVMessageUtility's class operations. The operations the data layer shares are
 * forwarded to KLMessageUtility, and the rest is done here. Composed text and picture sizes are
 * written as JSON objects that each end in ".^|", and they are read back through
 * DVMessageContentScanner. Video bubble sizes scale against the main screen's bounds, and picture
 * bubble sizes against fixed point limits; both come back as text pairs. Local pictures are looked
 * up by a checked file name in the current user's thumbnail directory, then in the image
 * directory.
 */
#include "DVMessageUtility.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include <cmath>
#include <filesystem>

#include "KLLocalizedString.h"
#include "KLMessageUtility.h"
#include "foundation/FileName.h"
#include "graphics/ImageLimits.h"
#include "foundation/Clock.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLStringHelpers.h"
#include "ui/Screen.h"
#include "DVEmoji.h"
#include "DVMessageContentScanner.h"
#include "DVTextAttachment.h"
#include "KLChatCache.h"
#include "KLMessageItem.h"

namespace {

// Only the bytes 'A' to 'Z' change, so bytes of multibyte UTF-8 characters pass through as they
// are and suffix checks stay byte-exact.
std::string asciiLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
    return s;
}

// A missing key and a value that readString rejects both give "", and callers treat "" as absent.
std::string textValue(const fnd::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : fnd::readString(*it).value_or("");
}

// Counts UTF-16 code units, not bytes: "abcdx" with count 4 gives "x", and a text of 4 units or
// fewer gives "".
std::string utf16Drop(const std::string& text, size_t count) {
    std::u16string u = gfx::utf8ToUtf16(text);
    return u.size() <= count ? std::string() : gfx::utf16ToUtf8(u.substr(count));
}

// "%f" always writes six decimals, so 120 becomes "120.000000".
std::string formatDouble(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// The default bubble of pictures and videos: 17/25 of the screen width, 4:3.
DVMessageUtility::DisplaySize defaultVideoSize(double screenWidth) {
    // Truncates, then uses integer division: a width of 375 gives 375*17/25 = 255 → "255" and
    // 255*3/4 = 191 → "191".
    const int64_t w0 = static_cast<int64_t>(screenWidth * 17 / 25);
    const int64_t h0 = w0 * 3 / 4;
    return {std::to_string(w0), std::to_string(h0)};
}

DVMessageUtility::DisplaySize videoDisplaySize(double w, double h) {
    const gfx::Rect screen = ui::Screen::main().bounds();
    const double S = screen.width(), H = screen.height();
    // A zero side means the size is unknown, so the default 4:3 bubble is used.
    if (w == 0 || h == 0) return defaultVideoSize(S);
    // Sides below 1 are not scaled and become 0 when truncated below, which falls back to the
    // default. Landscape is capped at half the screen width, and portrait or square at a third of
    // the screen height. For example, 1280×720 on a 375-wide screen gives h = 720*187.5/1280 =
    // 105.47 and w = 187.5, so the result is "187", "105".
    if (w >= 1 && h >= 1) {
        if (w > h) {
            if (w > S / 2) {
                h = h * (S / 2) / w;
                w = S / 2;
            }
        } else if (h > H / 3) {
            w = w * (H / 3) / h;
            h = H / 3;
        }
    }
    const int64_t wi = static_cast<int64_t>(w), hi = static_cast<int64_t>(h);
    if (wi < 1 || hi < 1) return defaultVideoSize(S);
    return {std::to_string(wi), std::to_string(hi)};
}

}  // namespace

// These four only forward, so the id, summary and URL rules live in KLMessageUtility.
std::string DVMessageUtility::createGuidStringMsgTypeChatUser(const std::optional<std::string>& text,
                                                              const std::string& msgType, int64_t chatUser) {
    return KLMessageUtility::createGuidStringMsgTypeChatUser(text, msgType, chatUser);
}

std::optional<std::string> DVMessageUtility::displayMessageTextContent(const KLMessageItem& message) {
    return KLMessageUtility::displayMessageTextContent(message);
}

std::string DVMessageUtility::resizeImageSizeWithImageUrlQuality(const std::string& url, int quality) {
    return KLMessageUtility::resizeImageSizeWithImageUrlQuality(url, quality);
}

std::string DVMessageUtility::resizeGifImageWithUrl(const std::string& url) {
    return KLMessageUtility::resizeGifImageWithUrl(url);
}

// ---- Text content.

std::vector<DVMessageSplitItem> DVMessageUtility::splitMessageContentWithInputText(const gfx::AttributedString& text) {
    std::vector<DVMessageSplitItem> pieces;
    std::string pending;
    for (const auto& run : text.runs()) {
        std::shared_ptr<DVTextAttachment> attachment =
            run.attributes.attachment ? DVTextAttachment::attachmentForTextAttachment(*run.attributes.attachment) : nullptr;
        // Runs without an attachment collect in `pending`, so neighbouring text runs merge into
        // one plain piece.
        if (!attachment) {
            pending += text.substringUtf8(run.range);
            continue;
        }
        // A plain piece goes in before every attachment, even when empty. "hi", a face, then a
        // mention give ["hi", face, "", mention, ""].
        DVMessageSplitItem plain;
        plain.content = pending;
        pieces.push_back(plain);
        pending.clear();
        DVMessageSplitItem piece;
        if (attachment->type == DVTextAttachment::Mention) {
            piece.messageSplitType = DVMessageSplitTypeMention;
            piece.atUid = textValue(attachment->atParamer, "UID");
            piece.atName = textValue(attachment->atParamer, "NAME");
        } else {
            piece.messageSplitType = DVMessageSplitTypeFace;
            // The face piece keeps the emoji file name without its first four UTF-16 units.
            piece.content = utf16Drop(attachment->emojiFileName, 4);
        }
        pieces.push_back(piece);
    }
    // The trailing plain piece is always added, so n attachments give 2n+1 pieces.
    DVMessageSplitItem last;
    last.content = pending;
    pieces.push_back(last);
    return pieces;
}

std::string DVMessageUtility::messageContentWithSplitItems(const std::vector<DVMessageSplitItem>& items) {
    std::string out;
    // Only non-empty fields become keys, so a reply with no time has no "time" key. Each object is
    // followed by ".^|".
    auto object = [](std::initializer_list<std::pair<const char*, const std::string*>> fields) {
        fnd::Json o = fnd::Json::object();
        for (const auto& [key, value] : fields)
            if (!value->empty()) o[key] = *value;
        return kl_JSONString(o) + std::string(".^|");
    };
    for (const auto& item : items) {
        // The kind is written as decimal text, for example "9" for a reply.
        const std::string type = std::to_string(item.messageSplitType);
        switch (item.messageSplitType) {
            case DVMessageSplitTypeFace: out += object({{"type", &type}, {"msg", &item.content}}); break;
            case DVMessageSplitTypeMention:
                out += object({{"type", &type}, {"uid", &item.atUid}, {"name", &item.atName}});
                break;
            case DVMessageSplitTypeReply:
                out += object({{"type", &type},
                               {"uid", &item.atUid},
                               {"id", &item.applyMsgid},
                               {"time", &item.applyTime},
                               {"msg", &item.content}});
                break;
            // Plain text and any unknown kind are appended raw, with no separator, so empty plain
            // pieces add nothing.
            default: out += item.content; break;
        }
    }
    return out;
}

std::vector<std::optional<fnd::Json>> DVMessageUtility::contentObjects(const std::string& content) {
    return DVMessageContentScanner::objectsBetweenSeparators(content);
}

std::string DVMessageUtility::displayTextWithTextContent(const std::string& content) {
    return KLMessageUtility::displayTextWithTextContent(content);
}

// ---- Image size content.

std::string DVMessageUtility::imageJsonDataSizeWithWightImageHeight(int32_t width, int32_t height) {
    // Each side becomes a kind-3 object whose "msg" is the number as text. Width goes first, which
    // is the order imageJsonDataParserSize reads.
    auto piece = [](int32_t v) {
        return kl_JSONString(fnd::Json{{"type", "3"}, {"msg", std::to_string(v)}}) + std::string(".^|");
    };
    return piece(width) + piece(height);
}

std::optional<DVMessageUtility::DisplaySize> DVMessageUtility::imageJsonDataParserSize(const std::string& content) {
    const auto parts = DVMessageContentScanner::objectsBetweenSeparators(content, 2);
    // Fewer than two parts means there is no size.
    if (parts.size() < 2) return std::nullopt;
    DisplaySize size;
    // Both parts must parse and carry a non-empty "msg". Any failure gives nullopt, never half a
    // size.
    for (size_t i = 0; i < 2; ++i) {
        if (!parts[i]) return std::nullopt;
        size[i] = textValue(*parts[i], "msg");
        if (size[i].empty()) return std::nullopt;
    }
    return size;
}

// ---- Names.

std::string DVMessageUtility::createHashName(const std::optional<std::string>& name) {
    // The current time as "%f" text is hashed in, so calls at different times give different
    // names.
    const std::string t = formatDouble(fnd::Clock::now());
    // With no name, the hash of the time and "_" is taken from its 21st character on, then ".".
    if (!name || name->empty()) return kl_hash(t + "_").substr(20) + ".";
    // "photo.tar.gz" hashes "photo" and ends ".gz". A name without a dot uses the whole name for
    // both parts, so "readme" gives the hash and ".readme".
    const size_t firstDot = name->find('.');
    const size_t lastDot = name->rfind('.');
    const std::string first = firstDot == std::string::npos ? *name : name->substr(0, firstDot);
    const std::string last = lastDot == std::string::npos ? *name : name->substr(lastDot + 1);
    return kl_hash(first + t).substr(0, 12) + "." + last;
}

// ---- Summaries.

std::string DVMessageUtility::backMessageIntroduction(const KLMessageItem& message) {
    switch (message.msgType()) {
        case KLMessageTypeText:
            // A text's summary is its chat-cache entry of type 0, or "" when nothing is cached.
            return KLChatCache::shared().contentCacheWithMessageMessageCacheType(message, 0).value_or("");
        case KLMessageTypeImage: return KLLocalizedString("[图片]");
        // Location and file summaries begin with a left curly quote, then the mark, then the
        // content or file name.
        case KLMessageTypeLocation: return "\u201C" + KLLocalizedString("[地图]") + message.content().value_or("");
        case KLMessageTypeVoice: return KLLocalizedString("[语音]");
        case KLMessageTypeFile: return "\u201C" + KLLocalizedString("[文件]") + message.filename().value_or("");
        case KLMessageTypeShortVideo: return KLLocalizedString("[短视频]");
        case KLMessageTypeRecalled: return message.content().value_or("");
        default: return KLLocalizedString("[客户端不支持类型]");
    }
}

gfx::AttributedString DVMessageUtility::getChatReminderMessageName(const KLMessageItem& message,
                                                                   const std::string& name) {
    // Picture and voice reminders are plain strings with no font attribute.
    if (message.msgType() == KLMessageTypeImage) return gfx::AttributedString(name + ":" + KLLocalizedString("图片"));
    if (message.msgType() == KLMessageTypeVoice) return gfx::AttributedString(name + ":" + KLLocalizedString("语音"));
    std::string body = message.content().value_or("");
    // Only text content is turned into display text; other types show their raw content.
    if (message.msgType() == KLMessageTypeText) body = displayTextWithTextContent(body);
    gfx::AttributedString text(body);
    gfx::TextAttributes font;
    // The theme's system font of 14 pt (attributedStringWithString:fontOfSize:).
    font.font = gfx::Font::systemFont(14);
    text.insert(0, gfx::AttributedString(name + ":", font));
    return text;
}

// ---- Display sizes.

DVMessageUtility::DisplaySize DVMessageUtility::calculateCellVideoSizeWithMessage(const KLMessageItem& message) {
    return videoDisplaySize(message.width(), message.height());
}

DVMessageUtility::DisplaySize DVMessageUtility::calculateCellVideoSizeWithContent(const std::string& content) {
    // Content without a readable size gets the default 4:3 bubble.
    auto size = imageJsonDataParserSize(content);
    if (!size) return videoDisplaySize(0, 0);
    // Values are truncated toward zero before sizing ("640.7" → 640). Text that does not read as a
    // number becomes 0, which also gives the default.
    auto whole = [](const std::string& text) {
        return std::trunc(fnd::readDouble(fnd::Json(text)).value_or(0));
    };
    return videoDisplaySize(whole((*size)[0]), whole((*size)[1]));
}

DVMessageUtility::DisplaySize DVMessageUtility::calculateCellImageSizeWithSizeContent(const std::string& content) {
    double w = 0, h = 0;
    if (auto size = imageJsonDataParserSize(content)) {
        w = fnd::readDouble(fnd::Json((*size)[0])).value_or(0);
        h = fnd::readDouble(fnd::Json((*size)[1])).value_or(0);
    }
    // A missing or non-positive side gives the fixed "100" × "100", written without decimals.
    if (w <= 0 || h <= 0) return {"100", "100"};
    // Pictures taller than three times their width are shown at 1:2, and those wider than four
    // times their height at 4:1. For example, 100×500 is sized as 100×200.
    if (3 * w < h) return reSizeImageShowImageHeight(w, 2 * w);
    if (4 * h < w) return reSizeImageShowImageHeight(4 * h, h);
    return reSizeImageShowImageHeight(w, h);
}

// The height is first brought into 80…120 keeping the ratio, then the width is capped at 165, then
// each side is raised to at least 10. 100×200 gives 60×120. 400×100 gives 320×80, then 165×41.25,
// so the width cap can push the height below 80.
DVMessageUtility::DisplaySize DVMessageUtility::reSizeImageShowImageHeight(double width, double height) {
    double w = width, h = height;
    if (h > 120) {
        w = w * 120 / h;
        h = 120;
    } else if (h <= 80) {
        w = w * 80 / h;
        h = 80;
    }
    if (w > 165) {
        h = h * 165 / w;
        w = 165;
    }
    w = std::max(w, 10.0);
    h = std::max(h, 10.0);
    return {formatDouble(w), formatDouble(h)};
}

// ---- Addresses.

std::string DVMessageUtility::judgeImageUrl(const DVEmoji& emoji) {
    const std::string url = emoji.emojiURL().value_or("");
    // A missing or unreadable size counts as 0, so the original URL is used.
    const int64_t size = emoji.emojiSize() ? fnd::readInt64(fnd::Json(*emoji.emojiSize())).value_or(0) : 0;
    if (size < 5242880) return url;
    const std::string lower = asciiLower(url);
    // A ".gif" ending, in any case, gets the GIF thumbnail; any other picture gets the quality-0
    // scaled copy.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".gif") == 0) return resizeGifImageWithUrl(url);
    return resizeImageSizeWithImageUrlQuality(url, 0);
}

bool DVMessageUtility::isImageMessage(const KLMessageItem& message) {
    // Case-insensitive suffix match on the file name; a message without a file name is not an
    // image.
    const std::string lower = asciiLower(message.filename().value_or(""));
    for (std::string_view ext : {".png", ".gif", ".jpg", ".jpeg"})
        if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

// ---- Picture files.

std::optional<std::string> DVMessageUtility::safeFileName(const std::string& name) {
    return fnd::safeFileName(name);
}

std::optional<std::string> DVMessageUtility::saveImageDataName(const std::vector<uint8_t>& data,
                                                               const std::string& name) {
    return KLMessageUtility::saveImageDataName(data, name);
}

std::optional<std::string> DVMessageUtility::saveSmallImageDataName(const std::vector<uint8_t>& data,
                                                                    const std::string& name) {
    return KLMessageUtility::saveSmallImageDataName(data, name);
}

gfx::ImagePtr DVMessageUtility::readLocalImageCacheWithFilename(const std::string& name, gfx::Size shownPixels) {
    auto safe = safeFileName(name);
    // An unsafe name returns null without touching the disk.
    if (!safe) return nullptr;
    // The thumbnail directory is tried before the image directory. A file that exists but fails to
    // decode falls through to the next directory.
    for (const std::string& dir :
         {KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser(), KLFileManagerHelper::imageDirectoryPathOfCurrentUser()}) {
        const std::string path = dir + "/" + *safe;
        if (!KLFileManagerHelper::existsItemAtPath(path)) continue;
        // Pictures of messages: what a peer sent, so bounded as anything from outside.
        if (auto image = gfx::imageFromFile(path, gfx::DecodeLimits::network(), shownPixels)) return image;
    }
    return nullptr;
}
