#pragma once
// The process-wide memory caches of the chat's cells and row heights: the text of a
// message, the reply header of a text content, the picture of a message, the contact of
// a conversation and the measured size of a text. A value is never refreshed once cached;
// empty results are never stored. Entries may be dropped (least recently used past a
// count) and are then computed again.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/MemoryCache.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

class KLMessageItem;
class KLContactItem;

class KLChatCache {
public:
    static KLChatCache& shared();

    // The text a message shows: the display text of a text content (structured pieces
    // read, see DVMessageUtility), the content of any other message. Key "guid_type".
    std::optional<std::string> contentCacheWithMessageMessageCacheType(const KLMessageItem& message, uint64_t cacheType);
    // The quoted-reply block of a text content: for each reply piece with a uid of 1 or
    // more, "“", the sender's shown name, " ", the time as cells show it, "\n", the summary.
    std::string applyContentStringWithContentDisID(const std::string& content, int64_t disID);
    // The same, cached under "APPLY_" + content (the group id takes no part in the key).
    std::string applyContentCacheWithContentDisID(const std::string& content, int32_t disID);
    // The message's picture: the current user's file named by the URL's last component,
    // else the stored thumbnail or picture of its file name.
    gfx::ImagePtr imageCacheWithMessage(const KLMessageItem& message);
    // The contact of the message's conversation (the account's service contact).
    std::shared_ptr<KLContactItem> chatUserCacheWithMessage(const KLMessageItem& message);
    // The size of a text in the chat's emoji label at a font size, wrapped to maxWidth. The
    // font size is not part of the key: callers use one size.
    gfx::Size sizeCacheWithFontContentMaxWidth(double fontSize, const std::string& content, int32_t maxWidth);

    fnd::MemoryCache<std::string>& msgContentCache() { return msgContentCache_; }
    fnd::MemoryCache<std::string>& applyContentCache() { return applyContentCache_; }
    fnd::MemoryCache<gfx::ImagePtr>& msgImageCache() { return msgImageCache_; }
    fnd::MemoryCache<std::shared_ptr<KLContactItem>>& chatUserCache() { return chatUserCache_; }
    fnd::MemoryCache<gfx::Size>& msgSizeCache() { return msgSizeCache_; }

private:
    KLChatCache();
    fnd::MemoryCache<std::string> msgContentCache_;
    fnd::MemoryCache<std::string> applyContentCache_;
    fnd::MemoryCache<gfx::ImagePtr> msgImageCache_;
    fnd::MemoryCache<std::shared_ptr<KLContactItem>> chatUserCache_;
    fnd::MemoryCache<gfx::Size> msgSizeCache_;
};
