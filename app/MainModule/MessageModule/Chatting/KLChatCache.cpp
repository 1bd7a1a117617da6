/*
 * Implements the shared chat caches. Each lookup first tries its MemoryCache; on a miss it
 * computes the value from message fields, the contact database, stored files or text measurement,
 * and stores it only when it is non-empty. The singleton is built once, on first use, with an
 * entry limit per cache; the picture cache is also capped by decoded bytes.
 */
#include "KLChatCache.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kits/KLDateHelper.h"
#include "kits/KLFileManagerHelper.h"
#include "DVMessageUtility.h"
#include "DVNameUtility.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLMessageItem.h"
#include "DVMessageTextLabel.h"
#include "graphics/ImageLimits.h"
#include "ui/Screen.h"

namespace {

// Counts past which the least recently used entries go (the phone would drop them under
// memory pressure). Sized for a long chat scrolled through more than once.
constexpr size_t kTextEntries = 4000;
// Limit on the number of stored message pictures.
constexpr size_t kImageEntries = 300;
// Bubble pictures are kept at the size their bubble shows: a few screens of them.
constexpr size_t kImageBytes = 32u * 1024 * 1024;
// Limit on the number of stored conversation contacts.
constexpr size_t kContactEntries = 500;

// Returns "" when the key is missing or readString yields no value.
std::string textValue(const fnd::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : fnd::readString(*it).value_or("");
}

}  // namespace

KLChatCache& KLChatCache::shared() {
    static KLChatCache cache;
    return cache;
}

// The text, reply and size caches share the same 4000-entry limit.
KLChatCache::KLChatCache()
    : msgContentCache_(kTextEntries),
      applyContentCache_(kTextEntries),
      msgImageCache_(kImageEntries),
      chatUserCache_(kContactEntries),
      msgSizeCache_(kTextEntries) {
    // The byte cap works together with the per-entry cost given in imageCacheWithMessage.
    msgImageCache_.setTotalCostLimit(kImageBytes);
}

std::optional<std::string> KLChatCache::contentCacheWithMessageMessageCacheType(const KLMessageItem& message,
                                                                               uint64_t cacheType) {
    const std::string guid = message.guid().value_or("");
    // For example, guid "a1" with cache type 2 gives the key "a1_2".
    const std::string key = guid + "_" + std::to_string(cacheType);
    // An empty guid skips both the cache read and the write, so the text is computed on every
    // call.
    if (!guid.empty())
        if (auto cached = msgContentCache_.objectForKey(key); cached && !cached->empty()) return cached;
    // No content returns nullopt and stores nothing.
    if (!message.content()) return std::nullopt;
    std::string text = *message.content();
    // Only text messages go through displayTextWithTextContent; other types keep their raw
    // content.
    if (message.msgType() == KLMessageTypeText) text = DVMessageUtility::displayTextWithTextContent(text);
    if (!text.empty() && !guid.empty()) msgContentCache_.setObject(key, text);
    return text;
}

std::string KLChatCache::applyContentStringWithContentDisID(const std::string& content, int64_t disID) {
    if (content.empty()) return std::string();
    std::string header;
    for (const auto& piece : DVMessageUtility::contentObjects(content)) {
        // Skips null pieces and any piece whose "type" is not "9".
        if (!piece || textValue(*piece, "type") != "9") continue;
        auto uidValue = piece->find("uid");
        // A missing or unreadable uid becomes 0, which the next check drops.
        const int32_t uid = uidValue == piece->end() ? 0 : fnd::readInt32(*uidValue).value_or(0);
        if (uid < 1) continue;
        // Each block opens with a quotation mark but gets no closing one or separator, so the
        // blocks run together, as in “name <time>\nmsg.
        header += "\u201C";
        // A group id of 1 or more looks up the group member; otherwise the person lookup is used.
        header += disID >= 1 ? DVNameUtility::selectNameShowInDiscussDisID(uid, disID)
                             : DVNameUtility::selectNameShowInPerson(uid);
        header += " ";
        header += KLDateHelper::cellDisplayTime(textValue(*piece, "time"));
        header += "\n";
        header += textValue(*piece, "msg");
    }
    return header;
}

