// The chat as the window draws it: the window's compositor composes frame after frame while
// the chat is opened, texts with faces are sent and received, a page is opened over it and
// left, and the chat is left and opened again. The compositor keeps what it surveyed from
// frame to frame, while the chat destroys views meanwhile (the faces over a text are made
// anew each time its label draws, cells are let go with the chat): none may be asked
// anything again (a memory-checking build reports it).
#include <gtest/gtest.h>

#include "ChatScreenTestSupport.h"
#include "KLMessageParserManager.h"
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/LayerCompositor.h"
#include "ui/TableView.h"

namespace {

using chattest::ChatScreenTest;
using chattest::kGid;

class ChatWindowFramesTest : public ChatScreenTest {
protected:
    void TearDown() override {
        compositor.reset();
        ChatScreenTest::TearDown();
    }
    // Frames as the window takes them, the virtual clock moving on between them. (They are
    // not compared with drawing everything: that drawing makes the faces over a text anew,
    // and a new face starts its animation over.)
    void frames(const std::string& step) {
        SCOPED_TRACE(step);
        for (int i = 0; i < 4; ++i) {
            fnd::RunLoop::main().runUntilIdle();
            window_->layoutIfNeeded();
            compositor->composeScreen(NAN, 2);
            fnd::Clock::advance(0.04);
        }
    }
    // Waits for `done` the way the window does: a frame on each turn.
    bool framesUntil(const std::function<bool()>& done) {
        return runUntilWithClock([&] {
            window_->layoutIfNeeded();
            compositor->composeScreen(NAN, 2);
            return done();
        });
    }
    std::shared_ptr<KLMessageItem> received(const std::string& guid, const std::string& text, int64_t time) {
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(kGid);
        m->setGuid(guid);
        m->setMsgid(time);
        m->setMsgTime(time);
        m->setFromId(kGid);
        m->setContent(text);
        m->setMsgType(KLMessageTypeText);
        m->setIsRead(true);
        EXPECT_TRUE(KLMessageDBHelper::insertMessage(m));
        fnd::NotificationCenter::defaultCenter().post(KLMessageCenterDidReceivedMessageNoti, m);
        return m;
    }

    std::unique_ptr<ui::LayerCompositor> compositor = std::make_unique<ui::LayerCompositor>();
};

TEST_F(ChatWindowFramesTest, SendingReceivingOpeningAndLeavingAsTheWindowDrawsThem) {
    for (int i = 0; i < 6; ++i) stored("old" + std::to_string(i), 500 + i, 1000 + i);
    frames("the chat list's root");
    open();
    frames("the chat opened");

    // A face chosen on the face panel and sent, then a text with faces typed and sent: each
    // shows as sending, then as sent, frame after frame.
    chat->didSendFaceAction(true);
    frames("the face panel");
    chat->messageInputView()->appenEmojiIsEmoji("微笑", false);
    frames("a face in the input");
    chat->emojiKeyboardSendButtonDown();
    frames("a face sent");
    auto face = chat->messageArray.back();
    ASSERT_TRUE(framesUntil([&] { return face->status() == KLMessageStatusSent; }));
    chat->didSendTextAction(gfx::AttributedString("明天见 [OK][微笑] see you"));
    auto text = chat->messageArray.back();
    frames("a text sent");
    ASSERT_TRUE(framesUntil([&] { return text->status() == KLMessageStatusSent; }));
    frames("both sent");

    // Received while the chat is open, one with faces, one after the other.
    received("in-1", "[微笑][微笑] hello", 2000);
    frames("a face received");
    received("in-2", "and a text", 2001);
    frames("a text received");

    // A page over the chat and back; the list scrolled to its top and back to its end.
    auto page = std::make_shared<ui::ViewController>();
    auto label = std::make_shared<ui::Label>(gfx::Rect{20, 120, 300, 40});
    label->setText("another page [微笑]");
    page->view()->addSubview(label);
    page->view()->setBackgroundColor(gfx::Color::white());
    nav_->pushViewController(page, true);
    frames("a page pushed over the chat");
    settle();
    frames("the page shown");
    nav_->popViewController(true);
    frames("going back");
    settle();
    frames("back in the chat");
    auto table = chat->messageTableView();
    table->setContentOffset({0, 0}, false);
    frames("scrolled to the top");
    table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())}, false);
    frames("and to the end");

    // Left and opened again (the cells and their faces let go with the chat), then a face
    // sent on the new one.
    close();
    frames("the chat left");
    open();
    frames("the chat opened again");
    chat->didSendFaceAction(true);
    chat->messageInputView()->appenEmojiIsEmoji("OK", false);
    chat->emojiKeyboardSendButtonDown();
    auto again = chat->messageArray.back();
    ASSERT_TRUE(framesUntil([&] { return again->status() == KLMessageStatusSent; }));
    frames("a face sent on the chat opened again");
    close();
    frames("left again");
}

}  // namespace
