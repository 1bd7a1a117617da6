// What a tap, a double tap and the other bubble gestures open, through the process-wide
// gesture manager, on the real chat controller whose gesture answers are recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DVAsset.h"
#include "DVAssetsDataSource.h"
#include "DVBaseMessageCell.h"
#include "DVBrowserContainerController.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageCellGestureManager.h"
#include "DVMessageOfVoiceCell.h"
#include "DVReceivedFilesVC.h"
#include "KLAudioItem.h"
#include "KLAudioPlayController.h"
#include "KLChatContentReviewController.h"
#include "KLContactItem.h"
#include "KLMapNavigateController.h"
#include "KLMessageItem.h"
#include "ServiceChatTestSupport.h"
#include "ui/NavigationController.h"

namespace {

// A chat controller that logs which gesture answers the manager asks it for; input reset still
// runs the real controller's code.
class RecordingChat : public DVMT_BaseChatController {
public:
    std::vector<std::string> calls;
    // When this is false, the long-press answer declines and leaves calls unchanged.
    bool answersLongPress = true;
    std::optional<ui::IndexPath> pathAtLongPress;
    int64_t quotedId = -1;

    bool cellGestureResetInputStatus() override {
        calls.push_back("reset");
        return DVMT_BaseChatController::cellGestureResetInputStatus();
    }
    bool cellGestureLongPressCellRect(DVBaseMessageCell&, const gfx::Rect&) override {
        if (!answersLongPress) return false;
        // Read during the call, so it shows the path the manager set before asking.
        pathAtLongPress = menuControllerSelectedIndexPath();
        calls.push_back("long press");
        return true;
    }
    bool cellGesturePlayVoiceOfMessageCell(DVMessageOfVoiceCell&) override {
        calls.push_back("play");
        return true;
    }
    // Each case presets -1, so an expected 0 shows the manager called with 0 rather than not
    // calling at all.
    bool cellGestureClickApplyMessageWithMsgid(int64_t msgid) override {
        quotedId = msgid;
        return true;
    }
};

class CellGestureRoutingTest : public chattest::ServiceChatTest<RecordingChat> {
protected:
    void SetUp() override {
        ServiceChatTest::SetUp();
        manager_ = DVMessageCellGestureManager::sharedManager();
        // The chat on screen registers itself with the shared manager; TearDown clears it so later
        // tests do not find it.
        ASSERT_EQ(manager_->delegate(), chat_) << "the chat on screen answers the gestures";
        // One stored file backs every picture, file and video message added below.
        picture_ = service->putFile("scene.png", "not decoded here");
    }
    void TearDown() override {
        manager_->setDelegate(nullptr);
        ServiceChatTest::TearDown();
    }

    std::shared_ptr<KLMessageItem> add(KLMessageType type, const std::string& filename = "") {
        auto m = std::make_shared<KLMessageItem>();
        // serial_ gives each message a unique guid and a time later than the message before it.
        m->setGuid("r" + std::to_string(++serial_));
        m->setChatId(msgtest::kServiceUid);
        m->setFromId(msgtest::kServiceUid);
        m->setMsgType(type);
        m->setMsgTime(1000 + serial_);
        m->setIsRead(true);
        // Only text messages get content, and the file fields are filled only when a filename is
        // given.
        m->setContent(type == KLMessageTypeText ? "row " + std::to_string(serial_) : "");
        if (!filename.empty()) {
            m->setFilename(filename);
            m->setFileurl(picture_);
            m->setWidth(400);
            m->setHeight(300);
            m->setFilesize(1000);
        }
        chat_->insertOneDataMessageIsSend(m, true);
        window_->layoutIfNeeded();
        return m;
    }
    int64_t rowOf(const std::shared_ptr<KLMessageItem>& m) {
        auto& rows = chat_->messageArray;
        // The index in messageArray doubles as the table row; a message not in the array yields
        // the array's size.
        return std::find(rows.begin(), rows.end(), m) - rows.begin();
    }
    std::shared_ptr<DVBaseMessageCell> cellOf(const std::shared_ptr<KLMessageItem>& m) {
        return std::dynamic_pointer_cast<DVBaseMessageCell>(chat_->messageTableView()->cellForRow({0, rowOf(m)}));
    }
    std::shared_ptr<ui::ViewController> top() {
        // Settles first, so a pending push has landed before the stack is read.
        settle();
        return nav_->viewControllers().back();
    }

