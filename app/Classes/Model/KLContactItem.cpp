/*
 * Gives the contact record its server mapping and table binding, and keeps two pinyin search keys
 * in step with the nickname. Every nickname assignment through setNickname recomputes both keys.
 * That covers decoding from server data and a table load, since both go through setNickname. The
 * keys also have their own mapping entries and columns.
 */
#include "KLContactItem.h"

#include "PinYinForObjc.h"

void KLContactItem::setNickname(std::optional<std::string> v) {
    nickname_ = std::move(v);
    setUserSearchPinYin();
}

// Overwrites both keys from nickname_ as it stands. Callers that assign nickname_ without going
// through setNickname must call this to refresh them.
void KLContactItem::setUserSearchPinYin() {
    // Never nil: a missing or empty nickname gives two empty keys.
    const std::string name = nickname_.value_or(std::string());
    mSearchPinYin_ = PinYinForObjc::chineseConvertToPinYin(name);
    mSearchPinYinHead_ = PinYinForObjc::chineseConvertToPinYinHead(name);
}

const fnd::JsonMapping<KLContactItem>& KLContactItem::jsonMapping() {
    using C = KLContactItem;
    static const fnd::JsonMapping<C> mapping = [] {
        fnd::JsonMapping<C> m;
        m.i64("contactId", &C::contactId_, {"customer_uid", "fid"});
        m.i64("groupId", &C::groupId_, {"cs_id"});
        m.optText("phone", &C::phone_, {"phone"});
        // Goes through setNickname rather than a plain field entry, so decoding also refreshes the
        // search keys. A value that readString does not return as text leaves the nickname and
        // both keys untouched.
        m.add("nickname", {"c_name"}, [](C& o, const fnd::Json& v) {
            if (auto s = fnd::readString(v)) o.setNickname(*s);
        });
        m.optText("avatarUrl", &C::avatarUrl_, {"avatarUrl"});
        // These four entries give no server key, so only their property names map them.
        m.i32("branchId", &C::branchId_);
        m.boolean("isDelete", &C::isDelete_);
        m.optText("mSearchPinYin", &C::mSearchPinYin_);
        m.optText("mSearchPinYinHead", &C::mSearchPinYinHead_);
        return m;
    }();
    return mapping;
}

const store::Binding<KLContactItem>& KLContactItem::tableBinding() {
    using C = KLContactItem;
    static const store::Binding<C>* binding = [] {
        auto* b = new store::Binding<C>();
        // isDelete is not bound, so it is never stored. With (contactId, groupId) as the key, one
        // partner may have a row for each conversation.
        b->int64("contactId", &C::contactId, &C::setContactId)
            .int64("groupId", &C::groupId, &C::setGroupId)
            .text("nickname", &C::nickname, &C::setNickname)
            .text("phone", &C::phone, &C::setPhone)
            .int32("branchId", &C::branchId, &C::setBranchId)
            .text("avatarUrl", &C::avatarUrl, &C::setAvatarUrl)
            .text("mSearchPinYin", &C::mSearchPinYin, &C::setMSearchPinYin)
            .text("mSearchPinYinHead", &C::mSearchPinYinHead, &C::setMSearchPinYinHead)
            .multiPrimaryKey({"contactId", "groupId"});
        return b;
    }();
    return *binding;
}

STORE_DEFINE_COLUMN(KLContactItem, contactId)
STORE_DEFINE_COLUMN(KLContactItem, groupId)
STORE_DEFINE_COLUMN(KLContactItem, nickname)
STORE_DEFINE_COLUMN(KLContactItem, phone)
STORE_DEFINE_COLUMN(KLContactItem, branchId)
STORE_DEFINE_COLUMN(KLContactItem, avatarUrl)
STORE_DEFINE_COLUMN(KLContactItem, mSearchPinYin)
STORE_DEFINE_COLUMN(KLContactItem, mSearchPinYinHead)
STORE_DEFINE_COLUMN_LOOKUPS(KLContactItem)
