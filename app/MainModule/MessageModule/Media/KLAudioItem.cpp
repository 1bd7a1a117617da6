/*
 * Copies a message's voice fields into a new item; a missing file path or guid becomes an empty
 * string.
 */
#include "KLAudioItem.h"

#include "KLMessageItem.h"

std::shared_ptr<KLAudioItem> KLAudioItem::factoryAudioWithMessage(const KLMessageItem& message) {
    auto item = std::make_shared<KLAudioItem>();
    item->filepath = message.filepath().value_or("");
    item->msgid = message.msgid();
    item->duration = message.duration();
    item->guid = message.guid().value_or("");
    return item;
}
