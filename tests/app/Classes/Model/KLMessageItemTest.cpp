/*
 * Tests for KLMessageItem, the chat message record, and for the DVMessageUtility helpers it uses
 * to build image addresses. A fixture clears the shared account before and after each test so that
 * the signed-in uid never leaks between tests, and it opens a fresh "MessageTable" when a test
 * needs one. The tests check four areas: storage round trips through the table binding, and how
 * the wire parser maps server JSON to fields, including clamping of numbers that are out of range.
 * They also cover the fields that are derived or cached on read, and the choice of thumbnail
 * address against a disk cache query that the test can replace.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <set>

#include "foundation/AppHome.h"
#include "store/Store.h"
#include "support/TestSupport.h"
#include "DVMessageUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLMessageItem.h"

namespace {

using fnd::Json;

// Base fixture for every test in this file; the parser tests depend on it because isMyMsg is
// worked out from whatever account KLAccountManager holds.
class KLMessageItemTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
    }
    // Teardown clears the account again and drops the cache query. The query set in
    // ThumbnailUrlPrefersWhatTheCacheHolds captures a local set by reference, so it must not
    // outlive that test.
    void TearDown() override {
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        KLMessageItem::setDiskImageCacheQuery(nullptr);
        vs::TestCase::TearDown();
    }
    // Installs an account whose uid is the only value set. The parser compares its "guid" sender
    // field against this uid.
    void signIn(int32_t uid) {
        auto account = std::make_shared<KLAccount>();
        account->setUid(uid);
        KLAccountManager::sharedAccountManager().setAccount(account);
    }
    // Each call opens test.db under the current home folder and creates the KLMessageItem table as
    // "MessageTable". Tests that insert rows must call this first.
    std::shared_ptr<store::Database> openTable() {
        auto db = store::Database::open(home() + "/Documents/test.db");
        EXPECT_TRUE(db->createTable<KLMessageItem>("MessageTable"));
        return db;
    }
};

// Writes one record with every column set to an edge value, such as negative ids, values past 32
// bits, "" and mixed-script JSON, then reads the first row back field by field.
TEST_F(KLMessageItemTest, EveryColumnRoundTripsThroughTheTable) {
    auto db = openTable();
    KLMessageItem m;
    m.setChatId(-5);  // negative conversation ids survive as 64-bit values
    m.setFromId(int64_t{1} << 40);
    m.setVersionId(77);
    m.setIsMyMsg(true);
    m.setMsgType(KLMessageTypeLocation);
    m.setVoiceTranslateStatus(DVVoiceMessageTranslateStatusFailed);
    m.setVoiceTranslateText(std::string(""));  // "" stays ""
    // The JSON holds nesting three levels down, a quote, an apostrophe and non-ASCII text, so the
    // blob encoding must keep all of them for the equality check on the read-back copy to pass.
    m.setContentParamer(Json{{"type", 4}, {"nested", {{"deep", {1, 2, {{"k", "v"}}}}}}, {"text", "中文 ' \""}});
    m.setContent(std::string("Place"));
    m.setFilename(std::string("Address 1"));
    m.setFileurl(std::string("http://h/f.png"));
    m.setLocalIdentifier(std::string("asset-1"));
    m.setIsOriginal(true);
    m.setFilesize(int64_t{5} << 33);
    m.setWidth(-640);
    m.setHeight(480);
    m.setDuration(2.25);
    m.setLongitude(100.123456789);
    m.setLatitude(-13.5);
    m.setRedPacketId(std::string("hb"));
    m.setGiftId(std::string("gift"));
    m.setGetId(std::string("get"));
    m.setTrafficId(std::string("coupon"));
    m.setAmount(std::string("9.90"));
    m.setSubTime(std::string("2024-01-01"));
    m.setStatus(KLMessageStatusQueued);
    m.setIsRead(true);
    m.setReadTime(1700000001);
    m.setViewed(true);
    m.setRecordId(31);
    m.setMsgid(4200000000LL);
    m.setMessageCode(KLOnlineMessageCodeChat);
    m.setMsgTime(1700000000);
    m.setGuid(std::string("0123456789abcdef0123456789abcdef"));
    m.setCategoryType(KLMessageCategoryDate);  // not a column
    m.setAudioStatus(1);                        // not a column
    // The insert stores only the bound columns. The category and audio status set just above are
    // not written, so they read back as their defaults.
    ASSERT_TRUE(db->table<KLMessageItem>("MessageTable")->insert(m));

    auto r = db->table<KLMessageItem>("MessageTable")->selectFirst();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->chatId(), -5);
    EXPECT_EQ(r->fromId(), int64_t{1} << 40);
    EXPECT_EQ(r->versionId(), 77);
    EXPECT_TRUE(r->isMyMsg());
    EXPECT_EQ(r->msgType(), KLMessageTypeLocation);
    EXPECT_EQ(r->voiceTranslateStatus(), DVVoiceMessageTranslateStatusFailed);
    EXPECT_EQ(r->voiceTranslateText(), std::optional<std::string>(""));
    EXPECT_EQ(r->contentParamer(), m.contentParamer());
    EXPECT_EQ(r->content(), m.content());
    EXPECT_EQ(r->filename(), m.filename());
    EXPECT_EQ(r->fileurl(), m.fileurl());
    EXPECT_EQ(r->localIdentifier(), m.localIdentifier());
    EXPECT_TRUE(r->isOriginal());
    EXPECT_EQ(r->filesize(), int64_t{5} << 33);
    EXPECT_EQ(r->width(), -640);
    EXPECT_EQ(r->height(), 480);
    EXPECT_DOUBLE_EQ(r->duration(), 2.25);
    EXPECT_DOUBLE_EQ(r->longitude(), 100.123456789);
    EXPECT_DOUBLE_EQ(r->latitude(), -13.5);
    EXPECT_EQ(r->redPacketId(), m.redPacketId());
    EXPECT_EQ(r->giftId(), m.giftId());
    EXPECT_EQ(r->getId(), m.getId());
    EXPECT_EQ(r->trafficId(), m.trafficId());
    EXPECT_EQ(r->amount(), m.amount());
    EXPECT_EQ(r->subTime(), m.subTime());
    EXPECT_EQ(r->status(), KLMessageStatusQueued);
    EXPECT_TRUE(r->isRead());
    EXPECT_EQ(r->readTime(), 1700000001);
    EXPECT_TRUE(r->viewed());
    EXPECT_EQ(r->recordId(), 31);
    EXPECT_EQ(r->msgid(), 4200000000LL);
    EXPECT_EQ(r->messageCode(), KLOnlineMessageCodeChat);
    EXPECT_EQ(r->msgTime(), 1700000000);
    EXPECT_EQ(r->guid(), m.guid());
    // categoryType reads back as Message because the row was stored without it and the kind is
    // derived again on read, this time from a location message type.
    EXPECT_EQ(r->categoryType(), KLMessageCategoryMessage);
    EXPECT_EQ(r->audioStatus(), 0u);

    // A fresh record stores NULLs and reads back nil, not empty.
    KLMessageItem blank;
    blank.setGuid(std::string("blank"));
    ASSERT_TRUE(db->table<KLMessageItem>("MessageTable")->insert(blank));
    auto b = db->table<KLMessageItem>("MessageTable")->selectFirst(
        store::Query(KLMessageItem::Columns::guid() == "blank"));
    ASSERT_TRUE(b);
    // contentParamer reads back as JSON null, not as an empty object, and the optional text fields
    // read back as nullopt. This keeps "never set" apart from "set to empty".
    EXPECT_TRUE(b->contentParamer().is_null());
    EXPECT_FALSE(b->content());
    EXPECT_FALSE(b->filepath());
    EXPECT_FALSE(b->voiceTranslateText());
}

// The category is derived when none has been set: a recalled message type gives Notice. An
// explicit setCategoryType takes over from the derived value.
TEST_F(KLMessageItemTest, RecalledMessageReadsBackAsANoticeRow) {
    auto db = openTable();
    KLMessageItem m;
    m.setGuid(std::string("r"));
    m.setMsgType(KLMessageTypeRecalled);
    ASSERT_TRUE(db->table<KLMessageItem>("MessageTable")->insert(m));
    auto r = db->table<KLMessageItem>("MessageTable")->selectFirst();
    EXPECT_EQ(r->categoryType(), KLMessageCategoryNotice);
    r->setCategoryType(KLMessageCategoryDate);
    EXPECT_EQ(r->categoryType(), KLMessageCategoryDate);  // a set kind wins
}

// setFilepath keeps only the part from "/Documents" on, and the getter puts the current home in
// front of it. For example, ".../ABC/Documents/voice/a.aac" reads as home() +
// "/Documents/voice/a.aac". A path without "/Documents" is kept unchanged.
TEST_F(KLMessageItemTest, FilepathIsKeptFromDocumentsOn) {
    KLMessageItem m;
    m.setFilepath(std::string("/var/mobile/Containers/Data/Application/ABC/Documents/voice/a.aac"));
    EXPECT_EQ(m.filepath(), home() + "/Documents/voice/a.aac");
    m.setFilepath(std::string("/tmp/elsewhere/b.aac"));
    EXPECT_EQ(m.filepath(), std::optional<std::string>("/tmp/elsewhere/b.aac"));
    m.setFilepath(std::nullopt);
    EXPECT_FALSE(m.filepath());

    // The column holds the full path of the moment of writing; reading keeps it relative
    // again, so a later move of the home folder is followed.
    auto db = openTable();
    m.setGuid(std::string("p"));
    m.setFilepath(home() + "/Documents/1/Voice/c.aac");
    ASSERT_TRUE(db->table<KLMessageItem>("MessageTable")->insert(m));
    std::string stored;
    // The row callback returns false to stop after the first row, so stored holds the raw text of
    // the single inserted row.
    db->execute("SELECT filepath FROM MessageTable", {}, [&](const store::Row& row) {
        stored = row.text(0);
        return false;
    });
    // On disk the column holds the full path as it was when the row was written, not the relative
    // form.
    EXPECT_EQ(stored, home() + "/Documents/1/Voice/c.aac");
    auto r = db->table<KLMessageItem>("MessageTable")->selectFirst();
    std::string otherHome = vs::tempDir("vs-home2");
    // Moving the home root after the read shows that the getter rebuilds the path from the current
    // root each time it is called, not from the stored prefix.
    fnd::AppHome::setRoot(otherHome);
    EXPECT_EQ(r->filepath(), otherHome + "/Documents/1/Voice/c.aac");
}

// Table-driven check of parserOnlineMessage, run with uid 34 signed in. Each case gives a wire
// object and the assertions on the record that comes out.
TEST_F(KLMessageItemTest, ParserReadsTheWireForm) {
    signIn(34);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Json wire;
        std::function<void(const KLMessageItem&)> check;
    };
    const std::vector<Case> cases = {
        {"numbers as text, dotted paths",
         Json{{"gid", "12"}, {"guid", "99"}, {"promsgid", "g1"}, {"msgid", "56"}, {"code", "5"}, {"time", "1700000000"},
              {"read_state", "1"}, {"read_time", 1700000100}, {"state", 0}, {"version", "7"},
              {"content",
               {{"type", "3"}, {"content", "hi"}, {"filename", "a.png"}, {"url", "http://h/a.png"}, {"size", "1024"},
                {"width", "640"}, {"height", 480}, {"duration", "2.5"}, {"longitude", "100.5"}, {"latitude", 13.25},
                {"hb_id", "hb1"}, {"get_id", "get1"}, {"gift_id", "gift1"}, {"coupon_id", "c1"},
                {"coupon_amount", "9.9"}, {"expire_time", "soon"}}}},
         [](const KLMessageItem& m) {
             // Key mapping shown by this case: "gid" becomes chatId, "guid" (the sender) becomes
             // fromId, and "promsgid" becomes the record's guid. Numbers sent as text are
             // converted, for example "12" to 12.
             EXPECT_EQ(m.chatId(), 12);
             EXPECT_EQ(m.fromId(), 99);
             EXPECT_EQ(m.guid(), std::optional<std::string>("g1"));
             EXPECT_EQ(m.msgid(), 56);
             // Wire code "5" maps to KLOnlineMessageCodeChat, and content type "3" maps to
             // KLMessageTypeImage.
             EXPECT_EQ(m.messageCode(), KLOnlineMessageCodeChat);
             EXPECT_EQ(m.msgTime(), 1700000000);
             EXPECT_TRUE(m.isRead());
             EXPECT_EQ(m.readTime(), 1700000100);
             // viewed follows "state", and state 0 gives false.
             EXPECT_FALSE(m.viewed());
             EXPECT_EQ(m.versionId(), 7);
             EXPECT_EQ(m.msgType(), KLMessageTypeImage);
             EXPECT_EQ(m.content(), std::optional<std::string>("hi"));
             EXPECT_EQ(m.filename(), std::optional<std::string>("a.png"));
             EXPECT_EQ(m.fileurl(), std::optional<std::string>("http://h/a.png"));
             EXPECT_EQ(m.filesize(), 1024);
             EXPECT_EQ(m.width(), 640);
             EXPECT_EQ(m.height(), 480);
             EXPECT_DOUBLE_EQ(m.duration(), 2.5);
             EXPECT_DOUBLE_EQ(m.longitude(), 100.5);
             EXPECT_DOUBLE_EQ(m.latitude(), 13.25);
             EXPECT_EQ(m.redPacketId(), std::optional<std::string>("hb1"));
             EXPECT_EQ(m.getId(), std::optional<std::string>("get1"));
             EXPECT_EQ(m.giftId(), std::optional<std::string>("gift1"));
             EXPECT_EQ(m.trafficId(), std::optional<std::string>("c1"));
             EXPECT_EQ(m.amount(), std::optional<std::string>("9.9"));
             EXPECT_EQ(m.subTime(), std::optional<std::string>("soon"));
             // contentParamer keeps the whole content object as received, so keys that are not
             // mapped to fields can still be read from it later.
             EXPECT_TRUE(m.contentParamer().is_object());
             EXPECT_EQ(m.contentParamer().value("url", ""), "http://h/a.png");
             // The sender 99 is not the signed-in uid 34, so the message is not the reader's own.
             // Parsed messages always come out with status Sent.
             EXPECT_FALSE(m.isMyMsg());
             EXPECT_EQ(m.status(), KLMessageStatusSent);
         }},
        {"own message, status forced to sent",
         Json{{"guid", 34}, {"status", 2}, {"isMyMsg", 0}},
         [](const KLMessageItem& m) {
             // Sender 34 equals the signed-in uid, so isMyMsg is true even though the wire says
             // "isMyMsg": 0. The wire status 2 is replaced by Sent.
             EXPECT_TRUE(m.isMyMsg());
             EXPECT_EQ(m.status(), KLMessageStatusSent);
         }},
        {"local-only fields never come from the server",
         Json{{"guid", 99}, {"filepath", "/Documents/../../../etc/passwd"}, {"isMyMsg", 1},
              {"localIdentifier", "asset-1"}, {"status", 1}, {"audioStatus", 1}},
         [](const KLMessageItem& m) {
             // filepath, localIdentifier, isMyMsg, status and audioStatus are set only on the
             // device. Any values for them in the wire object are ignored.
             EXPECT_FALSE(m.filepath());
             EXPECT_FALSE(m.localIdentifier());
             EXPECT_FALSE(m.isMyMsg());
             EXPECT_EQ(m.status(), KLMessageStatusSent);
             EXPECT_EQ(m.audioStatus(), 0u);
         }},
        {"content that did not parse leaves the content fields",
         Json{{"guid", 1}, {"content", "{not json"}},
         [](const KLMessageItem& m) {
             // A string that is not valid JSON leaves contentParamer null and content unset, and
             // msgType keeps its default of Text.
             EXPECT_TRUE(m.contentParamer().is_null());
             EXPECT_FALSE(m.content());
             EXPECT_EQ(m.msgType(), KLMessageTypeText);
         }},
        {"huge and NaN numbers never reach an integer cast",
         Json{{"time", 1e30}, {"msgid", -1e300}, {"read_time", nan}, {"gid", "NaN"},
              {"content", {{"width", 1e30}, {"size", std::numeric_limits<double>::infinity()}, {"duration", nan},
                           {"type", -1e30}}}},
         [](const KLMessageItem& m) {
             // Number clamping: 1e30 becomes the int64 maximum, -1e300 becomes the int64 minimum,
             // and NaN (or the text "NaN") becomes 0. A 1e30 width clamps to the int32 maximum, an
             // infinite size to the int64 maximum, and a NaN duration to 0.0.
             EXPECT_EQ(m.msgTime(), std::numeric_limits<int64_t>::max());
             EXPECT_EQ(m.msgid(), std::numeric_limits<int64_t>::min());
             EXPECT_EQ(m.readTime(), 0);
             EXPECT_EQ(m.chatId(), 0);
             EXPECT_EQ(m.width(), std::numeric_limits<int32_t>::max());
             EXPECT_EQ(m.filesize(), std::numeric_limits<int64_t>::max());
             EXPECT_EQ(m.duration(), 0.0);
         }},
        {"absent keys keep initial values",
         Json::object(),
         [](const KLMessageItem& m) {
             // With an empty object, each field keeps the value it had on construction: guid is
             // unset, chatId is 0 and contentParamer is null.
             EXPECT_FALSE(m.guid());
             EXPECT_EQ(m.chatId(), 0);
             EXPECT_TRUE(m.contentParamer().is_null());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = KLMessageItem::parserOnlineMessage(c.wire);
        // Every object case must give a record. Only input that is not an object gives nothing.
        ASSERT_TRUE(m);
        c.check(*m);
    }
    // null, an array, a string and a number are all refused, because only a JSON object can be
    // read as a message.
    for (const Json& notAnObject : {Json(), Json::array({1}), Json("text"), Json(5)})
        EXPECT_FALSE(KLMessageItem::parserOnlineMessage(notAnObject)) << notAnObject.dump();
}

// The parser gives its envelope away so that the content dictionary is taken over rather
// than copied: the record must be the same as the one read from a kept envelope.
TEST_F(KLMessageItemTest, GivenAwayWireReadsAsTheKeptOne) {
    // Uid 77 makes the first wire message the reader's own, so isMyMsg and status are set in that
    // case too.
    signIn(77);
    const Json wires[] = {
        {{"code", 5}, {"gid", 9}, {"guid", 77}, {"promsgid", "g"}, {"msgid", 4}, {"time", 1700000000}, {"state", 1},
         {"content", {{"type", 3}, {"content", "hi"}, {"url", "http://h/a.png"}, {"size", 9}, {"coupon_id", "c"}}}},
        {{"guid", 1}, {"content", "{not json"}, {"cardId", "own name"}},
        {{"guid", 2}, {"content", nullptr}},
        {{"guid", 3}, {"content", Json::array({1, 2})}},
        {{"guid", 4}, {"content.content", "a dotted key"}, {"content", {{"content", "nested"}}}},
        Json::object(),
    };
    const auto& binding = KLMessageItem::tableBinding();
    for (const Json& wire : wires) {
        SCOPED_TRACE(wire.dump());
        auto kept = KLMessageItem::parserOnlineMessage(wire);
        // Json(wire) is a temporary, so this call takes the overload that receives its argument by
        // value and may move the content dictionary. The call above reads from a wire it must
        // leave intact.
        auto given = KLMessageItem::parserOnlineMessage(Json(wire));
        ASSERT_TRUE(kept && given);
        EXPECT_EQ(given->contentParamer(), kept->contentParamer());
        EXPECT_EQ(given->cardId(), kept->cardId());
        EXPECT_EQ(given->categoryType(), kept->categoryType());
        // Compares every bound column value through the table binding, so a column added later is
        // covered without editing this test.
        for (size_t i = 0; i < binding.columns().size(); ++i) {
            const store::Value a = binding.get(*given, i), b = binding.get(*kept, i);
            EXPECT_TRUE(a.storage() == b.storage()) << binding.columns()[i].name();
        }
    }
    // The moving overload also refuses a wire that is not an object.
    EXPECT_FALSE(KLMessageItem::parserOnlineMessage(Json(Json::array({1}))));
}

TEST_F(KLMessageItemTest, WireTextNestedPastTheLimitNeverBecomesARecord) {
    // The content object is copied into the record: a text nested deeper than the limit
    // must be refused before that copy, one at the limit maps as usual.
    auto wire = [](int depth) {
        // Builds a message whose content is depth-1 nested arrays, which gives depth levels of
        // nesting in total once the outer object is counted.
        return R"({"guid":1,"promsgid":"g","content":)" + std::string(static_cast<size_t>(depth - 1), '[') +
               std::string(static_cast<size_t>(depth - 1), ']') + "}";
    };
    // Both depths are refused by tryParseJson, so no record is made from text nested past
    // kMaxJsonDepth.
    EXPECT_FALSE(fnd::tryParseJson(wire(20000)));
    EXPECT_FALSE(fnd::tryParseJson(wire(fnd::kMaxJsonDepth + 1)));
    // Outer object (level 1) plus content object (level 2) plus kMaxJsonDepth-2 arrays adds up to
    // exactly kMaxJsonDepth, which is still accepted.
    auto atLimit = fnd::tryParseJson(R"({"guid":1,"promsgid":"g","content":{"a":)" +
                                     std::string(static_cast<size_t>(fnd::kMaxJsonDepth - 2), '[') +
                                     std::string(static_cast<size_t>(fnd::kMaxJsonDepth - 2), ']') + "}}");
    ASSERT_TRUE(atLimit);
    auto m = KLMessageItem::parserOnlineMessage(*atLimit);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->contentParamer().is_object());
    EXPECT_EQ(m->guid(), std::optional<std::string>("g"));
}

TEST_F(KLMessageItemTest, SignedOutReaderComparesWithUidZero) {
    // No account is signed in, so the reader's uid is taken as 0 and sender 7 does not match it.
    auto m = KLMessageItem::parserOnlineMessage(Json{{"guid", 7}});
    EXPECT_FALSE(m->isMyMsg());
}

TEST_F(KLMessageItemTest, SelectableKinds) {
    const std::set<KLMessageType> selectable = {KLMessageTypeText, KLMessageTypeImage, KLMessageTypeLocation,
                                                KLMessageTypeVoice, KLMessageTypeShortVideo};
    // Only Text, Image, Location, Voice and ShortVideo can be selected. File, Recalled and the
    // unknown value 99 cannot.
    for (auto t : {KLMessageTypeText, KLMessageTypeImage, KLMessageTypeLocation, KLMessageTypeVoice, KLMessageTypeFile,
                   KLMessageTypeShortVideo, KLMessageTypeRecalled, static_cast<KLMessageType>(99)}) {
        KLMessageItem m;
        m.setMsgType(t);
        EXPECT_EQ(m.isEnableSelected(), selectable.count(t) == 1) << t;
    }
}

TEST_F(KLMessageItemTest, AudioLoadedNeedsTheFileAndTheUrl) {
    KLMessageItem m;
    const std::string path = home() + "/Documents/a.aac";
    m.setFilepath(path);
    m.setFileurl(std::string("http://h/a.aac"));
    // The path and URL are set but no file exists yet, so the audio is not loaded.
    EXPECT_FALSE(m.audioLoaded());
    ASSERT_TRUE(vs::writeFile(path, "x"));
    // Once the file is written, audioLoaded is true; it checks the disk on each call.
    EXPECT_TRUE(m.audioLoaded());
    m.setFileurl(std::string(""));
    // An empty URL counts as missing, so the result goes back to false even though the file is
    // present.
    EXPECT_FALSE(m.audioLoaded());
}

TEST_F(KLMessageItemTest, CardFieldsReadFromContentOnFirstUse) {
    KLMessageItem m;
    // With no content there is no card id. Reading it must not turn the null contentParamer into
    // an object.
    EXPECT_FALSE(m.cardId());
    EXPECT_TRUE(m.contentParamer().is_null());  // reading never makes an object out of nil

    m.setContentParamer(Json{{"coupon_id", "c7"}, {"coupon_amount", 5}, {"link", "wop://index"}});
    EXPECT_EQ(m.cardId(), std::optional<std::string>("c7"));
    // A number in the content is read as its text, so 5 becomes "5".
    EXPECT_EQ(m.cardAmount(), std::optional<std::string>("5"));
    EXPECT_EQ(m.goodsLink(), std::optional<std::string>("wop://index"));
    // A key that is not present gives nullopt and is not cached, so a later content object that
    // has it will be read.
    EXPECT_FALSE(m.goodsName());  // missing key: nil, read again next time

    m.setContentParamer(Json{{"coupon_id", "changed"}, {"goods_name", "Tea"}});
    // A card field found once is kept. Replacing the content does not update cardId, but
    // goodsName, which was never found before, is read from the new content.
    EXPECT_EQ(m.cardId(), std::optional<std::string>("c7"));  // kept
    EXPECT_EQ(m.goodsName(), std::optional<std::string>("Tea"));
    // An explicit setter overrides the kept value.
    m.setCardId(std::string("set"));
    EXPECT_EQ(m.cardId(), std::optional<std::string>("set"));
}

TEST_F(KLMessageItemTest, ScaledCopyAddresses) {
    struct Case {
        std::string url;
        int quality;
        std::string expected;
    };
    // Rules shown by these cases: quality 0 appends "_960x960" and the extension as written.
    // Quality 1 appends "_960x960_40" and quality 2 appends "_960x960_90", each with the
    // lowercased extension, while MP4 and MOV videos get ".jpg" instead. A GIF is left unchanged
    // at quality 0 or 2 but scaled at quality 1. An empty URL gives "".
    const std::vector<Case> cases = {
        {"", 1, ""},
        {"http://h/a.gif", 0, "http://h/a.gif"},
        {"http://h/a.GIF", 2, "http://h/a.GIF"},
        {"http://h/a.JPG", 0, "http://h/a.JPG_960x960.JPG"},
        {"http://h/a.JPG", 1, "http://h/a.JPG_960x960_40.jpg"},
        {"http://h/a.png", 2, "http://h/a.png_960x960_90.png"},
        {"http://h/v.MP4", 1, "http://h/v.MP4_960x960_40.jpg"},
        {"http://h/v.mov", 2, "http://h/v.mov_960x960_90.jpg"},
        {"http://h/v.mov", 0, "http://h/v.mov_960x960.mov"},
        {"http://h/v.Gif", 1, "http://h/v.Gif_960x960_40.gif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DVMessageUtility::resizeImageSizeWithImageUrlQuality(c.url, c.quality), c.expected)
            << c.url << " q" << c.quality;
    // The GIF helper always asks for a 240x240 copy, and an empty URL stays empty.
    EXPECT_EQ(DVMessageUtility::resizeGifImageWithUrl("http://h/a.gif"), "http://h/a.gif_240x240.gif");
    EXPECT_EQ(DVMessageUtility::resizeGifImageWithUrl(""), "");
}

TEST_F(KLMessageItemTest, ThumbnailUrlPrefersWhatTheCacheHolds) {
    KLMessageItem m;
    // With no URL, or an empty one, there is no cache address.
    EXPECT_FALSE(m.sdCacheURL());
    m.setFileurl(std::string(""));
    EXPECT_FALSE(m.sdCacheURL());

    m.setFileurl(std::string("http://h/a.png"));
    std::set<std::string> cached;
    // The query stands in for the disk image cache and reports a key as cached when it is in the
    // local set.
    KLMessageItem::setDiskImageCacheQuery([&](const std::string& key) { return cached.count(key) == 1; });
    // When nothing is cached, the quality 1 address is used.
    EXPECT_EQ(m.sdCacheURL(), std::optional<std::string>("http://h/a.png_960x960_40.png"));  // nothing cached
    cached.insert("http://h/a.png_960x960_90.png");
    // A cached quality 2 copy is preferred over the uncached quality 1 copy.
    EXPECT_EQ(m.sdCacheURL(), std::optional<std::string>("http://h/a.png_960x960_90.png"));
    cached.insert("http://h/a.png_960x960.png");
    // When the quality 0 copy is cached it wins over the cached quality 2 copy.
    EXPECT_EQ(m.sdCacheURL(), std::optional<std::string>("http://h/a.png_960x960.png"));

    m.setFileurl(std::string("http://h/b.GIF"));
    // A GIF always uses the 240x240 address. The extension is kept as written (".GIF"), unlike in
    // resizeGifImageWithUrl's lowercase example above.
    EXPECT_EQ(m.sdCacheURL(), std::optional<std::string>("http://h/b.GIF_240x240.GIF"));
}

TEST_F(KLMessageItemTest, ThumbnailIsHeldWeakly) {
    KLMessageItem m;
    // The record never looks inside the image: any owner stands in for one.
    auto owner = std::make_shared<int>(1);
    // Aliasing constructor: the image pointer shares ownership with the int, so the record's weak
    // reference lives only as long as owner does.
    std::shared_ptr<const gfx::Image> image(owner, reinterpret_cast<const gfx::Image*>(owner.get()));
    m.setThumbnailForCell(image);
    EXPECT_EQ(m.thumbnailForCell(), image);
    image.reset();
    owner.reset();
    // Once both strong references are gone, the weak reference has expired and the getter returns
    // null.
    EXPECT_FALSE(m.thumbnailForCell());
}

}  // namespace
