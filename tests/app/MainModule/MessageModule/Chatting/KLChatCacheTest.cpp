/*
 * Tests KLChatCache's caches against a signed-in store: text sizes, message content, reply
 * headers, bubble pictures and the conversation's contact. SetUp empties all five caches, so each
 * test starts cold. addContact writes a contact row so that names and contacts can be resolved.
 * replyPiece encodes one reply piece with a chosen uid, time and text, for the header reader.
 */
#include <gtest/gtest.h>

#include "graphics/Image.h"
#include "ui/Screen.h"

#include <cmath>
#include "kits/KLDateHelper.h"
#include "kits/KLFileManagerHelper.h"
#include "support/StoreTestSupport.h"
#include "DVMessageUtility.h"
#include "DVNameUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLChatCache.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLMessageItem.h"

namespace {

class KLChatCacheTest : public vs::SignedInTestCase {
protected:
    void SetUp() override {
        vs::SignedInTestCase::SetUp();
        auto& c = KLChatCache::shared();
        c.msgContentCache().removeAllObjects();
        c.applyContentCache().removeAllObjects();
        c.msgImageCache().removeAllObjects();
        c.chatUserCache().removeAllObjects();
        c.msgSizeCache().removeAllObjects();
    }
    static void addContact(int64_t group, int64_t uid, std::optional<std::string> nickname) {
        auto contact = std::make_shared<KLContactItem>();
        contact->setGroupId(group);
        contact->setContactId(uid);
        contact->setNickname(std::move(nickname));
        // An insert failure ends only this helper. The calling test then goes on without the
        // contact.
        ASSERT_TRUE(KLContactListDBHelper::insertOrReplaceContact(contact));
    }
    static std::string replyPiece(const std::string& uid, const std::string& time, const std::string& msg) {
        DVMessageSplitItem r;
        r.messageSplitType = DVMessageSplitTypeReply;
        r.atUid = uid;
        r.applyMsgid = "1";
        r.applyTime = time;
        r.content = msg;
        return DVMessageUtility::messageContentWithSplitItems({r});
    }
};

TEST_F(KLChatCacheTest, SizeKeyIgnoresTheFontAndEmptyTextIsNotStored) {
    auto& cache = KLChatCache::shared();
    const gfx::Size at16 = cache.sizeCacheWithFontContentMaxWidth(16, "hello there", 200);
    // The font size is not part of the key, so the 20-point request returns the size stored for 16
    // points.
    EXPECT_EQ(cache.sizeCacheWithFontContentMaxWidth(20, "hello there", 200), at16);
    EXPECT_NE(cache.sizeCacheWithFontContentMaxWidth(20, "hello there", 201), at16) << "the width is in the key";
    EXPECT_EQ(cache.sizeCacheWithFontContentMaxWidth(16, "", 200), gfx::Size(0, 0));
    // Only the 200 and 201 widths are stored. Empty text returns a zero size without creating an
    // entry.
    EXPECT_EQ(cache.msgSizeCache().count(), 2u);
}

TEST_F(KLChatCacheTest, ContentIsCachedOnlyOnceNonEmpty) {
    auto& cache = KLChatCache::shared();
    KLMessageItem m;
    m.setGuid(std::string("g"));
    m.setContent(std::string(""));
    // Empty content is returned but not stored, so the next call reads the message again.
    EXPECT_EQ(cache.contentCacheWithMessageMessageCacheType(m, 0), "");
    m.setContent(std::string("filled"));
    EXPECT_EQ(cache.contentCacheWithMessageMessageCacheType(m, 0), "filled");
    m.setContent(std::string("changed"));
    // Once text is stored for a guid and type, later content changes are ignored.
    EXPECT_EQ(cache.contentCacheWithMessageMessageCacheType(m, 0), "filled") << "never refreshed";
    EXPECT_EQ(cache.contentCacheWithMessageMessageCacheType(m, 1), "changed") << "the type is part of the key";
}

TEST_F(KLChatCacheTest, ReplyHeaders) {
    addContact(3, 42, std::string("Ann"));
    addContact(3, 43, std::nullopt);
    auto& cache = KLChatCache::shared();
    const std::string time = "1700000000";
    const std::string when = KLDateHelper::cellDisplayTime(time);
    EXPECT_EQ(cache.applyContentStringWithContentDisID("", 0), "");
    // A reply naming uid 0 produces no header.
    EXPECT_EQ(cache.applyContentStringWithContentDisID(replyPiece("0", time, "q") + "x", 0), "") << "uid 0";
    // A header is a left quote mark, the name, a space, the cell time, a newline and the quoted
    // text.
    EXPECT_EQ(cache.applyContentStringWithContentDisID(replyPiece("42", time, "q") + "answer", 0),
              "\u201C" "Ann " + when + "\nq");
    // Two reply pieces: both headers in order (the second only parses when it follows the first directly).
    EXPECT_EQ(cache.applyContentStringWithContentDisID(replyPiece("42", time, "one") + replyPiece("99", time, "two"), 0),
              "\u201C" "Ann " + when + "\none" "\u201C" "99 " + when + "\ntwo");
    // A contact without a nickname shows nothing; an unknown user shows the id.
    EXPECT_EQ(DVNameUtility::selectNameShowInPerson(43), "");
    // An unknown uid falls back to the id as text.
    EXPECT_EQ(DVNameUtility::selectNameShowInPerson(7), "7");
    EXPECT_EQ(DVNameUtility::selectNameShowInDiscussDisID(42, 3), "Ann");
    // Cached under the content whatever the group.
    const std::string content = replyPiece("42", time, "q");
    const std::string header = cache.applyContentCacheWithContentDisID(content, 0);
    addContact(3, 42, std::string("Renamed"));
    // The header is keyed by the content alone. Renaming the contact or passing another group
    // returns the stored header.
    EXPECT_EQ(cache.applyContentCacheWithContentDisID(content, 3), header);
}

// Picture messages whose stored thumbnails are 4096 x 3072 each (a peer's choice):
// each is kept at the size its bubble shows, and all of them within the cache's byte bound.
TEST_F(KLChatCacheTest, BubblePicturesAreKeptAtTheBubblesSize) {
    auto& cache = KLChatCache::shared();
    cache.msgImageCache().removeAllObjects();
    const auto png = gfx::Image::solidColor(gfx::Color::rgb(0, 128, 255), {4096, 3072})->pngData();
    const double scale = ui::Screen::main().scale();
    for (int i = 0; i < 5; ++i) {
        const std::string name = "huge" + std::to_string(i) + ".png";
        ASSERT_TRUE(DVMessageUtility::saveSmallImageDataName(png, name));
        KLMessageItem m;
        m.setGuid("huge" + std::to_string(i));
        m.setFileurl(std::string(""));
        m.setFilename(name);
        m.setWidth(4096);
        m.setHeight(3072);
        const auto bubble = DVMessageUtility::calculateCellVideoSizeWithMessage(m);
        auto image = cache.imageCacheWithMessage(m);
        ASSERT_TRUE(image);
        // The +1 allows for the pixel size being rounded up from a fractional bubble size.
        EXPECT_LE(image->pixelWidth(), std::ceil(std::stod(bubble[0]) * scale) + 1);
        EXPECT_LE(image->pixelHeight(), std::ceil(std::stod(bubble[1]) * scale) + 1);
        // Checking the centre pixel shows the reduced image still decodes to the saved colour.
        EXPECT_EQ(image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2), gfx::Color::rgb(0, 128, 255));
    }
    EXPECT_EQ(cache.msgImageCache().count(), 5u);
    EXPECT_LE(cache.msgImageCache().totalCost(), cache.msgImageCache().totalCostLimit());
    // The large images are dropped so later tests start with an empty image cache.
    cache.msgImageCache().removeAllObjects();
}

