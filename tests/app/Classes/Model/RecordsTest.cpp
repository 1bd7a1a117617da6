/*
 * Tests that the record models keep their data on each of three paths. One is their archive form
 * through encodeWithCoder and initWithCoder. Another is server JSON read through
 * jsonMapping().apply or the account factory. The last is their table rows in a store database,
 * where the tests check which columns form the key and which fields never reach a row. The fixture
 * opens that database when a test first asks for a table, so every table in one test shares the
 * same file.
 */
#include <gtest/gtest.h>

#include "store/Store.h"
#include "support/TestSupport.h"
#include "DVEmoji.h"
#include "KLAccount.h"
#include "KLAccountSellerItem.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLContactListBranchItem.h"
#include "KLMessageReadRecordItem.h"
#include "KLNoticeMessageItem.h"

namespace {

using fnd::Json;

class RecordsTest : public vs::TestCase {
protected:
    // Opens the database under the test home folder on the first call only, then creates the named
    // table for T and returns its handle. A test must go through here before inserting, because
    // db_ stays null until the first call.
    template <class T>
    std::shared_ptr<store::Table<T>> table(const char* name) {
        if (!db_) db_ = store::Database::open(home() + "/Documents/records.db");
        EXPECT_TRUE(db_->createTable<T>(name));
        return db_->table<T>(name);
    }
    // Null until table() first runs; after that it is reused by every later table() call in the
    // same test.
    std::shared_ptr<store::Database> db_;
};

TEST_F(RecordsTest, SellerArchiveHoldsEveryPropertyUnderItsOwnNameAndReadsBack) {
    KLAccountSellerItem s;
    s.setSellerId("s9");
    s.setSellerName("Seller");
    s.setOverage("9.9");
    s.setLoseMoneyRatio("0.1");
    s.setKeepMoneyRatio("0.9");
    s.setLoseMoney("1");
    s.setKeepMoney("9");
    s.setShowMoneyType(2);
    s.setIsRecharge(true);
    s.setKeepRatio("90%");
    s.setLoseRatio("10%");
    s.setBrandId("b1");
    s.setBrandName("Brand");
    s.setBrandLogo("http://h/b.png");
    s.setIsOpenVanto(true);
    s.setServiceName("Help");
    s.setServicePhone("400");
    s.setServiceLogo("http://h/s.png");
    s.setServiceUid("555");
    s.setServiceGid(std::nullopt);
    // Dumping to text and parsing back compares the archive as it would be written out, so the
    // unset serviceGid must show up as a JSON null under its key rather than be dropped.
    const Json archive = fnd::parseJson(fnd::dumpJson(s.encodeWithCoder()));
    // Keys are the property names, not the server's.
    const Json expected = {{"sellerId", "s9"}, {"sellerName", "Seller"}, {"overage", "9.9"},
                           {"loseMoneyRatio", "0.1"}, {"keepMoneyRatio", "0.9"}, {"loseMoney", "1"},
                           {"keepMoney", "9"}, {"showMoneyType", 2}, {"isRecharge", true},
                           {"keepRatio", "90%"}, {"loseRatio", "10%"}, {"brandId", "b1"},
                           {"brandName", "Brand"}, {"brandLogo", "http://h/b.png"}, {"isOpenVanto", true},
                           {"serviceName", "Help"}, {"servicePhone", "400"}, {"serviceLogo", "http://h/s.png"},
                           {"serviceUid", "555"}, {"serviceGid", nullptr}};
    EXPECT_EQ(archive, expected);
    // Decoding and then encoding again must give the same archive, and the null serviceGid must
    // come back as an empty optional, not as an empty string.
    auto back = KLAccountSellerItem::initWithCoder(archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->encodeWithCoder(), archive);
    EXPECT_FALSE(back->serviceGid().has_value());
    // What an older archive lacks keeps the plain initial value; server keys mean nothing here.
    auto partial = KLAccountSellerItem::initWithCoder(Json{{"sellerName", "Only"}, {"service_id", "7"}});
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->sellerName(), std::optional<std::string>("Only"));
    EXPECT_FALSE(partial->serviceUid().has_value());
    // Keys missing from the archive leave the defaults: showMoneyType 0 and isRecharge false.
    EXPECT_EQ(partial->showMoneyType(), 0);
    EXPECT_FALSE(partial->isRecharge());
    // A JSON array is not an archive object, so decoding yields nothing instead of an item with
    // every field empty.
    EXPECT_FALSE(KLAccountSellerItem::initWithCoder(Json::array()));
}

