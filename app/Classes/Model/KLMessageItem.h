#pragma once
// One chat message, and one row of the chat screen's table: stored as a row of
// "MessageTable" in the per-user database, read from the service's message JSON, and also
// used (never stored) for the chat table's date and notice rows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"
#include "foundation/Mapper.h"
#include "store/Store.h"
#include "KLMessageProtocol.h"
#include "KLMessageTypes.h"

namespace gfx {
class Image;
}

class KLMessageItem;
class KLContactProtocol;
class KLFilePickerDataItem;
class DVAsset;
using KLMessageList = std::vector<std::shared_ptr<KLMessageItem>>;

class KLMessageItem : public KLMessageProtocol {
public:
    // A fresh record: every number 0, every flag false, every text and object nil.
    KLMessageItem() = default;

    // ---- KLMessageProtocol. `filepath` keeps a local path from "/Documents" on and puts
    // the current home folder in front when read.
    KLOnlineMessageCode messageCode() const override { return messageCode_; }
    void setMessageCode(KLOnlineMessageCode v) override { messageCode_ = v; }
    KLMessageType msgType() const override { return msgType_; }
    void setMsgType(KLMessageType v) override { msgType_ = v; }
    const std::optional<std::string>& guid() const override { return guid_; }
    void setGuid(std::optional<std::string> v) override { guid_ = std::move(v); }
    const fnd::Json& contentParamer() const override { return contentParamer_; }
    void setContentParamer(fnd::Json v) override { contentParamer_ = std::move(v); }
    const std::optional<std::string>& content() const override { return content_; }
    void setContent(std::optional<std::string> v) override { content_ = std::move(v); }
    const std::optional<std::string>& filename() const override { return filename_; }
    void setFilename(std::optional<std::string> v) override { filename_ = std::move(v); }
    const std::optional<std::string>& fileurl() const override { return fileurl_; }
    void setFileurl(std::optional<std::string> v) override { fileurl_ = std::move(v); }
    std::optional<std::string> filepath() const override;
    void setFilepath(std::optional<std::string> v) override;
    const std::optional<std::string>& localIdentifier() const override { return localIdentifier_; }
    void setLocalIdentifier(std::optional<std::string> v) override { localIdentifier_ = std::move(v); }
    bool isOriginal() const override { return isOriginal_; }
    void setIsOriginal(bool v) override { isOriginal_ = v; }
    int64_t filesize() const override { return filesize_; }
    void setFilesize(int64_t v) override { filesize_ = v; }
    int32_t width() const override { return width_; }
    void setWidth(int32_t v) override { width_ = v; }
    int32_t height() const override { return height_; }
    void setHeight(int32_t v) override { height_ = v; }
    double duration() const override { return duration_; }
    void setDuration(double v) override { duration_ = v; }
    double longitude() const override { return longitude_; }
    void setLongitude(double v) override { longitude_ = v; }
    double latitude() const override { return latitude_; }
    void setLatitude(double v) override { latitude_ = v; }
    const std::optional<std::string>& redPacketId() const override { return redPacketId_; }
    void setRedPacketId(std::optional<std::string> v) override { redPacketId_ = std::move(v); }
    const std::optional<std::string>& giftId() const override { return giftId_; }
    void setGiftId(std::optional<std::string> v) override { giftId_ = std::move(v); }
    const std::optional<std::string>& getId() const override { return getId_; }
    void setGetId(std::optional<std::string> v) override { getId_ = std::move(v); }
    const std::optional<std::string>& trafficId() const override { return trafficId_; }
    void setTrafficId(std::optional<std::string> v) override { trafficId_ = std::move(v); }
    const std::optional<std::string>& amount() const override { return amount_; }
    void setAmount(std::optional<std::string> v) override { amount_ = std::move(v); }
    const std::optional<std::string>& subTime() const override { return subTime_; }
    void setSubTime(std::optional<std::string> v) override { subTime_ = std::move(v); }

