/*
 * Records, lists and clears recent emoji in the per-user database's recent-emoji table. Each call
 * asks KLDatabaseManager for the table afresh, so a null table (signed out) turns every call into
 * false or an empty list.
 */
#include "KLEmojiDBHelper.h"

#include <limits>

#include "foundation/Clock.h"
#include "KLDatabaseManager.h"

namespace {

using C = DVEmoji::Columns;

int64_t nowSeconds() { return static_cast<int64_t>(fnd::Clock::now()); }

}  // namespace

bool KLEmojiDBHelper::insertOneEmoji(const std::shared_ptr<DVEmoji>& emoji) {
    // A name is needed because rows are found by it, so an empty name is refused along with a
    // missing one.
    if (!emoji || !emoji->emojiName() || emoji->emojiName()->empty()) return false;
    auto table = KLDatabaseManager::userTableOfRecentEmoji();
    if (!table) return false;
    auto stored = table->selectFirst(store::Query(C::emojiName() == emoji->emojiName()));
    if (stored && stored->emojiName() && !stored->emojiName()->empty()) {
        // Stops at the int32 maximum so that repeated use never overflows the count.
        if (stored->useCount() < std::numeric_limits<int32_t>::max()) stored->setUseCount(stored->useCount() + 1);
        stored->setAddTime(nowSeconds());
        return table->update({C::useCount(), C::addTime()}, *stored, C::emojiName() == emoji->emojiName());
    }
    emoji->setAddTime(nowSeconds());
    return table->insertOrReplace(*emoji);
}

DVEmojiList KLEmojiDBHelper::selectRecentEmojis() {
    auto table = KLDatabaseManager::userTableOfRecentEmoji();
    if (!table) return {};
    // A failed select becomes an empty list.
    return table->select(store::Query().orderBy({C::useCount().desc(), C::addTime().desc()}).limit(kRecentLimit))
        .value_or(DVEmojiList());
}

bool KLEmojiDBHelper::clearAllEmojis() {
    auto table = KLDatabaseManager::userTableOfRecentEmoji();
    return table && table->remove();
}
