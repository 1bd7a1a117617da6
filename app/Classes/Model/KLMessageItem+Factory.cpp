// The factory operations of the message record: outgoing messages (stored as queued and
// shown on the conversation row) and display rows (never stored).
#include <string>

#include "foundation/Clock.h"
#include "kits/KLFilePickerDataItem.h"
#include "KLMessageUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListDBHelper.h"
#include "KLContactProtocol.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"

namespace {

using Ptr = KLMessageItem::Ptr;
using ContactPtr = KLMessageItem::ContactPtr;
using Text = std::optional<std::string>;

int64_t nowSeconds() { return static_cast<int64_t>(fnd::Clock::now()); }

// Treats nil and "" alike, so an empty string never wins firstNonEmpty or displaces a derived
// filename.
bool hasText(const Text& t) { return t && !t->empty(); }

// The last "/"-separated component, trailing slashes ignored ("/" stays "/"); nil stays nil.
Text lastPathComponent(const Text& path) {
    if (!path) return std::nullopt;
    std::string p = *path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return p;
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The fields every outgoing message starts with, the guid aside.
Ptr outgoing(KLMessageType type, const ContactPtr& contact) {
    auto m = std::make_shared<KLMessageItem>();
    // Without a contact, the chat id is 0 and assignGuid also uses partner id 0.
    m->setChatId(contact ? contact->groupId() : 0);
    m->setFromId(KLAccountManager::currentUid());
    m->setIsMyMsg(true);
    m->setMsgTime(nowSeconds());
    m->setMsgType(type);
    m->setViewed(true);
    // Every outgoing message made here starts queued; only the audio factory moves its record to
    // sending.
    m->setStatus(KLMessageStatusQueued);
    return m;
}

void assignGuid(KLMessageItem& m, const Text& seed, const ContactPtr& contact) {
    // The guid combines the seed text, the numeric message type and the partner's id, so msgType
    // must already be set; outgoing sets it.
    m.setGuid(KLMessageUtility::createGuidStringMsgTypeChatUser(seed, std::to_string(static_cast<uint64_t>(m.msgType())),
                                                                contact ? contact->contactId() : 0));
}

// Stores the message and shows it on the partner's conversation row. Neither result is
// looked at: signed out, nothing is written and the caller still gets its record.
Ptr storeAndShow(const Ptr& m, const ContactPtr& contact) {
    KLMessageDBHelper::insertMessage(m);
    KLChatListDBHelper::insertOrUpdateChatListMessage(contact, m);
    return m;
}

// Returns a reference to one of its arguments, so the result must be used while those arguments
// are alive; each caller here uses it within one call.
const Text& firstNonEmpty(const Text& a, const Text& b) { return hasText(a) ? a : b; }

}  // namespace

Ptr KLMessageItem::factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
    KLMessageType msgType, const ContactPtr& contact, const Text& content, const Text& filename, const Text& filepath,
    int64_t filesize, int32_t width, int32_t height, const Text& localIdentifier, bool isOriginal,
    const Text& redPacketId) {
    auto m = outgoing(msgType, contact);
    // The guid seed is the content if it has text, otherwise the file path. The filename falls
    // back to the path's last component, so "/tmp/x/photo.jpg" gives "photo.jpg".
    assignGuid(*m, firstNonEmpty(content, filepath), contact);
    m->setFilename(hasText(filename) ? filename : lastPathComponent(filepath));
    m->setContent(content);
    m->setLocalIdentifier(localIdentifier);
    m->setIsOriginal(isOriginal);
    m->setFilesize(filesize);
    m->setFilepath(filepath);
    m->setWidth(width);
    m->setHeight(height);
    m->setRedPacketId(redPacketId);
    return storeAndShow(m, contact);
}

Ptr KLMessageItem::factoryAndInsertMapMessageWithContactItemNameAddressLongitudeLatitudeContentParamer(
    const ContactPtr& contact, const Text& name, const Text& address, double longitude, double latitude,
    const fnd::Json& contentParamer) {
    auto m = outgoing(KLMessageTypeLocation, contact);
    // The place name goes in content and the address in filename; the guid seed is the name, or
    // the address when the name is empty.
    assignGuid(*m, firstNonEmpty(name, address), contact);
    m->setContent(name);
    m->setFilename(address);
    m->setLongitude(longitude);
    m->setLatitude(latitude);
    m->setContentParamer(contentParamer);
    return storeAndShow(m, contact);
}

Ptr KLMessageItem::factoryFileMessageContactItem(const std::shared_ptr<KLFilePickerDataItem>& file,
                                                 const ContactPtr& contact) {
    auto m = outgoing(KLMessageTypeFile, contact);
    // A null file gives a nil path and name and a size of 0, yet a message is still built and
    // stored.
    const Text path = file ? file->filePath() : Text();
    assignGuid(*m, path, contact);
    m->setFilename(file ? file->fileName() : Text());
    m->setFilepath(path);
    m->setFilesize(file ? file->filesize() : 0);
    return storeAndShow(m, contact);
}

Ptr KLMessageItem::factorySendingAudioMessageWithAudioMsgContactItemRecordPathDuration(const Ptr& audioMsg,
                                                                                       const ContactPtr& contact,
                                                                                       const Text& recordPath,
                                                                                       int32_t duration) {
    // Reuses the recording placeholder instead of calling outgoing; a null placeholder returns
    // null and stores nothing.
    if (!audioMsg) return nullptr;
    // The placeholder already carries the conversation, time and guid the chat list shows.
    audioMsg->setFilename(lastPathComponent(recordPath));
    audioMsg->setFilepath(recordPath);
    audioMsg->setDuration(static_cast<double>(duration));
    // Clears the recording state (1) set by factoryRecordingAudioMessageWithContactItem, and marks
    // the record sending rather than queued.
    audioMsg->setAudioStatus(0);
    audioMsg->setStatus(KLMessageStatusSending);
    return storeAndShow(audioMsg, contact);
}

