// The conversation row and the list's header views.
#include <gtest/gtest.h>

#include "KLBigTitleNavigationView.h"
#include "KLChatListCell.h"
#include "KLNoNetworkTipView.h"
#include "KLScreenMetrics.h"
#include "UIColor+Theme.h"
#include "foundation/RunLoop.h"
#include "platform/ui/UiTest.h"
#include "graphics/TextLayout.h"
#include "ui/Snapshot.h"
#include "ui/Testing.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

class ChatListViewsTest : public uitest::UiTest {
protected:
    static KLChatListItem item(KLChatListCategoryType category, int32_t unread, bool mark,
                               KLMessageStatus status = KLMessageStatusSent) {
        KLChatListItem i;
        i.setGroupId(7);
        i.setCategoryType(category);
        i.setNickname(std::string("Anna"));
        i.setUnReadCount(unread);
        i.setMarkUnRead(mark);
        i.setMsgStatus(status);
        i.setContent(std::string("hello"));
        return i;
    }
};

// Each table row gives one item's inputs and the cell's expected bubble, dot, send-state icon and
// content offsets, checked on the same cell in table order.
TEST_F(ChatListViewsTest, UnreadIndicationAndOffsetsTable) {
    struct Case {
        const char* name;
        KLChatListCategoryType category;
        int32_t unread;
        bool mark;
        KLMessageStatus status;
        bool bubble;
        const char* bubbleText;
        bool dot, icon;
        // Going by the table, leading is 12 unless the send-state icon shows, when it is 36.
        // Trailing is -45 for any nonzero unread count and -15 otherwise, even when a manual mark
        // alone puts "1" in the bubble.
        double leading, trailing;
    };
    // Chat rows show a numeric bubble, so 150 reads "99+". Notice rows show a dot instead, for a
    // count or a mark. Failed and queued statuses both show the send-state icon.
    const Case cases[] = {
        {"plain read", KLChatListCategoryChat, 0, false, KLMessageStatusSent, false, "", false, false, 12, -15},
        {"three unread", KLChatListCategoryChat, 3, false, KLMessageStatusSent, true, "3", false, false, 12, -45},
        {"mark alone reads 1, offset follows count", KLChatListCategoryChat, 0, true, KLMessageStatusSent, true, "1",
         false, false, 12, -15},
        {"many", KLChatListCategoryChat, 150, false, KLMessageStatusSent, true, "99+", false, false, 12, -45},
        {"failed", KLChatListCategoryChat, 0, false, KLMessageStatusFailed, false, "", false, true, 36, -15},
        {"queued like sending", KLChatListCategoryChat, 0, false, KLMessageStatusQueued, false, "", false, true, 36, -15},
        {"notice count: dot not bubble", KLChatListCategoryNotice, 5, false, KLMessageStatusSent, false, "", true, false,
         12, -45},
        {"notice mark: dot", KLChatListCategoryNotice, 0, true, KLMessageStatusSent, false, "", true, false, 12, -15},
    };
    // Created once outside the loop, so a field left over from an earlier case would fail a later
    // one.
    auto cell = KLChatListCell::initWithStyle(ui::TableViewCellStyle::Default, "KLChatListCell");
    // One reused row through every case: each configuration fully replaces the last.
    for (const auto& c : cases) {
        // Labels every failure in this iteration with the case's name.
        SCOPED_TRACE(c.name);
        cell->configForChatItem(item(c.category, c.unread, c.mark, c.status));
        EXPECT_EQ(!cell->bombButton()->isHidden(), c.bubble);
        // The bubble's text is compared only in cases expecting a visible bubble; the empty
        // bubbleText of the other rows is never checked.
        if (c.bubble) {
            EXPECT_EQ(cell->bombButton()->bagdeNumLabel()->text(), c.bubbleText);
        }
        EXPECT_EQ(!cell->redPointView()->isHidden(), c.dot);
        EXPECT_EQ(!cell->sendStateView()->isHidden(), c.icon);
        // The offsets are compared exactly: they are fixed constants, not measured text widths.
        EXPECT_DOUBLE_EQ(cell->contentLeadingOffset(), c.leading);
        EXPECT_DOUBLE_EQ(cell->contentTrailingOffset(), c.trailing);
    }
}

