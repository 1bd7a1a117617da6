/*
 * Adds the message record's behaviour beyond its plain accessors: derived display values, card
 * fields read lazily from the content dictionary, the reader that turns a server JSON message into
 * a record, and the record's database table binding. One process-wide disk-cache query, guarded by
 * a mutex, is installed through setDiskImageCacheQuery and read by sdCacheURL. Parsing applies the
 * wire mapping first and calls markReceived last, so the ownership check sees the parsed fromId.
 * Card getters depend on contentParamer being in place before their first read, because a value
 * once found is kept.
 */
#include "KLMessageItem.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "KLMessageUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDocumentsPath.h"

// ---- Local file path

std::optional<std::string> KLMessageItem::filepath() const { return KLDocumentsPath::resolvedForm(filepath_); }

// Conversion happens on both sides: the setter keeps storedForm of the given path and filepath()
// returns resolvedForm of it on every read, so the raw filepath_ is never handed out.
void KLMessageItem::setFilepath(std::optional<std::string> v) { filepath_ = KLDocumentsPath::storedForm(std::move(v)); }

// ---- Computed values

KLMessageCategoryType KLMessageItem::categoryType() const {
    // A stored category other than the default always wins; only the default is re-derived.
    // Example: categoryType_ Message with msgType_ Recalled gives Notice, while categoryType_
    // Notice stays Notice whatever the type.
    if (categoryType_ != KLMessageCategoryMessage) return categoryType_;
    if (msgType_ == KLMessageTypeRecalled) return KLMessageCategoryNotice;
    return KLMessageCategoryMessage;
}

bool KLMessageItem::isEnableSelected() const {
    // Only the five listed types are selectable; every other type, recalled included, falls to the
    // default and returns false.
    switch (msgType_) {
        case KLMessageTypeText:
        case KLMessageTypeImage:
        case KLMessageTypeLocation:
        case KLMessageTypeVoice:
        case KLMessageTypeShortVideo: return true;
        default: return false;
    }
}

bool KLMessageItem::audioLoaded() const {
    auto path = filepath();
    // Both a non-empty local path and a non-empty remote URL are required before the disk is
    // touched.
    if (!path || path->empty() || !fileurl_ || fileurl_->empty()) return false;
    // The error_code overload makes a filesystem error read as false instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(*path, ec);
}