Ptr KLMessageItem::factoryForwardMessageContactItem(const Ptr& source, const ContactPtr& contact) {
    // A null source is read as a default record, so forwarding nothing still stores a message with
    // default fields.
    const KLMessageItem empty;
    const KLMessageItem& src = source ? *source : empty;
    auto m = outgoing(src.msgType(), contact);
    assignGuid(*m, firstNonEmpty(src.content(), src.fileurl()), contact);
    m->setFilename(src.filename());
    m->setFilepath(src.filepath());
    // fileurl is copied only when non-empty; the guid seed is the content, or the file URL when
    // the content is empty.
    if (hasText(src.fileurl())) m->setFileurl(src.fileurl());
    m->setContent(src.content());
    m->setLocalIdentifier(src.localIdentifier());
    m->setIsOriginal(src.isOriginal());
    m->setFilesize(src.filesize());
    m->setWidth(src.width());
    m->setHeight(src.height());
    return storeAndShow(m, contact);
}

Ptr KLMessageItem::factoryAndInsertStoreGiftMessageWithMsgTypeContactItemContentFileUrlGiftIdGetId(
    KLMessageType msgType, const ContactPtr& contact, const Text& content, const Text& fileUrl, const Text& giftId,
    const Text& getId) {
    auto m = outgoing(msgType, contact);
    // The guid seed is the content, or the gift id when the content is empty.
    assignGuid(*m, firstNonEmpty(content, giftId), contact);
    m->setContent(content);
    m->setFileurl(fileUrl);
    m->setGiftId(giftId);
    m->setGetId(getId);
    return storeAndShow(m, contact);
}

Ptr KLMessageItem::factoryAndInsertTrafficSubsidyMessageWithMsgTypeContactItemContentGetIdTrafficIdAmountDateInfo(
    KLMessageType msgType, const ContactPtr& contact, const Text& content, const Text& getId, const Text& trafficId,
    const Text& amount, const Text& date, const Text& info) {
    auto m = outgoing(msgType, contact);
    assignGuid(*m, firstNonEmpty(content, trafficId), contact);
    m->setContent(content);
    m->setGetId(getId);
    m->setTrafficId(trafficId);
    m->setAmount(amount);
    m->setSubTime(date);
    // The info text goes in filename and the date in subTime, reusing those fields for this
    // message kind.
    m->setFilename(info);
    return storeAndShow(m, contact);
}

Ptr KLMessageItem::factoryAndInsertActivityMessageWithMsgTypeContactItemContentInfoContentParamer(
    KLMessageType msgType, const ContactPtr& contact, const Text& content, const Text& info,
    const fnd::Json& contentParamer) {
    auto m = outgoing(msgType, contact);
    assignGuid(*m, firstNonEmpty(content, info), contact);
    m->setContent(content);
    // The info text goes in filename and the extra parameters in contentParamer; the guid seed
    // falls back from content to info.
    m->setFilename(info);
    m->setContentParamer(contentParamer);
    return storeAndShow(m, contact);
}

// ---- Display rows

Ptr KLMessageItem::factoryDateMessageWithDate(int64_t date) {
    // A date separator row: only the category and date are set, with no guid, and it is never
    // stored.
    auto m = std::make_shared<KLMessageItem>();
    m->setCategoryType(KLMessageCategoryDate);
    m->setDate(static_cast<double>(date));
    return m;
}

Ptr KLMessageItem::factoryRecordingAudioMessageWithContactItem(const ContactPtr& contact) {
    // Built like an outgoing voice message but not stored.
    // factorySendingAudioMessageWithAudioMsgContactItemRecordPathDuration later fills and stores
    // this same record.
    auto m = outgoing(KLMessageTypeVoice, contact);
    m->setCategoryType(KLMessageCategoryMessage);
    // The fixed seed "audio" stands in for content, since a recording has no text or path yet.
    assignGuid(*m, std::string("audio"), contact);
    m->setAudioStatus(1);
    return m;
}

Ptr KLMessageItem::factoryMessageWithCopyMessage(const Ptr& source) {
    const KLMessageItem empty;
    const KLMessageItem& src = source ? *source : empty;
    // Unlike outgoing, this sets no chat id and no guid. It copies more fields than forwarding
    // does, including duration, coordinates, amount and subTime, and returns the copy without
    // storing it.
    auto m = std::make_shared<KLMessageItem>();
    m->setFromId(KLAccountManager::currentUid());
    m->setIsMyMsg(true);
    m->setMsgTime(nowSeconds());
    m->setMsgType(src.msgType());
    m->setViewed(true);
    m->setStatus(KLMessageStatusQueued);
    // The same filename fallback as the insert factory: the source's filename if present,
    // otherwise the last component of its file path.
    m->setFilename(hasText(src.filename()) ? src.filename() : lastPathComponent(src.filepath()));
    m->setContent(src.content());
    m->setLocalIdentifier(src.localIdentifier());
    m->setIsOriginal(src.isOriginal());
    m->setFilesize(src.filesize());
    m->setFilepath(src.filepath());
    m->setFileurl(src.fileurl());
    m->setWidth(src.width());
    m->setHeight(src.height());
    m->setDuration(src.duration());
    m->setLongitude(src.longitude());
    m->setLatitude(src.latitude());
    m->setAmount(src.amount());
    m->setSubTime(src.subTime());
    return m;
}