TEST_F(RecordsTest, AccountMapsServerKeysAndStoresNoSellerInfo) {
    const Json reply = {{"user_id", "1001"}, {"session_id", "s-1"}, {"sex", 2}, {"nickname", "Ann"},
                        {"phone", 13800000000LL}, {"profile_photo", "http://h/p.png"}, {"balance", 12.5},
                        {"service_number", "3"}, {"service_duration", "1h"}, {"service_income", "8.00"},
                        {"order_state", "1"}, {"loginTime", 1700000000}, {"isLogin", 1},
                        {"sellerInfo", {{"seller_id", "s9"}, {"service_id", 555}, {"service_gid", "66"},
                                        {"service_name", "Help"}, {"service_img", "http://h/s.png"},
                                        {"is_recharge", "1"}, {"show_money_type", "2"}}}};
    // The server reply is read by its own snake_case keys, and the nested sellerInfo object is
    // mapped into a seller item at the same time.
    auto a = KLAccount::accountWithJson(reply);
    ASSERT_TRUE(a);
    // Values change type on the way in: "user_id" "1001" becomes the integer 1001, phone
    // 13800000000 becomes a string, and balance 12.5 becomes "12.5".
    EXPECT_EQ(a->uid(), 1001);
    EXPECT_EQ(a->sessionId(), std::optional<std::string>("s-1"));
    // Sex 2 maps to the female gender, and order_state "1" further down maps to
    // KLServiceStatusOpen.
    EXPECT_EQ(a->gender(), KLAccountGenderFemale);
    EXPECT_EQ(a->phone(), std::optional<std::string>("13800000000"));
    EXPECT_EQ(a->avatarUrl(), std::optional<std::string>("http://h/p.png"));
    EXPECT_EQ(a->balance(), std::optional<std::string>("12.5"));
    EXPECT_EQ(a->serviceNumber(), 3);
    EXPECT_EQ(a->serviceStatus(), KLServiceStatusOpen);
    EXPECT_EQ(a->loginTime(), 1700000000);
    EXPECT_EQ(a->isLogin(), 1);
    ASSERT_TRUE(a->sellerInfo());
    // Inside sellerInfo, service_id 555 (a number) comes back as the string "555", is_recharge "1"
    // as true, and show_money_type "2" as the integer 2.
    EXPECT_EQ(a->sellerInfo()->serviceUid(), std::optional<std::string>("555"));
    EXPECT_EQ(a->sellerInfo()->serviceGid(), std::optional<std::string>("66"));
    EXPECT_EQ(a->sellerInfo()->serviceLogo(), std::optional<std::string>("http://h/s.png"));
    EXPECT_TRUE(a->sellerInfo()->isRecharge());
    EXPECT_EQ(a->sellerInfo()->showMoneyType(), 2);
    EXPECT_FALSE(KLAccount::accountWithJson(Json::array()));

    // Stores the account and reads it back; nickname and gender survive the row, but sellerInfo
    // does not, so it has no column.
    auto accounts = table<KLAccount>("AccountTable");
    ASSERT_TRUE(accounts->insertOrReplace(*a));
    auto back = accounts->selectFirst();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->nickname(), a->nickname());
    EXPECT_EQ(back->gender(), KLAccountGenderFemale);
    EXPECT_FALSE(back->sellerInfo());
}