    // ---- Fields of the class itself (all stored).
    int64_t chatId() const { return chatId_; }
    void setChatId(int64_t v) { chatId_ = v; }
    int64_t fromId() const { return fromId_; }
    void setFromId(int64_t v) { fromId_ = v; }
    int64_t versionId() const { return versionId_; }
    void setVersionId(int64_t v) { versionId_ = v; }
    bool isMyMsg() const { return isMyMsg_; }
    void setIsMyMsg(bool v) { isMyMsg_ = v; }
    KLMessageStatus status() const { return status_; }
    void setStatus(KLMessageStatus v) { status_ = v; }
    bool isRead() const { return isRead_; }
    void setIsRead(bool v) { isRead_ = v; }
    int64_t readTime() const { return readTime_; }
    void setReadTime(int64_t v) { readTime_ = v; }
    bool viewed() const { return viewed_; }
    void setViewed(bool v) { viewed_ = v; }
    int64_t recordId() const { return recordId_; }
    void setRecordId(int64_t v) { recordId_ = v; }
    int64_t msgid() const { return msgid_; }
    void setMsgid(int64_t v) { msgid_ = v; }
    int64_t msgTime() const { return msgTime_; }
    void setMsgTime(int64_t v) { msgTime_ = v; }
    const std::optional<std::string>& voiceTranslateText() const { return voiceTranslateText_; }
    void setVoiceTranslateText(std::optional<std::string> v) { voiceTranslateText_ = std::move(v); }
    DVVoiceMessageTranslateStatus voiceTranslateStatus() const { return voiceTranslateStatus_; }
    void setVoiceTranslateStatus(DVVoiceMessageTranslateStatus v) { voiceTranslateStatus_ = v; }

    // ---- Display state (not stored).
    // The stored kind when not 0; else a notice row for a recalled message; else a message.
    KLMessageCategoryType categoryType() const;
    void setCategoryType(KLMessageCategoryType v) { categoryType_ = v; }
    // 1 on the placeholder row of a voice message still being recorded.
    uint64_t audioStatus() const { return audioStatus_; }
    void setAudioStatus(uint64_t v) { audioStatus_ = v; }
    // The day a date-separator row shows (Unix seconds).
    const std::optional<double>& date() const { return date_; }
    void setDate(std::optional<double> v) { date_ = v; }
    bool isSelectedWhenEditing() const { return isSelectedWhenEditing_; }
    void setIsSelectedWhenEditing(bool v) { isSelectedWhenEditing_ = v; }
    // Held weakly: it goes when nothing else holds it.
    std::shared_ptr<const gfx::Image> thumbnailForCell() const { return thumbnailForCell_.lock(); }
    void setThumbnailForCell(const std::shared_ptr<const gfx::Image>& image) { thumbnailForCell_ = image; }

    // ---- Computed values.
    // The row can be picked in edit mode: text, image, location, voice and short video.
    bool isEnableSelected() const;
    // A file exists at `filepath()` and `fileurl` is not empty.
    bool audioLoaded() const;
    // The best thumbnail URL already in the image cache's disk store (quality 0, then 2,
    // then 1); when none is, the GIF thumbnail of a ".gif" URL or the quality-1 URL.
    // Nil when `fileurl` is nil or empty.
    std::optional<std::string> sdCacheURL() const;

    // The image cache's disk lookup by URL key, installed by whoever owns the image cache.
    // Without one nothing counts as cached.
    using DiskImageCacheQuery = std::function<bool(const std::string& key)>;
    static void setDiskImageCacheQuery(DiskImageCacheQuery query);

    // ---- Card fields: each returns its value when set, else reads its key from
    // `contentParamer` and keeps it (a missing key stays nil and is read again next time).
    std::optional<std::string> cardGetId() const;        // "get_id"
    std::optional<std::string> cardId() const;           // "coupon_id"
    std::optional<std::string> cardAmount() const;       // "coupon_amount"
    std::optional<std::string> cardExpireTime() const;   // "expire_time"
    std::optional<std::string> cardFullMoney() const;    // "full_money"
    std::optional<std::string> cardType() const;         // "coupon_type"
    std::optional<std::string> goodsName() const;        // "goods_name"
    std::optional<std::string> goodsDesc() const;        // "goods_desc"
    std::optional<std::string> userName() const;         // "user_name"
    std::optional<std::string> userPhone() const;        // "user_phone"
    std::optional<std::string> goodsLink() const;        // "link"
    void setCardGetId(std::optional<std::string> v) { cardGetId_ = std::move(v); }
    void setCardId(std::optional<std::string> v) { cardId_ = std::move(v); }
    void setCardAmount(std::optional<std::string> v) { cardAmount_ = std::move(v); }
    void setCardExpireTime(std::optional<std::string> v) { cardExpireTime_ = std::move(v); }
    void setCardFullMoney(std::optional<std::string> v) { cardFullMoney_ = std::move(v); }
    void setCardType(std::optional<std::string> v) { cardType_ = std::move(v); }
    void setGoodsName(std::optional<std::string> v) { goodsName_ = std::move(v); }
    void setGoodsDesc(std::optional<std::string> v) { goodsDesc_ = std::move(v); }
    void setUserName(std::optional<std::string> v) { userName_ = std::move(v); }
    void setUserPhone(std::optional<std::string> v) { userPhone_ = std::move(v); }
    void setGoodsLink(std::optional<std::string> v) { goodsLink_ = std::move(v); }