    std::shared_ptr<DVMessageCellGestureManager> manager_;
    std::string picture_;
    int serial_ = 0;
};

TEST_F(CellGestureRoutingTest, PictureFileAmongVisiblePicturesOpensTheBrowserAtItsIndex) {
    // Twenty-five text rows push the first picture off screen once the chat scrolls to the bottom.
    auto offScreen = add(KLMessageTypeImage, "first.png");
    for (int i = 0; i < 25; ++i) add(KLMessageTypeText);
    auto second = add(KLMessageTypeImage, "second.png");
    add(KLMessageTypeText);
    auto file = add(KLMessageTypeFile, "x.JPG");
    auto video = add(KLMessageTypeShortVideo, "clip.mp4");
    chat_->scrollToBottomAnimated(false);
    window_->layoutIfNeeded();
    ASSERT_FALSE(cellOf(offScreen)) << "scrolled out of view";
    auto tapped = cellOf(file);
    ASSERT_TRUE(tapped);

    manager_->messageCellDidSingleTapMessageCell(file, *tapped);
    auto browser = std::dynamic_pointer_cast<DVBrowserContainerController>(top());
    ASSERT_TRUE(browser);
    const auto& assets = browser->assetsDataSource()->assets();
    // The browser gathers, in chat order, the two images, the .JPG file (matched despite its
    // upper-case extension) and the video, and opens at the tapped file, index 2.
    ASSERT_EQ(assets.size(), 4u);
    EXPECT_EQ(browser->currentIndex(), 2);
    EXPECT_FALSE(assets[0]->fromView()) << "a picture off screen has no view to zoom from";
    EXPECT_TRUE(assets[1]->fromView());
    EXPECT_TRUE(assets[2]->fromView());
    EXPECT_TRUE(assets[3]->fromView());
    EXPECT_EQ(browser->chatType(), 1);
    EXPECT_EQ(browser->chatId(), msgtest::kServiceUid);
    // Before opening the browser, the tap asks the chat only to reset its input.
    EXPECT_EQ(chat_->calls, std::vector<std::string>{"reset"});
    (void)second;
    (void)video;
}

TEST_F(CellGestureRoutingTest, TapsOpenTheFilePageAndTheMapOnlyOverTheChat) {
    auto pdf = add(KLMessageTypeFile, "x.pdf");
    auto place = add(KLMessageTypeLocation);
    place->setContent("中国国家博物馆");
    place->setFilename(std::string("东长安街16号"));
    place->setLatitude(39.9);
    place->setLongitude(116.4);

    manager_->messageCellDidSingleTapMessageCell(pdf, *cellOf(pdf));
    auto files = std::dynamic_pointer_cast<DVReceivedFilesVC>(top());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->item(), pdf);

    // Another page is on top of the chat now: a location opens nothing.
    auto cell = chat_->messageTableView()->cellForRow({0, rowOf(place)});
    auto placeCell = std::dynamic_pointer_cast<DVBaseMessageCell>(cell);
    ASSERT_TRUE(placeCell);
    // With the files page on top, the location tap is dropped: the stack still holds just the chat
    // and that page.
    manager_->messageCellDidSingleTapMessageCell(place, *placeCell);
    EXPECT_EQ(top(), files);
    EXPECT_EQ(nav_->viewControllers().size(), 2u);

    nav_->popViewController(false);
    settle();
    // The map page takes the message content as its title and the filename as its address, and
    // passes latitude and longitude through unchanged as the BD-09 coordinate.
    manager_->didSingleTapMapMessage(place);
    auto map = std::dynamic_pointer_cast<KLMapNavigateController>(top());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->mapTitle(), "中国国家博物馆");
    EXPECT_EQ(map->address(), "东长安街16号");
    EXPECT_DOUBLE_EQ(map->bd09Coordinate().latitude, 39.9);
    EXPECT_DOUBLE_EQ(map->bd09Coordinate().longitude, 116.4);
}