TEST_F(RecordsTest, ContactReadsTheFirstPresentUserIdKey) {
    KLContactItem both;
    // customer_uid wins over fid when both are present, so contactId is 7, not 8. cs_id "9"
    // becomes groupId 9 and c_name becomes the nickname.
    KLContactItem::jsonMapping().apply(both, Json{{"customer_uid", 7}, {"fid", 8}, {"cs_id", "9"}, {"c_name", "Bo"}});
    EXPECT_EQ(both.contactId(), 7);
    EXPECT_EQ(both.groupId(), 9);
    EXPECT_EQ(both.nickname(), std::optional<std::string>("Bo"));
    KLContactItem fidOnly;
    KLContactItem::jsonMapping().apply(fidOnly, Json{{"fid", 8}});
    // With only fid present, fid is used as the contact id.
    EXPECT_EQ(fidOnly.contactId(), 8);

    KLContactListBranchItem branch;
    // The contactList holds three entries, but the bare number 5 is not an object and is skipped.
    // That leaves two contacts, the second with fid 2.
    KLContactListBranchItem::jsonMapping().apply(
        branch, Json{{"sg_id", 4}, {"gname", "VIP"}, {"sort", 2}, {"contactList", {{{"fid", 1}}, 5, {{"fid", 2}}}}});
    EXPECT_EQ(branch.branchId(), 4);
    EXPECT_EQ(branch.branchName(), std::optional<std::string>("VIP"));
    ASSERT_EQ(branch.contactList().size(), 2u);
    EXPECT_EQ(branch.contactList()[1]->contactId(), 2);
}

TEST_F(RecordsTest, ContactKeyIsUserAndConversation) {
    auto contacts = table<KLContactItem>("ContactListTable");
    auto make = [](int64_t uid, int64_t gid, const char* name) {
        auto c = std::make_shared<KLContactItem>();
        c->setContactId(uid);
        c->setGroupId(gid);
        c->setNickname(std::string(name));
        return c;
    };
    // The first two rows share contactId 1 and groupId 10, so the second replaces the first; the
    // third differs in groupId and adds a row, giving count 2.
    ASSERT_TRUE(contacts->insertOrReplace(*make(1, 10, "old")));
    ASSERT_TRUE(contacts->insertOrReplace(*make(1, 10, "new")));
    ASSERT_TRUE(contacts->insertOrReplace(*make(1, 11, "other")));
    EXPECT_EQ(contacts->count(), 2);
    auto row = contacts->selectFirst(store::Query(KLContactItem::Columns::groupId() == 10));
    EXPECT_EQ(row->nickname(), std::optional<std::string>("new"));
}

TEST_F(RecordsTest, NoticeMapsDottedPathsAndRoundTripsItsBlobs) {
    const Json push = {{"msgid", "900"}, {"version", 3}, {"code", 2}, {"read_state", 1},
                       {"content",
                        {{"tpl_id", "t1"}, {"title", "Paid"}, {"msg_type", "12"}, {"time", 1700000000.75},
                         {"msg_type_name", "Orders"}, {"msg_type_ico", "http://h/i.png"},
                         {"link_data", {{"page", "wop://index"}}},
                         {"tpl_data", {{"amount", "5"}, {"key_link", {{{"page", "wop://webview"}}, "skip"}}}}}}};
    KLNoticeMessageItem n;
    // Fields are read through nested paths under "content" as well as from the top level. For
    // example, msgid "900" becomes 900, msg_type "12" becomes 12, read_state 1 sets viewed, and
    // code 2 maps to KLOnlineMessageCodeNotice.
    KLNoticeMessageItem::jsonMapping().apply(n, push);
    EXPECT_EQ(n.messageId(), 900);
    EXPECT_EQ(n.tplId(), std::optional<std::string>("t1"));
    EXPECT_EQ(n.msgType(), 12);
    EXPECT_DOUBLE_EQ(n.time(), 1700000000.75);
    EXPECT_TRUE(n.viewed());
    EXPECT_EQ(n.messageCode(), KLOnlineMessageCodeNotice);
    EXPECT_EQ(n.noticeName(), std::optional<std::string>("Orders"));
    EXPECT_EQ(n.tplParamer()["amount"], "5");
    // key_link holds an object and the string "skip"; only the object is kept in tplLinkList.
    EXPECT_EQ(n.tplLinkList(), (Json{{{"page", "wop://webview"}}}));
    EXPECT_EQ(n.linkParamer(), (Json{{"page", "wop://index"}}));

    auto notices = table<KLNoticeMessageItem>("NoticeTable");
    ASSERT_TRUE(notices->insert(n));
    EXPECT_FALSE(notices->insert(n));  // the same notice twice is one row
    auto back = notices->selectFirst();
    ASSERT_TRUE(back);
    // tplParamer, tplLinkList and linkParamer are JSON values stored in the row, and each must
    // compare equal after reading back.
    EXPECT_EQ(back->tplParamer(), n.tplParamer());
    EXPECT_EQ(back->tplLinkList(), n.tplLinkList());
    EXPECT_EQ(back->linkParamer(), n.linkParamer());
    EXPECT_FALSE(back->viewed());  // in memory only
}