// The community is added in parentheses after the nickname, a sorted item gets the F6F6F6
// background, and the draft remind state puts a prefix before the content.
TEST_F(ChatListViewsTest, NameDraftAndPinnedBackground) {
    auto cell = KLChatListCell::initWithStyle(ui::TableViewCellStyle::Default, "KLChatListCell");
    auto i = item(KLChatListCategoryChat, 0, false);
    i.setCommunity(std::string("ACME"));
    i.setSort(true);
    i.setRemindState(KLChatUserRemindStateDraft);
    // With empty content the attributed text is the prefix alone, its trailing space included.
    i.setContent(std::string(""));
    cell->configForChatItem(i);
    EXPECT_EQ(cell->nameLabel()->text(), "Anna(ACME)");
    EXPECT_EQ(cell->backgroundColor(), UIColor::colorWithHexString("F6F6F6"));
    ASSERT_TRUE(cell->contentLabel()->attributedText());
    EXPECT_EQ(cell->contentLabel()->attributedText()->string(), "[草稿] ");

    // Reconfiguring the same cell appends the content after the prefix. The first character keeps
    // the prefix's red and the last one has the content's dark gray.
    i.setContent(std::string("later"));
    cell->configForChatItem(i);
    const auto& text = *cell->contentLabel()->attributedText();
    EXPECT_EQ(text.string(), "[草稿] later");
    EXPECT_EQ(text.attributesAt(0).foregroundColor, UIColor::textRedColor());
    EXPECT_EQ(text.attributesAt(text.length() - 1).foregroundColor, UIColor::textDarkGrayColor());

    // A notice item on the same cell must undo all of the above: community dropped, plain text
    // with no attributed string, white background.
    auto n = item(KLChatListCategoryNotice, 0, false);
    n.setCommunity(std::string("ignored"));
    cell->configForChatItem(n);
    EXPECT_EQ(cell->nameLabel()->text(), "Anna");
    EXPECT_EQ(cell->contentLabel()->text(), "hello");
    EXPECT_FALSE(cell->contentLabel()->attributedText());
    EXPECT_EQ(cell->backgroundColor(), gfx::Color::white());
}

// A peer's one-word message of 50,000 letters: the row lays out, measures and draws only a
// bounded prefix of it, and shows it cut.
TEST_F(ChatListViewsTest, ALongWordLaysOutOnlyABoundedPrefix) {
    // 50,000 copies of one letter with no spaces, used as both the nickname and the content.
    const std::string word(50000, 'w');
    auto cell = KLChatListCell::initWithStyle(ui::TableViewCellStyle::Default, "KLChatListCell");
    auto i = item(KLChatListCategoryChat, 2, false);
    i.setNickname(word);
    i.setContent(word);
    // The layout counter is a reference to a running total, so only the difference taken around
    // configuration, layout and drawing counts here.
    uint64_t& units = gfx::TextLayout::unitsLaidOut();
    const uint64_t before = units;
    cell->configForChatItem(i);
    // A 375 by 72 frame gives both labels bounds to lay out in.
    cell->setFrame({0, 0, 375, 72});
    cell->layoutIfNeeded();
    // Taking a snapshot forces drawing, so draw-time layout is counted too.
    ASSERT_NE(gfx::snapshotImage(*cell), nullptr);
    // 20,000 is well under the 50,000 letters, so laying out the whole word would exceed it.
    EXPECT_LE(units - before, 20000u) << "units handed to the text engine";
    EXPECT_TRUE(cell->contentLabel()->layoutInBounds().isTruncated());
    EXPECT_TRUE(cell->nameLabel()->layoutInBounds().isTruncated());
}

// The header type decides which buttons exist; taps and title updates are then driven on a header
// placed in a window.
TEST_F(ChatListViewsTest, HeaderButtonsByTypeAndTaps) {
    struct Case { uint64_t type; bool scan, search; };
    // Types 0 and 2 have both buttons, 1 has search only, and 3 has neither. The clear button
    // exists and the separator line is hidden in all four.
    for (const Case& c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, true}, Case{3, false, false}}) {
        auto h = KLBigTitleNavigationView::initWithTitle("消息", c.type);
        EXPECT_EQ(bool(h->scanButton()), c.scan) << c.type;
        EXPECT_EQ(bool(h->searchButton()), c.search) << c.type;
        EXPECT_TRUE(h->clearButton());
        EXPECT_TRUE(h->lineView()->isHidden());
    }
    // The header goes under a shown window's root view so the layout pass gives its subviews real
    // frames.
    auto root = std::make_shared<ui::ViewController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto h = KLBigTitleNavigationView::initWithTitle("消息", 0);
    // Height is the status bar plus a 44-point bar.
    h->setFrame({0, 0, 375, KLStatusBarHeight() + 44});
    root->view()->addSubview(h);
    window->layoutIfNeeded();
    // The title sits 7 points below the status bar.
    EXPECT_DOUBLE_EQ(h->bigTitleLabel()->frame().y(), KLStatusBarHeight() + 7);
    // The scan button ends 4 points in from the 375 edge, and the search button ends 44 points
    // left of that.
    EXPECT_DOUBLE_EQ(h->scanButton()->frame().maxX(), 371);
    EXPECT_DOUBLE_EQ(h->searchButton()->frame().maxX(), 327);
    // A tap with no callback set must not fail.
    ui::drive::tap(*h->searchButton());  // no callback set: nothing happens
    int clears = 0;
    h->didClickClearBtnBlock = [&] { ++clears; };
    ui::drive::tap(*h->clearButton());
    EXPECT_EQ(clears, 1);
    h->setTitle("Other");
    EXPECT_EQ(h->bigTitleLabel()->text(), "Other");
    // Called with the connecting text and false, it leaves the title set just before unchanged.
    h->configTitleSyncSuc("连接中...", false);
    EXPECT_EQ(h->bigTitleLabel()->text(), "Other");

    // The tip view sets its text and 9-point corner radius from construction alone.
    auto tip = KLNoNetworkTipView::initWithFrame({15, 50, 345, 44});
    EXPECT_EQ(tip->tipLabel()->text(), "当前网络不可用，请检查你的网络设置");
    EXPECT_DOUBLE_EQ(tip->cornerRadius(), 9);
}

}  // namespace
