#pragma once
// The only way the app reads and writes "RecentEmojiTable" in the per-user database: the
// faces and emoji the interpreter picked, with how often and when. Stateless class
// operations; while signed out writes return false and the recent list is empty.
#include <memory>

#include "DVEmoji.h"

class KLEmojiDBHelper {
public:
    static constexpr int64_t kRecentLimit = 7;

    // Records one use. A stored item gets useCount + 1 and addTime now (its other columns
    // stay as first stored; the item passed in is not changed). A new item gets addTime now
    // and is stored with its own useCount. An item without a name is refused.
    static bool insertOneEmoji(const std::shared_ptr<DVEmoji>& emoji);
    // At most 7 items: most used first, then most recently used first.
    static DVEmojiList selectRecentEmojis();
    static bool clearAllEmojis();
};