TEST_F(RecordsTest, ReadRecordWritesThroughItsServerKeys) {
    KLMessageReadRecordItem r;
    // srcid maps to contactId, code to messageCode, and the string max_msgid "50" to the integer
    // 50.
    KLMessageReadRecordItem::jsonMapping().apply(r, Json{{"srcid", 7}, {"code", 5}, {"max_msgid", "50"}});
    EXPECT_EQ(r.contactId(), 7);
    EXPECT_EQ(r.messageCode(), 5u);
    EXPECT_EQ(r.messageId(), 50);
    // toServerJson writes the same server keys back, and max_msgid goes out as the number 50, not
    // the original string.
    const Json wire = r.toServerJson();
    EXPECT_EQ(wire["srcid"], 7);
    EXPECT_EQ(wire["code"], 5);
    EXPECT_EQ(wire["max_msgid"], 50);

    auto records = table<KLMessageReadRecordItem>("ReadRecordTable");
    ASSERT_TRUE(records->insert(r));
    ASSERT_TRUE(records->insert(r));  // no key: duplicates are the helpers' matter
    // Two inserts of the same record give two rows.
    EXPECT_EQ(records->count(), 2);
}

TEST_F(RecordsTest, ChatListKeyIsConversationAndKind) {
    auto rows = table<KLChatListItem>("ChatListTable");
    auto make = [](int64_t gid, KLChatListCategoryType kind, const char* name) {
        auto r = std::make_shared<KLChatListItem>();
        r->setGroupId(gid);
        r->setCategoryType(kind);
        r->setNickname(std::string(name));
        r->setUnReadCount(3);
        r->setChatlistExisted(true);
        return r;
    };
    // Rows with the same groupId 5 but different category types are separate rows.
    ASSERT_TRUE(rows->insertOrReplace(*make(5, KLChatListCategoryChat, "chat")));
    ASSERT_TRUE(rows->insertOrReplace(*make(5, KLChatListCategoryNotice, "notice")));
    EXPECT_EQ(rows->count(), 2);
    auto replacement = make(5, KLChatListCategoryChat, "again");
    replacement->setUnReadCount(0);
    // Same groupId and category as the first row, so it replaces that row, including its unread
    // count, which drops from 3 to 0.
    ASSERT_TRUE(rows->insertOrReplace(*replacement));
    auto chat = rows->selectFirst(store::Query(KLChatListItem::Columns::categoryType() == KLChatListCategoryChat));
    EXPECT_EQ(chat->nickname(), std::optional<std::string>("again"));
    EXPECT_EQ(chat->unReadCount(), 0);
    // chatlistExisted was set to true before the insert but reads back false, so it is not stored
    // in the row.
    EXPECT_FALSE(chat->chatlistExisted());
}

TEST_F(RecordsTest, EmojiPathFollowsTheHomeFolder) {
    DVEmoji e;
    e.setEmojiName(std::string("[smile]"));
    // The path is rebased onto the current home folder at the "/Documents/" part:
    // "/old/container/Documents/emoji/s.png" reads back as home() + "/Documents/emoji/s.png".
    e.setEmojiPath(std::string("/old/container/Documents/emoji/s.png"));
    EXPECT_EQ(e.emojiPath(), home() + "/Documents/emoji/s.png");
    auto emojis = table<DVEmoji>("RecentEmojiTable");
    ASSERT_TRUE(emojis->insertOrReplace(e));
    // The stored row reads back with the path under the current home folder as well.
    EXPECT_EQ(emojis->selectFirst()->emojiPath(), home() + "/Documents/emoji/s.png");
    e.setEmojiPath(std::string("/bundle/s.png"));
    // A path without a "/Documents/" part is returned unchanged.
    EXPECT_EQ(e.emojiPath(), std::optional<std::string>("/bundle/s.png"));
}

}  // namespace
