// The location bubble: its static map address, its place in the row, and its picture from
// the local service (placeholder while loading and after a failure).
#include <gtest/gtest.h>

#include "CellTestSupport.h"
#include "DVMessageOfMapCell.h"
#include "KLMessageDBHelper.h"
#include "service/LocalService.h"
#include "ui/ImageCache.h"
#include "ui/ImageDownloader.h"
#include "ui/NetworkImage.h"

namespace {

using celltest::CellTest;

class DVMessageOfMapCellTest : public CellTest {
protected:
    // The static map host is shared by every cell, so each test's host is cleared here; left in
    // place, it would change the addresses that later tests expect.
    void TearDown() override {
        DVMessageOfMapCell::setStaticMapHost("");
        CellTest::TearDown();
    }
    // Builds a location message from a text message. The text becomes the title in the location
    // label, the filename becomes the detail line, and the default point is given longitude first.
    static std::shared_ptr<KLMessageItem> place(bool mine, double lng = 116.404, double lat = 39.915) {
        auto m = textMessage("天安门广场", mine);
        m->setMsgType(KLMessageTypeLocation);
        m->setFilename(std::string("北京市东城区东长安街"));
        m->setLongitude(lng);
        m->setLatitude(lat);
        return m;
    }
    std::shared_ptr<DVMessageOfMapCell> bind(const std::shared_ptr<KLMessageItem>& m, int64_t chatType = 1) {
        auto cell = std::make_shared<DVMessageOfMapCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, chatType, false);
        // A received message in chatType 2 gets a row 18 taller (174 against 156). This matches
        // the bubble moving down from y 8 to y 26 in the layout test.
        host(cell, chatType == 2 && !m->isMyMsg() ? 174 : 156);
        return cell;
    }
};

TEST_F(DVMessageOfMapCellTest, OnePlaceGivesOneAddressLongitudeFirstWithSixDecimals) {
    // The centre is written longitude first with six decimals, so 116.404 becomes 116.404000. The
    // size is fixed at 669 by 240.
    DVMessageOfMapCell::setStaticMapHost("https://maps.example.com/");
    EXPECT_EQ(DVMessageOfMapCell::staticMapURL(116.404, 39.915),
              "https://maps.example.com/staticimage/v2?ak=Tg4nPwZ8sLqMe2RkVh6DaXc9JbYf3UoN&mcode=60538047"
              "&center=116.404000,39.915000&width=669&height=240&zoom=18");
    // Coordinates that differ only past the sixth decimal format to the same address, so both ask
    // for one map image.
    EXPECT_EQ(DVMessageOfMapCell::staticMapURL(116.4040000001, 39.9149999999),
              DVMessageOfMapCell::staticMapURL(116.404, 39.915));
    // The key and the place never travel in the clear, except to this machine's service.
    struct Case { const char* host; const char* base; };
    for (const Case& c : {Case{"http://maps.example.com", "https://maps.example.com/"},
                          Case{"http://127.0.0.1:8765", "http://127.0.0.1:8765/"},
                          Case{"http://localhost:9/", "http://localhost:9/"},
                          Case{"", "https://api.map.kelvor.com/"}}) {
        SCOPED_TRACE(c.host);
        DVMessageOfMapCell::setStaticMapHost(c.host);
        // rfind with position 0 is a starts-with test: it returns 0 only when the address begins
        // with base plus the image path.
        EXPECT_EQ(DVMessageOfMapCell::staticMapURL(1, 2).rfind(std::string(c.base) + "staticimage/v2?", 0), 0u)
            << DVMessageOfMapCell::staticMapURL(1, 2);
    }
}