std::string KLChatCache::applyContentCacheWithContentDisID(const std::string& content, int32_t disID) {
    const std::string key = "APPLY_" + content;
    // A hit is always non-empty, because empty headers are never stored.
    if (auto cached = applyContentCache_.objectForKey(key)) return *cached;
    std::string header = applyContentStringWithContentDisID(content, disID);
    if (!header.empty()) applyContentCache_.setObject(key, header);
    return header;
}

gfx::ImagePtr KLChatCache::imageCacheWithMessage(const KLMessageItem& message) {
    const std::string guid = message.guid().value_or("");
    if (!guid.empty())
        if (auto cached = msgImageCache_.objectForKey(guid); cached && *cached) return *cached;
    const std::string url = message.fileurl().value_or("");
    // The file name is what follows the last slash; a URL with no slash is used whole.
    const size_t slash = url.find_last_of('/');
    // Decoded for the bubble: the file may be far larger than the bubble shows.
    const auto bubble = DVMessageUtility::calculateCellVideoSizeWithMessage(message);
    // A scale of zero or less is treated as 1. For example, a bubble width "120" at scale 2 asks
    // for 240 pixels.
    const double scale = ui::Screen::main().scale() > 0 ? ui::Screen::main().scale() : 1;
    const gfx::Size shown{std::ceil(std::strtod(bubble[0].c_str(), nullptr) * scale),
                          std::ceil(std::strtod(bubble[1].c_str(), nullptr) * scale)};
    gfx::ImagePtr image = KLFileManagerHelper::readFileOfCurrentUserAsImageWithFilename(
        slash == std::string::npos ? url : url.substr(slash + 1), shown);
    // If there is no current-user file, falls back on the message's own file name.
    if (!image && message.filename() && !message.filename()->empty())
        image = DVMessageUtility::readLocalImageCacheWithFilename(*message.filename(), shown);
    // The cost is the decoded byte size, counted against the 32 MiB cap.
    if (image && !guid.empty()) msgImageCache_.setObject(guid, image, size_t(gfx::decodedByteCost(*image)));
    return image;
}

std::shared_ptr<KLContactItem> KLChatCache::chatUserCacheWithMessage(const KLMessageItem& message) {
    // Keyed by the chat id as decimal text.
    const std::string key = std::to_string(message.chatId());
    if (auto cached = chatUserCache_.objectForKey(key); cached && *cached) return *cached;
    auto seller = KLAccountManager::currentAccountSeller();
    // A missing seller or service uid gives 0.
    const int64_t serviceUid =
        seller && seller->serviceUid() ? fnd::readInt64(fnd::Json(*seller->serviceUid())).value_or(0) : 0;
    // The chat id is used as the group id and the service uid as the contact id.
    auto contact = KLContactListDBHelper::selectContactWithGroupIdContactId(message.chatId(), serviceUid);
    if (contact) chatUserCache_.setObject(key, contact);
    return contact;
}

gfx::Size KLChatCache::sizeCacheWithFontContentMaxWidth(double fontSize, const std::string& content, int32_t maxWidth) {
    // Empty content returns 0 by 0 and is not cached.
    if (content.empty()) return {0, 0};
    // Keyed by what the bubble shows, so that a long text costs a bounded key.
    const std::string shown = DVBubbleText(content);
    const std::string key = shown + "_" + std::to_string(maxWidth);
    if (auto cached = msgSizeCache_.objectForKey(key)) return *cached;
    // Measured in a label made exactly as the bubbles make theirs.
    const gfx::Size size = DVMeasureMessageText(shown, maxWidth, fontSize);
    // Every measured size is stored, including a zero one.
    msgSizeCache_.setObject(key, size);
    return size;
}