TEST_F(KLChatCacheTest, PictureLookupOrderAndContact) {
    auto& cache = KLChatCache::shared();
    const auto png = gfx::Image::solidColor(gfx::Color::rgb(0, 255, 0), {3, 3})->pngData();
    KLMessageItem m;
    m.setGuid(std::string("pic"));
    m.setFileurl(std::string(""));
    m.setFilename(std::string("t.png"));
    // A miss is not cached, so the save below is picked up on the next call.
    EXPECT_FALSE(cache.imageCacheWithMessage(m)) << "nothing stored yet; not cached";
    ASSERT_TRUE(DVMessageUtility::saveSmallImageDataName(png, "t.png"));
    auto found = cache.imageCacheWithMessage(m);
    ASSERT_TRUE(found);
    // A hit is stored under the message guid.
    EXPECT_EQ(cache.msgImageCache().objectForKey("pic"), found);

    // The URL's file comes first.
    const auto other = gfx::Image::solidColor(gfx::Color::rgb(0, 0, 255), {5, 5})->pngData();
    ASSERT_TRUE(DVMessageUtility::saveImageDataName(other, "u.png"));
    KLMessageItem n;
    n.setGuid(std::string("pic2"));
    n.setFileurl(std::string("https://h/files/u.png"));
    n.setFilename(std::string("t.png"));
    // The URL's last component, u.png, is looked up before the filename, so the 5-pixel picture
    // wins over the 3-pixel t.png.
    EXPECT_EQ(cache.imageCacheWithMessage(n)->pixelWidth(), 5);

    // The contact of the conversation is the account's service contact.
    auto account = KLAccountManager::currentAccount();
    auto seller = std::make_shared<KLAccountSellerItem>();
    seller->setServiceUid(std::string("500"));
    account->setSellerInfo(seller);
    KLMessageItem chat;
    chat.setChatId(8);
    // The contact comes from the seller's service uid, 500, within chat id 8 as the group. No such
    // row exists yet, so nothing is found.
    EXPECT_FALSE(cache.chatUserCacheWithMessage(chat));
    addContact(8, 500, std::string("Service"));
    auto contact = cache.chatUserCacheWithMessage(chat);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->nickname(), "Service");
}

}  // namespace