TEST_F(DVMessageOfMapCellTest, BubbleAnchorsAndTheMapKeepClearOfTheTail) {
    // A loopback host keeps the address on http, and the picture request cannot succeed, so only
    // the layout is tested here.
    DVMessageOfMapCell::setStaticMapHost("http://127.0.0.1:9");  // nothing answers there
    // The bubble is always 227 wide. Own: 327 − 5 − 227 = 95, a 5 gap left of the avatar. Other:
    // 48 + 5 = 53. Received bubbles leave 4.5 on the tail side, so their map is 222.5 wide; own
    // maps start at 0 and are 224 wide.
    struct Case { const char* name; bool mine; int64_t chatType; double bubbleX, bubbleY, labelX, imageX, imageW; };
    // Avatars sit 8 from their edge: own at 375 − 48 = 327, other at 8..48.
    const Case cases[] = {
        {"own", true, 1, 327 - 5 - 227, 8, 12, 0, 224},
        {"other", false, 1, 48 + 5, 8, 15, 4.5, 222.5},
        {"other in a group", false, 2, 48 + 5, 26, 15, 4.5, 222.5},
        {"own in a group", true, 2, 327 - 5 - 227, 8, 12, 0, 224},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = bind(place(c.mine), c.chatType);
        const gfx::Rect bubble = cell->messageBackgroudView()->frame();
        EXPECT_EQ(bubble.x(), c.bubbleX);
        EXPECT_EQ(bubble.y(), c.bubbleY);
        EXPECT_EQ(bubble.width(), 227);
        // The bubble ends 12 above the row: a 156 row gives maxY 144.
        EXPECT_EQ(bubble.maxY(), cell->bounds().height() - 12);
        EXPECT_EQ(cell->locationLabel()->frame(), (gfx::Rect{c.labelX, 9, 197, 19}));
        EXPECT_EQ(cell->locationDetailLabel()->frame(), (gfx::Rect{c.labelX, 31, 197, 15}));
        const gfx::Rect map = cell->contentImageView()->frame();
        // The map fills the bottom 80 of the bubble, whatever the bubble's height.
        EXPECT_EQ(map, (gfx::Rect{c.imageX, bubble.height() - 80, c.imageW, 80}));
        // The 22 by 36 pin is centred on the map: with width 224, x = 112 − 11 = 101, and y = 40 −
        // 18 = 22.
        EXPECT_EQ(cell->contentCenterView()->frame(), (gfx::Rect{c.imageW / 2 - 11, 40 - 18, 22, 36}));
        EXPECT_EQ(cell->locationLabel()->text(), "天安门广场");
        EXPECT_EQ(cell->locationDetailLabel()->text(), "北京市东城区东长安街");
    }
}

TEST_F(DVMessageOfMapCellTest, AStoredLocationShowsTheServicesMapAndAFailureKeepsThePlaceholder) {
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    // The local service's http base passes the loopback rule, so the cell fetches from it.
    DVMessageOfMapCell::setStaticMapHost(service.httpBase());
    const auto placeholder = gfx::Image::named("icon_message_cell_map");
    ASSERT_TRUE(placeholder);

    auto m = place(false);
    // The message is stored and read back, so the cell binds the database copy; this checks that
    // the coordinates survive storage.
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(m));
    auto stored = KLMessageDBHelper::selectMessageWithGuid(m->guid());
    ASSERT_TRUE(stored);
    auto cell = bind(stored);
    EXPECT_EQ(ui::imageURL(*cell->contentImageView()), DVMessageOfMapCell::staticMapURL(116.404, 39.915));
    EXPECT_EQ(cell->contentImageView()->image(), placeholder) << "the placeholder while the map loads";
    // Waits, up to 10, until the downloaded map replaces the placeholder.
    ASSERT_TRUE(waitFor([&] { return cell->contentImageView()->image() != placeholder; }, 10));
    EXPECT_EQ(cell->contentImageView()->image()->size(), (gfx::Size{669, 240}));

    // A reused row with the same place shows the stored map before the call returns, even
    // when the memory cache has dropped it.
    ui::ImageCache::shared().waitForDiskQueue();
    ui::ImageCache::shared().clearMemory();
    auto again = std::make_shared<DVMessageOfMapCell>();
    // It is bound without hosting or waiting, so the image has to come synchronously from the disk
    // cache.
    again->configChateMessageCellMsgIndexPathChatTypeIsEditing(stored, {}, 1, false);
    EXPECT_NE(again->contentImageView()->image(), placeholder);

    // A centre the service cannot read: 400, and the placeholder stays (the centre pin too).
    auto broken = place(true, NAN, NAN);
    auto bad = bind(broken);
    const std::string badURL = ui::imageURL(*bad->contentImageView());
    ASSERT_TRUE(waitFor([&] { return ui::ImageLoader::shared().isFailedURL(badURL); }, 10));
    // Draining the main run loop delivers the failure to the cell before its image is checked.
    fnd::RunLoop::main().drain();
    EXPECT_EQ(bad->contentImageView()->image(), placeholder);
    EXPECT_FALSE(bad->contentCenterView()->isHidden());
    // Failed maps are asked for again when the row is bound again.
    const size_t asked = service.httpRequests().size();
    bad->configChateMessageCellMsgIndexPathChatTypeIsEditing(broken, {}, 1, false);
    ASSERT_TRUE(waitFor([&] { return service.httpRequests().size() > asked; }, 10));
    service.stop();
}

}  // namespace