    // ---- Factories (KLMessageItem+Factory.cpp). The outgoing ones build a message of the
    // signed-in interpreter to the contact (`groupId` = conversation, `contactId` = partner),
    // queued (status 3) with a new guid, store it, bring the conversation row up to date and
    // return it; a failed store (e.g. signed out) is not reported and the record is still
    // returned. A nil contact reads as conversation 0 and partner 0.
    using ContactPtr = std::shared_ptr<KLContactProtocol>;
    using Ptr = std::shared_ptr<KLMessageItem>;
    // `filename` is the given name, or else the last path component of `filepath`; the id is
    // hashed from `content`, or else from `filepath`.
    static Ptr factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
        KLMessageType msgType, const ContactPtr& contact, const std::optional<std::string>& content,
        const std::optional<std::string>& filename, const std::optional<std::string>& filepath, int64_t filesize,
        int32_t width, int32_t height, const std::optional<std::string>& localIdentifier, bool isOriginal,
        const std::optional<std::string>& redPacketId);
    // Type 4: `content` = place name, `filename` = address.
    static Ptr factoryAndInsertMapMessageWithContactItemNameAddressLongitudeLatitudeContentParamer(
        const ContactPtr& contact, const std::optional<std::string>& name, const std::optional<std::string>& address,
        double longitude, double latitude, const fnd::Json& contentParamer);
    // Type 6 from a picked file.
    static Ptr factoryFileMessageContactItem(const std::shared_ptr<KLFilePickerDataItem>& file, const ContactPtr& contact);
    // Completes the recording placeholder itself (same object, same guid and time): file name
    // and path of the recording, its length, `audioStatus` 0 and status 2 (sending); then
    // stores it. Nil for a nil placeholder.
    static Ptr factorySendingAudioMessageWithAudioMsgContactItemRecordPathDuration(
        const Ptr& audioMsg, const ContactPtr& contact, const std::optional<std::string>& recordPath, int32_t duration);
    static Ptr factoryForwardMessageContactItem(const Ptr& source, const ContactPtr& contact);
    static Ptr factoryAndInsertStoreGiftMessageWithMsgTypeContactItemContentFileUrlGiftIdGetId(
        KLMessageType msgType, const ContactPtr& contact, const std::optional<std::string>& content,
        const std::optional<std::string>& fileUrl, const std::optional<std::string>& giftId,
        const std::optional<std::string>& getId);
    static Ptr factoryAndInsertTrafficSubsidyMessageWithMsgTypeContactItemContentGetIdTrafficIdAmountDateInfo(
        KLMessageType msgType, const ContactPtr& contact, const std::optional<std::string>& content,
        const std::optional<std::string>& getId, const std::optional<std::string>& trafficId,
        const std::optional<std::string>& amount, const std::optional<std::string>& date,
        const std::optional<std::string>& info);
    static Ptr factoryAndInsertActivityMessageWithMsgTypeContactItemContentInfoContentParamer(
        KLMessageType msgType, const ContactPtr& contact, const std::optional<std::string>& content,
        const std::optional<std::string>& info, const fnd::Json& contentParamer);
    // Display rows, never stored.
    // A date-separator row for a Unix time.
    static Ptr factoryDateMessageWithDate(int64_t date);
    // The row of a voice message being recorded: type 5, queued, `audioStatus` 1, with the
    // guid it keeps once recorded.
    static Ptr factoryRecordingAudioMessageWithContactItem(const ContactPtr& contact);
    // An unsent copy of a message as the interpreter's own, without conversation or guid. A
    // nil source reads as an empty message.
    static Ptr factoryMessageWithCopyMessage(const Ptr& source);
    // A record of a picked media item: type 8 for a video, else 3. A nil asset reads as empty.
    // Defined beside DVAsset (KLMessageItem+DVAsset.cpp in the media folder).
    static Ptr messageModelFromDVAsset(const std::shared_ptr<DVAsset>& asset);

    // ---- Wire reader: one message in its wire form, with "content" already parsed into an
    // object. Nil for anything that is not a JSON object. Marks the interpreter's own
    // message (`fromId` = current uid) and sets the status to sent.
    static std::shared_ptr<KLMessageItem> parserOnlineMessage(const fnd::Json& dict);
    // The same from a message the caller gives away: its content dictionary becomes
    // `contentParamer` without a copy.
    static std::shared_ptr<KLMessageItem> parserOnlineMessage(fnd::Json&& dict);
    // The server-key mapping.
    static const fnd::JsonMapping<KLMessageItem>& jsonMapping();

    // ---- Table binding of "MessageTable".
    static const store::Binding<KLMessageItem>& tableBinding();
    // Column handles, one per stored field, for conditions, orders and partial updates.
    struct Columns {
        static const store::Column& chatId();
        static const store::Column& fromId();
        static const store::Column& versionId();
        static const store::Column& isMyMsg();
        static const store::Column& msgType();
        static const store::Column& voiceTranslateStatus();
        static const store::Column& voiceTranslateText();
        static const store::Column& contentParamer();
        static const store::Column& content();
        static const store::Column& filename();
        static const store::Column& fileurl();
        static const store::Column& filepath();
        static const store::Column& localIdentifier();
        static const store::Column& isOriginal();
        static const store::Column& filesize();
        static const store::Column& width();
        static const store::Column& height();
        static const store::Column& duration();
        static const store::Column& longitude();
        static const store::Column& latitude();
        static const store::Column& redPacketId();
        static const store::Column& giftId();
        static const store::Column& getId();
        static const store::Column& trafficId();
        static const store::Column& amount();
        static const store::Column& subTime();
        static const store::Column& status();
        static const store::Column& isRead();
        static const store::Column& readTime();
        static const store::Column& viewed();
        static const store::Column& recordId();
        static const store::Column& msgid();
        static const store::Column& messageCode();
        static const store::Column& msgTime();
        static const store::Column& guid();
        // Every column, in binding order; the any-column handle; lookup by name.
        static const std::vector<store::Column>& all();
        static const store::Column& any();
        static const store::Column* named(std::string_view name);
    };