TEST_F(CellGestureRoutingTest, DoubleTapsOpenTheReviewAndTheVoicePage) {
    auto text = add(KLMessageTypeText);
    auto voice = add(KLMessageTypeVoice);
    voice->setFileurl(std::string("http://127.0.0.1/v.aac"));

    // A double tap on text pushes the review page for that message.
    manager_->messageCellDidDoubleTapIsTranslate(text, false);
    auto review = std::dynamic_pointer_cast<KLChatContentReviewController>(top());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->message(), text);
    nav_->popViewController(false);
    settle();

    // Even while it plays in the chat, a double tap on a voice presents its page.
    manager_->messageCellDidSingleTapMessageCell(voice, *cellOf(voice));
    EXPECT_EQ(chat_->calls, std::vector<std::string>{"play"});
    manager_->messageCellDidDoubleTapIsTranslate(voice, false);
    settle();
    auto player = std::dynamic_pointer_cast<KLAudioPlayController>(nav_->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->audio()->fileurl, "http://127.0.0.1/v.aac");
}

TEST_F(CellGestureRoutingTest, WithoutADelegateNothingOpens) {
    auto pdf = add(KLMessageTypeFile, "x.pdf");
    auto text = add(KLMessageTypeText);
    auto cell = cellOf(pdf);
    // With the delegate cleared, none of the three gestures opens or presents a page or reaches
    // the chat.
    manager_->setDelegate(nullptr);
    manager_->messageCellDidSingleTapMessageCell(pdf, *cell);
    manager_->messageCellDidDoubleTapIsTranslate(text, false);
    manager_->messageCellDidLongPressIndexPathRect(*cell, {0, rowOf(pdf)}, {});
    EXPECT_EQ(top(), chat_);
    EXPECT_FALSE(nav_->presentedViewController());
    EXPECT_TRUE(chat_->calls.empty());
}

TEST_F(CellGestureRoutingTest, LongPressSetsTheMenuPathOnlyWhenTheChatTakesIt) {
    auto text = add(KLMessageTypeText);
    auto cell = cellOf(text);
    // The chat is asked with the menu path already set, so it sees the row that was pressed.
    manager_->messageCellDidLongPressIndexPathRect(*cell, {0, rowOf(text)}, {});
    EXPECT_EQ(chat_->pathAtLongPress, (ui::IndexPath{0, rowOf(text)}));

    // The path is cleared first and the chat then declines, so the path stays unset even though
    // {0, 0} is passed.
    chat_->setMenuControllerSelectedIndexPath(std::nullopt);
    chat_->answersLongPress = false;
    manager_->messageCellDidLongPressIndexPathRect(*cell, {0, 0}, {});
    EXPECT_EQ(chat_->menuControllerSelectedIndexPath(), std::nullopt);
}

TEST_F(CellGestureRoutingTest, QuotedReplyIdsAreReadAsSixtyFourBits) {
    struct Case {
        const char* name;
        std::string content;
        int64_t id;
    };
    // Content is split into pieces at ".^|". A piece of type 9 is a reply whose id may be a string
    // or a number, and 8589934593 is 2^33 + 1, beyond 32 bits. Anything that is not a reply yields
    // 0.
    const Case cases[] = {
        {"a reply piece", R"({"type":"9","id":"12345","msg":"hi"}.^|{"type":"1","msg":"ok"})", 12345},
        {"an id past 32 bits", R"({"type":"9","id":"8589934593"}.^|{"type":"1","msg":"ok"})", 8589934593},
        {"a numeric id", R"({"type":9,"id":77}.^|)", 77},
        {"not a reply", R"({"type":"1","msg":"plain"}.^|)", 0},
        {"plain text", "hello there", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = std::make_shared<KLMessageItem>();
        m->setContent(c.content);
        chat_->quotedId = -1;
        manager_->messageCellDidSingleTapApplyMessage(m);
        EXPECT_EQ(chat_->quotedId, c.id);
    }
}

}  // namespace