namespace {
// Function-local statics are created on first use, so the mutex and the query never depend on
// static initialization order across files.
std::mutex& diskCacheMutex() {
    static std::mutex m;
    return m;
}
KLMessageItem::DiskImageCacheQuery& diskCacheQuery() {
    static KLMessageItem::DiskImageCacheQuery q;
    return q;
}

bool endsWith(const std::string& s, std::string_view suffix) {
    // The size check comes first so that s.size() - suffix.size() cannot wrap around for a string
    // shorter than the suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

void KLMessageItem::setDiskImageCacheQuery(DiskImageCacheQuery query) {
    // sdCacheURL copies the query under the same lock, so a replacement never tears a copy in
    // progress.
    std::lock_guard<std::mutex> lock(diskCacheMutex());
    diskCacheQuery() = std::move(query);
}

std::optional<std::string> KLMessageItem::sdCacheURL() const {
    // A nil or empty URL returns nil before the lock is taken or any URL is derived.
    if (!fileurl_ || fileurl_->empty()) return std::nullopt;
    DiskImageCacheQuery query;
    {
        std::lock_guard<std::mutex> lock(diskCacheMutex());
        // Copied while locked and called after the lock is released, so a slow query does not hold
        // the mutex, and a query that calls setDiskImageCacheQuery does not deadlock.
        query = diskCacheQuery();
    }
    const std::string& url = *fileurl_;
    // Computed once because it is both the last cache candidate and the final fallback.
    std::string quality1 = KLMessageUtility::resizeImageSizeWithImageUrlQuality(url, 1);
    if (query) {
        // Preference order is quality 0, then 2, then 1; the first candidate the query reports
        // present is returned.
        for (int quality : {0, 2}) {
            std::string candidate = KLMessageUtility::resizeImageSizeWithImageUrlQuality(url, quality);
            if (query(candidate)) return candidate;
        }
        if (query(quality1)) return quality1;
    }
    std::string lower = url;
    // Only ASCII A to Z are lowered, independent of locale, so ".GIF" and ".Gif" both match while
    // other bytes stay unchanged.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
    // Reached only when no query is installed or none of the three candidates is cached.
    if (endsWith(lower, ".gif")) return KLMessageUtility::resizeGifImageWithUrl(url);
    return quality1;
}

// ---- Card fields

std::optional<std::string> KLMessageItem::cardValue(std::optional<std::string>& cache, const char* key) const {
    // A value already held is returned without looking at contentParamer, so a setter's value
    // overrides the dictionary and a later change to contentParamer does not refresh it.
    if (cache) return cache;
    // `find` on a const value: a nil `contentParamer` stays nil and is never turned into an object.
    const fnd::Json& params = contentParamer_;
    // A nil or non-object dictionary yields nil and leaves the cache empty, so the next call looks
    // again.
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    // The cache takes readString's result; if that is nil, the lookup repeats on the next call.
    cache = fnd::readString(*it);
    return cache;
}

std::optional<std::string> KLMessageItem::cardGetId() const { return cardValue(cardGetId_, "get_id"); }
std::optional<std::string> KLMessageItem::cardId() const { return cardValue(cardId_, "coupon_id"); }
std::optional<std::string> KLMessageItem::cardAmount() const { return cardValue(cardAmount_, "coupon_amount"); }
std::optional<std::string> KLMessageItem::cardExpireTime() const { return cardValue(cardExpireTime_, "expire_time"); }
std::optional<std::string> KLMessageItem::cardFullMoney() const { return cardValue(cardFullMoney_, "full_money"); }
std::optional<std::string> KLMessageItem::cardType() const { return cardValue(cardType_, "coupon_type"); }
std::optional<std::string> KLMessageItem::goodsName() const { return cardValue(goodsName_, "goods_name"); }
std::optional<std::string> KLMessageItem::goodsDesc() const { return cardValue(goodsDesc_, "goods_desc"); }
std::optional<std::string> KLMessageItem::userName() const { return cardValue(userName_, "user_name"); }
std::optional<std::string> KLMessageItem::userPhone() const { return cardValue(userPhone_, "user_phone"); }
std::optional<std::string> KLMessageItem::goodsLink() const { return cardValue(goodsLink_, "link"); }

// ---- Wire reader

fnd::JsonMapping<KLMessageItem> KLMessageItem::makeWireMapping(bool withContentParamer) {
    using M = KLMessageItem;
    // Each entry names a property, the server keys to read it from and how to store it; a dotted
    // key such as "content.type" reaches into the content object.
    fnd::JsonMapping<M> m;
    // Enumerations and unsigned codes go through the tolerant 64-bit reader, so a NaN,
    // an infinity or an out-of-range number never reaches an integer cast.
    auto u64 = [](auto M::*member) {
        return [member](M& o, const fnd::Json& v) {
            // When readInt64 yields nothing the member keeps its value, so a missing or unreadable
            // number leaves the default; otherwise the 64-bit value is cast to the member's own
            // type, e.g. 5 becomes message type 5.
            if (auto x = fnd::readInt64(v)) o.*member = static_cast<std::remove_reference_t<decltype(o.*member)>>(*x);
        };
    };
    auto textField = [&m](const char* name, std::optional<std::string> M::*member, const char* key = nullptr) {
        // With no key an empty key list is passed, the form used below for properties read under
        // their own names.
        m.optText(name, member, key ? std::vector<std::string>{key} : std::vector<std::string>{});
    };

    // The fields that only this device knows are never read from server data: the
    // local file path (a resend or forward would upload whatever it names), the
    // photo-library id, who sent it (decided by the uid below), and the send, upload
    // and recording states. They keep their initial values.
    m.add("messageCode", {"code"}, u64(&M::messageCode_));
    m.add("msgType", {"content.type"}, u64(&M::msgType_));
    // The record's guid comes from the server key "promsgid"; the server's "guid" key feeds fromId
    // further down.
    textField("guid", &M::guid_, "promsgid");
    // The content object is kept as it is; only a dictionary is accepted.
    if (withContentParamer) {
        m.add("contentParamer", {"content"}, [](M& o, const fnd::Json& v) {
            // A non-object leaves contentParamer_ null, which makes every card getter return nil.
            if (v.is_object()) o.contentParamer_ = v;
        });
    }
    textField("content", &M::content_, "content.content");
    textField("filename", &M::filename_, "content.filename");
    textField("fileurl", &M::fileurl_, "content.url");
    // No server key, so this is read only from an "isOriginal" entry.
    m.boolean("isOriginal", &M::isOriginal_);
    m.i64("filesize", &M::filesize_, {"content.size"});
    m.i32("width", &M::width_, {"content.width"});
    m.i32("height", &M::height_, {"content.height"});
    m.dbl("duration", &M::duration_, {"content.duration"});
    m.dbl("longitude", &M::longitude_, {"content.longitude"});
    m.dbl("latitude", &M::latitude_, {"content.latitude"});
    textField("redPacketId", &M::redPacketId_, "content.hb_id");
    textField("giftId", &M::giftId_, "content.gift_id");
    textField("getId", &M::getId_, "content.get_id");
    textField("trafficId", &M::trafficId_, "content.coupon_id");
    textField("amount", &M::amount_, "content.coupon_amount");
    textField("subTime", &M::subTime_, "content.expire_time");

    m.i64("chatId", &M::chatId_, {"gid"});
    // fromId is what markReceived compares with the signed-in uid.
    m.i64("fromId", &M::fromId_, {"guid"});
    m.i64("versionId", &M::versionId_, {"version"});
    m.boolean("isRead", &M::isRead_, {"read_state"});
    m.i64("readTime", &M::readTime_, {"read_time"});
    m.boolean("viewed", &M::viewed_, {"state"});
    m.i64("recordId", &M::recordId_);
    m.i64("msgid", &M::msgid_, {"msgid"});
    m.i64("msgTime", &M::msgTime_, {"time"});
    textField("voiceTranslateText", &M::voiceTranslateText_);
    m.add("voiceTranslateStatus", {}, u64(&M::voiceTranslateStatus_));

    // Properties without a server key are read under their own names when present.
    m.add("categoryType", {}, u64(&M::categoryType_));
    // Display-only fields are also taken from the JSON when present under their own names.
    m.boolean("isSelectedWhenEditing", &M::isSelectedWhenEditing_);
    // A card value filled here is held before any read, so cardValue returns it instead of the
    // content dictionary's entry.
    textField("cardGetId", &M::cardGetId_);
    textField("cardId", &M::cardId_);
    textField("cardAmount", &M::cardAmount_);
    textField("cardExpireTime", &M::cardExpireTime_);
    textField("cardFullMoney", &M::cardFullMoney_);
    textField("cardType", &M::cardType_);
    textField("goodsName", &M::goodsName_);
    textField("goodsDesc", &M::goodsDesc_);
    textField("userName", &M::userName_);
    textField("userPhone", &M::userPhone_);
    textField("goodsLink", &M::goodsLink_);
    return m;
}

const fnd::JsonMapping<KLMessageItem>& KLMessageItem::jsonMapping() {
    // Built once on first call, with thread-safe static initialization, and never deleted, so the
    // reference stays valid even while other statics are destroyed.
    static const auto* mapping = new fnd::JsonMapping<KLMessageItem>(makeWireMapping(true));
    return *mapping;
}

void KLMessageItem::markReceived() {
    auto account = KLAccountManager::currentAccount();
    // With no signed-in account the uid is 0; a message whose fromId is also 0 is then marked as
    // the user's own.
    const int64_t uid = account ? static_cast<int64_t>(account->uid()) : 0;
    // Only ever sets the flag: a value already true is kept even when the ids differ.
    if (fromId_ == uid) isMyMsg_ = true;
    // Every parsed message ends up with status Sent, whatever the JSON held.
    status_ = KLMessageStatusSent;
}

std::shared_ptr<KLMessageItem> KLMessageItem::parserOnlineMessage(const fnd::Json& dict) {
    // A non-object returns nil before anything is allocated.
    if (!dict.is_object()) return nullptr;
    auto item = std::make_shared<KLMessageItem>();
    // apply must run before markReceived, which reads the fromId that apply fills.
    jsonMapping().apply(*item, dict);
    item->markReceived();
    return item;
}

std::shared_ptr<KLMessageItem> KLMessageItem::parserOnlineMessage(fnd::Json&& dict) {
    if (!dict.is_object()) return nullptr;
    auto item = std::make_shared<KLMessageItem>();
    // Every other field first, while the content dictionary is still in place; then the
    // dictionary itself, as the full mapping would have copied it.
    static const auto* withoutContentParamer = new fnd::JsonMapping<KLMessageItem>(makeWireMapping(false));
    // This mapping still reads the "content.*" keys from the dictionary, so it has to run before
    // the move below.
    withoutContentParamer->apply(*item, dict);
    // Moving the content object out leaves the caller's dictionary changed; only an object is
    // taken, as in the full mapping.
    if (auto it = dict.find("content"); it != dict.end() && it->is_object()) item->contentParamer_ = std::move(*it);
    item->markReceived();
    return item;
}

// ---- Table binding

const store::Binding<KLMessageItem>& KLMessageItem::tableBinding() {
    using M = KLMessageItem;
    // An immediately invoked lambda builds the binding once; like the mapping, it is never
    // deleted.
    static const store::Binding<M>* binding = [] {
        auto* b = new store::Binding<M>();
        // Column names match the record's property names; each column is read through the getter
        // and written through the setter, so filepath passes through its path conversion both
        // ways.
        b->int64("chatId", &M::chatId, &M::setChatId)
            .int64("fromId", &M::fromId, &M::setFromId)
            .int64("versionId", &M::versionId, &M::setVersionId)
            .int32("isMyMsg", &M::isMyMsg, &M::setIsMyMsg)
            .int64("msgType", &M::msgType, &M::setMsgType)
            .int64("voiceTranslateStatus", &M::voiceTranslateStatus, &M::setVoiceTranslateStatus)
            .text("voiceTranslateText", &M::voiceTranslateText, &M::setVoiceTranslateText)
            .blob("contentParamer", &M::contentParamer, &M::setContentParamer)
            .text("content", &M::content, &M::setContent)
            .text("filename", &M::filename, &M::setFilename)
            .text("fileurl", &M::fileurl, &M::setFileurl)
            .text("filepath", &M::filepath, &M::setFilepath)
            .text("localIdentifier", &M::localIdentifier, &M::setLocalIdentifier)
            .int32("isOriginal", &M::isOriginal, &M::setIsOriginal)
            .int64("filesize", &M::filesize, &M::setFilesize)
            .int32("width", &M::width, &M::setWidth)
            .int32("height", &M::height, &M::setHeight)
            .real("duration", &M::duration, &M::setDuration)
            .real("longitude", &M::longitude, &M::setLongitude)
            .real("latitude", &M::latitude, &M::setLatitude)
            .text("redPacketId", &M::redPacketId, &M::setRedPacketId)
            .text("giftId", &M::giftId, &M::setGiftId)
            .text("getId", &M::getId, &M::setGetId)
            .text("trafficId", &M::trafficId, &M::setTrafficId)
            .text("amount", &M::amount, &M::setAmount)
            .text("subTime", &M::subTime, &M::setSubTime)
            .int64("status", &M::status, &M::setStatus)
            .int32("isRead", &M::isRead, &M::setIsRead)
            .int64("readTime", &M::readTime, &M::setReadTime)
            .int32("viewed", &M::viewed, &M::setViewed)
            .int64("recordId", &M::recordId, &M::setRecordId)
            .int64("msgid", &M::msgid, &M::setMsgid)
            .int64("messageCode", &M::messageCode, &M::setMessageCode)
            .int64("msgTime", &M::msgTime, &M::setMsgTime)
            .text("guid", &M::guid, &M::setGuid)
            .multiPrimaryKey({"guid"})
            .index("chatIdIndex", "chatId")
            .index("guidIndex", "guid")
            .index("multiIndex", "status")
            .index("multiIndex", "msgid")
            .index("multiIndex", "msgTime")
            // Opening a chat pages its messages by status, msgid and msgTime, all
            // descending, within one chatId: with this index the page is a walk that
            // stops after the page, instead of reading and sorting the whole conversation
            // for every page. Kept descending so that the walk goes forward and messages
            // with equal keys come in the order they were stored, as the sort gave them.
            .index("chatOrderIndex", "chatId")
            .indexDescending("chatOrderIndex", "status")
            .indexDescending("chatOrderIndex", "msgid")
            .indexDescending("chatOrderIndex", "msgTime");
        return b;
    }();
    return *binding;
}

// Each macro defines the handle behind the Columns function of the same name; the list has the
// same fields in the same order as the binding above.
STORE_DEFINE_COLUMN(KLMessageItem, chatId)
STORE_DEFINE_COLUMN(KLMessageItem, fromId)
STORE_DEFINE_COLUMN(KLMessageItem, versionId)
STORE_DEFINE_COLUMN(KLMessageItem, isMyMsg)
STORE_DEFINE_COLUMN(KLMessageItem, msgType)
STORE_DEFINE_COLUMN(KLMessageItem, voiceTranslateStatus)
STORE_DEFINE_COLUMN(KLMessageItem, voiceTranslateText)
STORE_DEFINE_COLUMN(KLMessageItem, contentParamer)
STORE_DEFINE_COLUMN(KLMessageItem, content)
STORE_DEFINE_COLUMN(KLMessageItem, filename)
STORE_DEFINE_COLUMN(KLMessageItem, fileurl)
STORE_DEFINE_COLUMN(KLMessageItem, filepath)
STORE_DEFINE_COLUMN(KLMessageItem, localIdentifier)
STORE_DEFINE_COLUMN(KLMessageItem, isOriginal)
STORE_DEFINE_COLUMN(KLMessageItem, filesize)
STORE_DEFINE_COLUMN(KLMessageItem, width)
STORE_DEFINE_COLUMN(KLMessageItem, height)
STORE_DEFINE_COLUMN(KLMessageItem, duration)
STORE_DEFINE_COLUMN(KLMessageItem, longitude)
STORE_DEFINE_COLUMN(KLMessageItem, latitude)
STORE_DEFINE_COLUMN(KLMessageItem, redPacketId)
STORE_DEFINE_COLUMN(KLMessageItem, giftId)
STORE_DEFINE_COLUMN(KLMessageItem, getId)
STORE_DEFINE_COLUMN(KLMessageItem, trafficId)
STORE_DEFINE_COLUMN(KLMessageItem, amount)
STORE_DEFINE_COLUMN(KLMessageItem, subTime)
STORE_DEFINE_COLUMN(KLMessageItem, status)
STORE_DEFINE_COLUMN(KLMessageItem, isRead)
STORE_DEFINE_COLUMN(KLMessageItem, readTime)
STORE_DEFINE_COLUMN(KLMessageItem, viewed)
STORE_DEFINE_COLUMN(KLMessageItem, recordId)
STORE_DEFINE_COLUMN(KLMessageItem, msgid)
STORE_DEFINE_COLUMN(KLMessageItem, messageCode)
STORE_DEFINE_COLUMN(KLMessageItem, msgTime)
STORE_DEFINE_COLUMN(KLMessageItem, guid)

STORE_DEFINE_COLUMN_LOOKUPS(KLMessageItem)
