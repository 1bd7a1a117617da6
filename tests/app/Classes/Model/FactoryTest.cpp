/*
 * Tests the KLMessageItem factory methods, which build outgoing messages for a contact; some also
 * store the message and update the conversation's chat-list row. The fixture signs in uid 5 and
 * fixes the clock at 1700000000.75, so times, sender ids and guid shapes can be checked exactly.
 * stored() reads a message back by guid, and the base fixture's row counters show which factories
 * write nothing. The tests cover text, media, file, location, voice, copy, asset, forward, gift,
 * coupon and activity messages, and the signed-out case.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/Clock.h"
#include "graphics/Image.h"
#include "kits/KLFilePickerDataItem.h"
#include "ChatListFixture.h"
#include "DVAsset.h"
#include "KLChatListDBHelper.h"
#include "KLMessageDBHelper.h"

namespace {

using M = KLMessageItem;
using Text = std::optional<std::string>;

class FactoryTest : public chatlist_test::SignedInTest {
protected:
    void SetUp() override {
        chatlist_test::SignedInTest::SetUp();
        useVirtualClock(1700000000.75);
    }

    // Calls the full factory for a text message with only the content set; every other argument is
    // empty, zero or false.
    static M::Ptr text(const std::string& content, const M::ContactPtr& to) {
        return M::factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
            KLMessageTypeText, to, content, std::nullopt, std::nullopt, 0, 0, 0, std::nullopt, false, std::nullopt);
    }
    // A generated guid is expected to be exactly 32 lowercase hexadecimal characters. A null guid
    // fails.
    static bool isGuid(const Text& g) {
        return g && g->size() == 32 &&
               g->find_first_not_of("0123456789abcdef") == std::string::npos;
    }
    static M::Ptr stored(const M::Ptr& m) { return KLMessageDBHelper::selectMessageWithGuid(m->guid()); }
};

// A new text message is queued, viewed and mine, and has no server msgid. It comes from uid 5 and
// takes the clock truncated to whole seconds: 1700000000.75 gives 1700000000. The chat-list row
// looked up with conversation 31 shows the content with no unread messages, plus partner 77 and
// its nickname.
TEST_F(FactoryTest, TextMessageIsQueuedStoredAndShownOnItsRow) {
    auto to = contact(31, 77, "Ann");
    auto m = text("hello", to);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->msgType(), KLMessageTypeText);
    EXPECT_EQ(m->status(), KLMessageStatusQueued);
    EXPECT_TRUE(m->viewed());
    EXPECT_TRUE(m->isMyMsg());
    EXPECT_EQ(m->msgid(), 0);
    EXPECT_EQ(m->messageCode(), 0u);
    EXPECT_EQ(m->chatId(), 31);
    EXPECT_EQ(m->fromId(), 5);
    EXPECT_EQ(m->msgTime(), 1700000000);
    EXPECT_EQ(m->content(), Text("hello"));
    EXPECT_TRUE(isGuid(m->guid())) << m->guid().value_or("<nil>");

    auto s = stored(m);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status(), KLMessageStatusQueued);
    EXPECT_EQ(s->content(), Text("hello"));

    auto r = KLChatListDBHelper::selectChatListItemWithContactId(31);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->content(), Text("hello"));
    EXPECT_EQ(r->unReadCount(), 0);
    EXPECT_EQ(r->guid(), m->guid());
    EXPECT_EQ(r->msgStatus(), KLMessageStatusQueued);
    EXPECT_EQ(r->nickname(), Text("Ann"));
    EXPECT_EQ(r->contactId(), 77);
}

// Two identical messages made at the same clock value still get different guids. Neither
// overwrites the other, so two rows are stored.
TEST_F(FactoryTest, EqualMessagesInOneMillisecondGetDistinctGuidsAndAreBothStored) {
    auto to = contact(32, 77);
    auto a = text("same", to);
    auto b = text("same", to);
    EXPECT_NE(a->guid(), b->guid());
    EXPECT_TRUE(stored(a));
    EXPECT_TRUE(stored(b));
    EXPECT_EQ(messageRows(), 2);
}

// With an empty filename the factory takes the last path component, "IMG_0003.JPG". The stored row
// keeps the size, dimensions, asset id and original flag, and the chat-list row shows the image
// placeholder text instead of the name.
TEST_F(FactoryTest, MediaMessageTakesItsNameFromThePath) {
    const std::string path = home() + "/Documents/img/IMG_0003.JPG";
    auto m = M::factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
        KLMessageTypeImage, contact(33, 77), std::nullopt, std::string(""), path, 2048, 640, 480, std::string("asset-1"),
        true, std::nullopt);
    EXPECT_EQ(m->filename(), Text("IMG_0003.JPG"));
    EXPECT_EQ(m->filepath(), Text(path));
    auto s = stored(m);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->filename(), Text("IMG_0003.JPG"));
    EXPECT_EQ(s->filesize(), 2048);
    EXPECT_EQ(s->width(), 640);
    EXPECT_EQ(s->height(), 480);
    EXPECT_EQ(s->localIdentifier(), Text("asset-1"));
    EXPECT_TRUE(s->isOriginal());
    EXPECT_EQ(KLChatListDBHelper::selectChatListItemWithContactId(33)->content(), Text("[图片]"));

    // A given name wins.
    auto named = M::factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
        KLMessageTypeShortVideo, contact(33, 77), std::nullopt, std::string("clip.mp4"), path, 1, 2, 3, std::nullopt,
        false, std::nullopt);
    EXPECT_EQ(named->filename(), Text("clip.mp4"));
}

// The file factory copies the name, size and path from the picker item. For a location, the place
// name goes into content and the address into filename. The coordinates and the extra JSON are
// stored as given, and the chat-list row shows the location placeholder.
TEST_F(FactoryTest, FileAndLocationMessages) {
    auto file = std::make_shared<KLFilePickerDataItem>();
    file->setFileName(std::string("report.pdf"));
    file->setFilePath(home() + "/Documents/files/1/report.pdf");
    file->setFilesize(12345);
    auto f = M::factoryFileMessageContactItem(file, contact(34, 77));
    EXPECT_EQ(f->msgType(), KLMessageTypeFile);
    EXPECT_EQ(f->filename(), Text("report.pdf"));
    EXPECT_EQ(f->filesize(), 12345);
    ASSERT_TRUE(stored(f));
    EXPECT_EQ(stored(f)->filepath(), file->filePath());

    const fnd::Json extra = {{"city", "Bangkok"}};
    auto l = M::factoryAndInsertMapMessageWithContactItemNameAddressLongitudeLatitudeContentParamer(
        contact(34, 77), std::string("Central Park"), std::string("1 Main Rd"), 100.5, 13.75, extra);
    auto s = stored(l);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->msgType(), KLMessageTypeLocation);
    EXPECT_EQ(s->content(), Text("Central Park"));
    EXPECT_EQ(s->filename(), Text("1 Main Rd"));
    EXPECT_DOUBLE_EQ(s->longitude(), 100.5);
    EXPECT_DOUBLE_EQ(s->latitude(), 13.75);
    EXPECT_EQ(s->contentParamer(), extra);
    EXPECT_EQ(KLChatListDBHelper::selectChatListItemWithContactId(34)->content(), Text("[地理位置]"));
}

// The recording placeholder is built but not stored: audioStatus is 1 and there is no message or
// chat-list row. Completing it changes that same object, keeping its guid and time across the
// 4-second advance. audioStatus drops to 0, the status becomes sending and the file name comes
// from the path; the message and its row are written at this step.
TEST_F(FactoryTest, VoiceCompletionChangesThePlaceholderItself) {
    auto to = contact(35, 77);
    auto placeholder = M::factoryRecordingAudioMessageWithContactItem(to);
    EXPECT_EQ(placeholder->msgType(), KLMessageTypeVoice);
    EXPECT_EQ(placeholder->status(), KLMessageStatusQueued);
    EXPECT_EQ(placeholder->audioStatus(), 1u);
    EXPECT_EQ(placeholder->categoryType(), KLMessageCategoryMessage);
    EXPECT_TRUE(isGuid(placeholder->guid()));
    EXPECT_EQ(messageRows(), 0);
    EXPECT_FALSE(KLChatListDBHelper::selectChatListItemWithContactId(35));

    const auto guid = placeholder->guid();
    const auto time = placeholder->msgTime();
    fnd::Clock::advance(4);
    const std::string path = home() + "/Documents/voice/rec-1.aac";
    auto done = M::factorySendingAudioMessageWithAudioMsgContactItemRecordPathDuration(placeholder, to, path, 3);
    EXPECT_EQ(done.get(), placeholder.get());
    EXPECT_EQ(done->guid(), guid);
    EXPECT_EQ(done->msgTime(), time);
    EXPECT_EQ(done->audioStatus(), 0u);
    EXPECT_EQ(done->status(), KLMessageStatusSending);
    EXPECT_EQ(done->filename(), Text("rec-1.aac"));
    EXPECT_DOUBLE_EQ(done->duration(), 3.0);
    auto s = stored(done);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status(), KLMessageStatusSending);
    EXPECT_EQ(KLChatListDBHelper::selectChatListItemWithContactId(35)->content(), Text("[语音]"));

    // A null placeholder yields null and writes nothing, so one message row remains.
    EXPECT_FALSE(M::factorySendingAudioMessageWithAudioMsgContactItemRecordPathDuration(nullptr, to, path, 3));
    EXPECT_EQ(messageRows(), 1);
}

// A date separator carries only its date and no guid. A copy keeps the source's media fields but
// drops the conversation and the guid. It is re-addressed as a queued message of mine from uid 5,
// with its filename taken from the path. None of these, nor a recording placeholder, writes a
// message or chat-list row.
TEST_F(FactoryTest, DisplayRowsAreNeverStored) {
    auto date = M::factoryDateMessageWithDate(1690000000);
    EXPECT_EQ(date->categoryType(), KLMessageCategoryDate);
    EXPECT_EQ(date->date(), std::optional<double>(1690000000));
    EXPECT_EQ(date->guid(), std::nullopt);

    auto source = std::make_shared<KLMessageItem>();
    source->setMsgType(KLMessageTypeImage);
    source->setChatId(9);
    source->setGuid(std::string("source-guid"));
    source->setFilepath(home() + "/Documents/img/a.png");
    source->setFileurl(std::string("http://h/a.png"));
    source->setWidth(10);
    source->setHeight(20);
    source->setDuration(1.5);
    source->setAmount(std::string("5"));
    auto copy = M::factoryMessageWithCopyMessage(source);
    EXPECT_EQ(copy->chatId(), 0);
    EXPECT_EQ(copy->guid(), std::nullopt);
    EXPECT_EQ(copy->fromId(), 5);
    EXPECT_TRUE(copy->isMyMsg());
    EXPECT_EQ(copy->status(), KLMessageStatusQueued);
    EXPECT_EQ(copy->msgType(), KLMessageTypeImage);
    EXPECT_EQ(copy->filename(), Text("a.png"));
    EXPECT_EQ(copy->filepath(), source->filepath());
    EXPECT_EQ(copy->fileurl(), Text("http://h/a.png"));
    EXPECT_EQ(copy->width(), 10);
    EXPECT_DOUBLE_EQ(copy->duration(), 1.5);
    EXPECT_EQ(copy->amount(), Text("5"));

    M::factoryRecordingAudioMessageWithContactItem(contact(36, 77));
    EXPECT_EQ(messageRows(), 0);
    EXPECT_EQ(chatListRows(), 0);
}

// The image is {30, 20} with factor 2, so with no resolution set the record takes 60 by 40. Once a
// resolution is set it wins and is truncated: 1280.9 by 720.2 gives 1280 by 720. Neither call
// stores anything.
TEST_F(FactoryTest, AssetRecordTakesTheImageSizeWhenTheResolutionIsUnknown) {
    auto asset = std::make_shared<DVAsset>();
    asset->setAssetURL(std::string("file:///picked/1"));
    asset->setFileName(std::string("IMG_1.PNG"));
    asset->setFileSize(std::string("777"));
    asset->setOriginImage(gfx::Image::solidColor(gfx::Color::black(), {30, 20}, 2));
    auto m = M::messageModelFromDVAsset(asset);
    EXPECT_EQ(m->msgType(), KLMessageTypeImage);
    EXPECT_EQ(m->width(), 60);
    EXPECT_EQ(m->height(), 40);
    EXPECT_EQ(m->filesize(), 777);
    EXPECT_EQ(m->fileurl(), Text("file:///picked/1"));
    EXPECT_EQ(m->fromId(), 5);

    asset->setType(DVAssetTypeVideo);
    asset->setOriginResolution({1280.9, 720.2});
    m = M::messageModelFromDVAsset(asset);
    EXPECT_EQ(m->msgType(), KLMessageTypeShortVideo);
    EXPECT_EQ(m->width(), 1280);
    EXPECT_EQ(m->height(), 720);
    EXPECT_EQ(messageRows(), 0);
}

// The forward, gift, coupon and activity factories each store a queued message with a new guid in
// conversation 37. A forward copies the source's media fields. The coupon's date goes into subTime
// and its info into filename, and the activity's info also goes into filename. The chat-list row
// points at the last one stored, the activity.
TEST_F(FactoryTest, ForwardGiftCouponAndActivityMessagesAreStored) {
    auto to = contact(37, 77);
    auto source = std::make_shared<KLMessageItem>();
    source->setMsgType(KLMessageTypeImage);
    source->setFileurl(std::string("http://h/p.jpg"));
    source->setFilename(std::string("p.jpg"));
    source->setWidth(8);
    auto fwd = M::factoryForwardMessageContactItem(source, to);
    auto gift = M::factoryAndInsertStoreGiftMessageWithMsgTypeContactItemContentFileUrlGiftIdGetId(
        KLMessageTypeText, to, std::nullopt, std::string("http://h/g.png"), std::string("gift-1"), std::string("get-1"));
    auto coupon = M::factoryAndInsertTrafficSubsidyMessageWithMsgTypeContactItemContentGetIdTrafficIdAmountDateInfo(
        KLMessageTypeText, to, std::string("coupon"), std::string("get-2"), std::string("cp-1"), std::string("10"),
        std::string("2024-01-01"), std::string("info"));
    auto activity = M::factoryAndInsertActivityMessageWithMsgTypeContactItemContentInfoContentParamer(
        KLMessageTypeText, to, std::nullopt, std::string("act-info"), fnd::Json{{"k", "v"}});

    for (const auto& m : {fwd, gift, coupon, activity}) {
        ASSERT_TRUE(stored(m));
        EXPECT_TRUE(isGuid(m->guid()));
        EXPECT_EQ(m->status(), KLMessageStatusQueued);
        EXPECT_EQ(m->chatId(), 37);
    }
    EXPECT_NE(fwd->guid(), source->guid());
    EXPECT_EQ(stored(fwd)->fileurl(), Text("http://h/p.jpg"));
    EXPECT_EQ(stored(fwd)->filename(), Text("p.jpg"));
    EXPECT_EQ(stored(fwd)->width(), 8);
    EXPECT_EQ(stored(gift)->giftId(), Text("gift-1"));
    EXPECT_EQ(stored(gift)->getId(), Text("get-1"));
    EXPECT_EQ(stored(coupon)->subTime(), Text("2024-01-01"));
    EXPECT_EQ(stored(coupon)->filename(), Text("info"));
    EXPECT_EQ(stored(coupon)->trafficId(), Text("cp-1"));
    EXPECT_EQ(stored(activity)->filename(), Text("act-info"));
    EXPECT_EQ(stored(activity)->contentParamer(), (fnd::Json{{"k", "v"}}));
    EXPECT_EQ(KLChatListDBHelper::selectChatListItemWithContactId(37)->guid(), activity->guid());
}

// Signed out, the factory still returns a message with a guid, but from id 0, and stores nothing.
TEST_F(FactoryTest, SignedOutTheRecordIsReturnedAndNothingStored) {
    signOut();
    auto m = text("offline", contact(38, 77));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->fromId(), 0);
    EXPECT_TRUE(isGuid(m->guid()));
    // A nil contact reads as conversation 0.
    auto orphan = text("nobody", nullptr);
    EXPECT_EQ(orphan->chatId(), 0);

    // Signing in again lets the row counters read uid 5's tables instead of reporting -1, so the
    // zeros mean empty tables.
    signIn(5);
    EXPECT_EQ(messageRows(), 0);
    EXPECT_EQ(chatListRows(), 0);
}

}  // namespace