private:
    // The wire mapping; without `contentParamer` for a caller that moves the content
    // dictionary in itself.
    static fnd::JsonMapping<KLMessageItem> makeWireMapping(bool withContentParamer);
    // Marks the interpreter's own message and sets the status to sent.
    void markReceived();

    std::optional<std::string> cardValue(std::optional<std::string>& cache, const char* key) const;

    KLOnlineMessageCode messageCode_ = static_cast<KLOnlineMessageCode>(0);
    KLMessageType msgType_ = KLMessageTypeText;
    std::optional<std::string> guid_;
    fnd::Json contentParamer_;
    std::optional<std::string> content_;
    std::optional<std::string> filename_;
    std::optional<std::string> fileurl_;
    std::optional<std::string> filepath_;   // stored form: from "/Documents" on
    std::optional<std::string> localIdentifier_;
    bool isOriginal_ = false;
    int64_t filesize_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    double duration_ = 0;
    double longitude_ = 0;
    double latitude_ = 0;
    std::optional<std::string> redPacketId_;
    std::optional<std::string> giftId_;
    std::optional<std::string> getId_;
    std::optional<std::string> trafficId_;
    std::optional<std::string> amount_;
    std::optional<std::string> subTime_;

    int64_t chatId_ = 0;
    int64_t fromId_ = 0;
    int64_t versionId_ = 0;
    bool isMyMsg_ = false;
    KLMessageStatus status_ = KLMessageStatusSent;
    bool isRead_ = false;
    int64_t readTime_ = 0;
    bool viewed_ = false;
    int64_t recordId_ = 0;
    int64_t msgid_ = 0;
    int64_t msgTime_ = 0;
    std::optional<std::string> voiceTranslateText_;
    DVVoiceMessageTranslateStatus voiceTranslateStatus_ = DVVoiceMessageTranslateStatusNone;

    KLMessageCategoryType categoryType_ = KLMessageCategoryMessage;
    uint64_t audioStatus_ = 0;
    std::optional<double> date_;
    bool isSelectedWhenEditing_ = false;
    std::weak_ptr<const gfx::Image> thumbnailForCell_;

    // Filled from `contentParamer` on first read (records are changed by one thread at a time).
    mutable std::optional<std::string> cardGetId_, cardId_, cardAmount_, cardExpireTime_, cardFullMoney_,
        cardType_, goodsName_, goodsDesc_, userName_, userPhone_, goodsLink_;
};
