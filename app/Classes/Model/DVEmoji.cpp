/*
 * Defines DVEmoji's picture-path accessors and its table binding. The path is converted through
 * KLDocumentsPath in both directions: setting keeps the stored form, and reading gives the
 * resolved form. The binding reads and writes every column through these same getters and setters,
 * so a value loaded from the table passes through the setter like any other.
 */
#include "DVEmoji.h"

#include "KLDocumentsPath.h"

// The conversion runs on each call; the raw member is never returned.
std::optional<std::string> DVEmoji::emojiPath() const { return KLDocumentsPath::resolvedForm(emojiPath_); }

void DVEmoji::setEmojiPath(std::optional<std::string> v) { emojiPath_ = KLDocumentsPath::storedForm(std::move(v)); }

const store::Binding<DVEmoji>& DVEmoji::tableBinding() {
    using E = DVEmoji;
    // The binding is built once, on the first call, by the static initializer and never freed, so
    // the returned reference stays valid for the program's life.
    static const store::Binding<E>* binding = [] {
        auto* b = new store::Binding<E>();
        b->text("emojiName", &E::emojiName, &E::setEmojiName)
            .int64("type", &E::type, &E::setType)
            .text("groupID", &E::groupID, &E::setGroupID)
            .text("emojiID", &E::emojiID, &E::setEmojiID)
            .text("emojiPath", &E::emojiPath, &E::setEmojiPath)
            .text("emojiURL", &E::emojiURL, &E::setEmojiURL)
            .text("emojiGifURL", &E::emojiGifURL, &E::setEmojiGifURL)
            .text("emojiMD5", &E::emojiMD5, &E::setEmojiMD5)
            .text("emojiSize", &E::emojiSize, &E::setEmojiSize)
            .text("emojiW", &E::emojiW, &E::setEmojiW)
            .text("emojiH", &E::emojiH, &E::setEmojiH)
            .int32("useCount", &E::useCount, &E::setUseCount)
            .int64("addTime", &E::addTime, &E::setAddTime)
            .primaryKey("emojiName");
        return b;
    }();
    return *binding;
}

// One column accessor for each bound column, named as in the binding; the last line adds the all,
// any and named lookups declared in Columns.
STORE_DEFINE_COLUMN(DVEmoji, emojiName)
STORE_DEFINE_COLUMN(DVEmoji, type)
STORE_DEFINE_COLUMN(DVEmoji, groupID)
STORE_DEFINE_COLUMN(DVEmoji, emojiID)
STORE_DEFINE_COLUMN(DVEmoji, emojiPath)
STORE_DEFINE_COLUMN(DVEmoji, emojiURL)
STORE_DEFINE_COLUMN(DVEmoji, emojiGifURL)
STORE_DEFINE_COLUMN(DVEmoji, emojiMD5)
STORE_DEFINE_COLUMN(DVEmoji, emojiSize)
STORE_DEFINE_COLUMN(DVEmoji, emojiW)
STORE_DEFINE_COLUMN(DVEmoji, emojiH)
STORE_DEFINE_COLUMN(DVEmoji, useCount)
STORE_DEFINE_COLUMN(DVEmoji, addTime)
STORE_DEFINE_COLUMN_LOOKUPS(DVEmoji)
