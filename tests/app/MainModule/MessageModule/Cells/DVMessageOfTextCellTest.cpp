/*
 * Covers the text bubble cell: its label frames and alignment for one-line, wrapped and quoted
 * texts, and the cut of long texts at kDVBubbleTextMaxCharacters characters with "…". Every case
 * is checked against the row height measured apart from drawing, from celltest::textRowHeight and
 * the KLChatCache size cache. It also covers link taps (dialling, pushing a web page, adding an
 * http scheme), link colours while an alert dims the tint, text cleared on reuse, and the
 * summaries shown by the reply label. Each test binds a cell and hosts it at the measured height
 * before reading frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CellTestSupport.h"
#include "DVMessageOfTextCell.h"
#include "DVMessageTextLabel.h"
#include "DVMessageSplitItem.h"
#include "DVMessageUtility.h"
#include "DVReplayMessageLabel.h"
#include "KLWebViewController.h"
#include "ui/Alert.h"
#include "ui/NavigationController.h"
#include "ui/TouchDriver.h"

namespace {

using celltest::CellTest;
using celltest::RecordingCellDelegate;

class DVMessageOfTextCellTest : public CellTest {
protected:
    // Binds and hosts the cell at the row height of the text rule (header + 2 when quoted).
    std::shared_ptr<DVMessageOfTextCell> bind(const std::shared_ptr<KLMessageItem>& m, int64_t chatType = 1) {
        auto cell = std::make_shared<DVMessageOfTextCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, chatType, false);
        // Hosting at the measured row height lays the cell out as a table would; any other height
        // would shift the bubble against the row.
        host(cell, celltest::textRowHeight(*m, chatType));
        return cell;
    }
    // A text content with a reply piece quoting `quoted` from user `uid`, then `text`.
    static std::string quotedContent(const std::string& quoted, const std::string& text, int uid = 9) {
        // The reply piece carries the quoted user id, message id and time string.
        // messageContentWithSplitItems joins it with the text piece into one content string, and
        // the cell splits that string again when bound.
        DVMessageSplitItem r;
        r.messageSplitType = DVMessageSplitTypeReply;
        r.atUid = std::to_string(uid);
        r.applyMsgid = "1";
        r.applyTime = "1699990000";
        r.content = quoted;
        DVMessageSplitItem t;
        t.messageSplitType = DVMessageSplitTypeText;
        t.content = text;
        return DVMessageUtility::messageContentWithSplitItems({r, t});
    }
};

TEST_F(DVMessageOfTextCellTest, OneLineIsCentredAWrappedTextIsLeftAligned) {
    auto ok = bind(textMessage("OK", false));
    const auto& label = *ok->labelMessageContent();
    // origin_y is 3 for a centred single line and 0 for wrapped left-aligned text.
    EXPECT_EQ(label.origin_y, 3);
    EXPECT_EQ(label.textAlignment(), gfx::TextAlignment::Center);
    EXPECT_TRUE(ok->labelApplyMessageContent()->isHidden());
    // Received: 15 on the tail's side, 12 on the other, 6 above and below.
    const gfx::Rect bubble = ok->messageBackgroudView()->frame();
    // Worked: 15 on the tail side plus 12 on the other gives width − 27. A 28-high label plus 6
    // above and 6 below makes the bubble 40 high.
    EXPECT_EQ(label.frame(), (gfx::Rect{15, 6, bubble.width() - 27, 28}));
    // The smallest label width, 22, plus the 27 of margins gives 49.
    EXPECT_GE(bubble.width(), 49);  // the label is at least 22 wide
    EXPECT_LT(bubble.width(), 80);

    const std::string longText(120, 'w');
    auto wrapped = bind(textMessage(longText, true));
    const auto& wl = *wrapped->labelMessageContent();
    EXPECT_EQ(wl.origin_y, 0);
    EXPECT_EQ(wl.textAlignment(), gfx::TextAlignment::Left);
    EXPECT_EQ(wl.frame().x(), 12);  // own: the tail is on the right
    // At a screen width of 375 the label may be at most 222 wide, so a bubble is at most 222 + 27
    // = 249.
    EXPECT_EQ(DVMessageOfTextCell::textMaxWidth(375), 222);
    const gfx::Rect wb = wrapped->messageBackgroudView()->frame();
    EXPECT_LE(wb.width(), 249);
    EXPECT_GT(wb.height(), 40);
    EXPECT_EQ(wl.frame().height(), wb.height() - 12);
    EXPECT_EQ(wl.text(), longText);
}

// A bubble lays out what it can show: the start of a long text, cut at a whole character,
// with "…", every line of it drawn; the whole text stays the message's (copy, the full-screen
// review).
TEST_F(DVMessageOfTextCellTest, ALongTextShowsItsStart) {
    struct Row {
        const char* name;
        std::string content;
        std::string shown;
    } rows[] = {
        {"at the bound", std::string(kDVBubbleTextMaxCharacters, 'w'), std::string(kDVBubbleTextMaxCharacters, 'w')},
        {"a 64 KB word", std::string(64 * 1024, 'w'), std::string(kDVBubbleTextMaxCharacters, 'w') + "\u2026"},
        {"Chinese", std::string(), std::string()},
    };
    // A character such as 译 takes several bytes, so this row checks that the cut counts
    // characters. It relies on 3000 being more than the bound.
    for (int i = 0; i < 3000; ++i) rows[2].content += "译";
    for (size_t i = 0; i < kDVBubbleTextMaxCharacters; ++i) rows[2].shown += "译";
    rows[2].shown += "\u2026";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto m = textMessage(r.content, false);
        auto cell = bind(m);
        const auto& label = *cell->labelMessageContent();
        EXPECT_EQ(label.text(), r.shown);
        // Only the shown label is cut; the message keeps its whole content.
        EXPECT_EQ(m->content(), r.content);
        // The bubble draws that start whole, from its first character to the "…", uncut.
        const auto layout = label.layoutForDrawing(label.textRectForBoundsLimitedToNumberOfLines(label.bounds(), 0));
        // More than one line shows that the whole start is laid out, not only its first line.
        ASSERT_GT(layout->lines().size(), 1u);
        EXPECT_EQ(layout->lines().front().range.location, 0u);
        // The last line ending at the attributed text's length means no character, the "…"
        // included, was left out.
        EXPECT_EQ(layout->lines().back().range.end(), label.attributedText()->length());
        EXPECT_FALSE(layout->isTruncated());
    }
}

// The row is measured (size cache, row height) apart from the drawing; both must agree on
// every text: what the drawn labels need at the width they are drawn at is what was
// measured, it fits the frames they get, and the row ends 12 below the bubble.
TEST_F(DVMessageOfTextCellTest, MeasuredHeightIsTheDrawnCellsForEveryKindOfText) {
    struct Case {
        const char* name;
        std::string content;
        bool mine;
        int64_t chatType;
    };
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::vector<Case> cases = {
        {"one short word", "OK", false, 1},
        {"faces", "[微笑][微笑] see you [大笑] tomorrow [微笑]", true, 1},
        {"emoji characters", "Great 😀👍🏽 news 🎉 for everyone 🇹🇭", false, 1},
        {"links and a phone number", "Docs at https://example.com/a/very/long/path?query=1&x=2 or call 13800138000", true, 1},
        {"a word longer than the bubble", std::string(90, 'w') + " end", false, 1},
        {"line breaks", "first\n\nthird line\n", true, 1},
        {"Chinese", "今天下午三点在会议室见面，请准时到达，带上合同和翻译好的资料，谢谢！", false, 1},
        {"English", "The interpreter will join the call in five minutes; please keep the line open.", true, 1},
        {"Thai", "สวัสดีครับ ยินดีที่ได้รู้จัก วันนี้ผมจะเป็นล่ามให้คุณตลอดการประชุม", false, 1},
        {"quoted, narrow", quotedContent("hi", "ok"), false, 1},
        {"quoted, long in a group", quotedContent(std::string(80, 'q'), "回复：好的，我们明天见 https://example.com"), false, 2},
        {"quoted Thai under a face", quotedContent("ภาษาไทย [微笑]", "[微笑] ok"), true, 2},
        {"a 64 KB word", std::string(64 * 1024, 'w'), false, 1},
        {"a 65,536-character address", "https://example.com/" + std::string(65536 - 20, 'a'), true, 1},
        {"30,000 digits", std::string(30000, '7'), false, 1},
        {"quoting a long text", quotedContent(std::string(5000, 'q'), repeat("文", 5000)), false, 2},
    };
    // The same width, 222, that the size cache is asked for below.
    const int32_t W = DVMessageOfTextCell::textMaxWidth(375);
    auto& cache = KLChatCache::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = textMessage(c.content, c.mine);
        const double row = celltest::textRowHeight(*m, c.chatType);
        auto cell = bind(m, c.chatType);
        const gfx::Rect bubble = cell->messageBackgroudView()->frame();
        // Row height and bubble agree only if the measured size matches the layout.
        EXPECT_DOUBLE_EQ(row, bubble.maxY() + 12) << "the row ends 12 below the bubble";
        std::vector<std::shared_ptr<MLEmojiLabel>> labels{cell->labelMessageContent()};
        // The quoted header label is checked only when the content has a reply piece and it is
        // shown.
        if (!cell->labelApplyMessageContent()->isHidden()) labels.push_back(cell->labelApplyMessageContent());
        for (const auto& label : labels) {
            // The text as given to the label (faces still as their tokens).
            const auto* given = std::get_if<std::string>(&label->emojiText());
            ASSERT_TRUE(given);
            const std::string text = *given;
            ASSERT_FALSE(text.empty());
            // The size cache entry for font 16 at the maximum width, for the same text the label
            // was given.
            const gfx::Size measured = cache.sizeCacheWithFontContentMaxWidth(16, text, W);
            const gfx::Rect frame = label->frame();
            // Laid out at the width it is drawn at, the label needs what was measured.
            const gfx::Size drawn = label->sizeThatFits({frame.width(), gfx::TextLayoutOptions::Unbounded});
            EXPECT_EQ(drawn.height, measured.height) << text;
            EXPECT_LE(drawn.width, frame.width()) << text;
            EXPECT_GE(frame.height(), measured.height) << text;
            // And every character of it is drawn within the frame.
            const gfx::Rect textRect = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
            const auto layout = label->layoutForDrawing(textRect);
            ASSERT_FALSE(layout->lines().empty());
            EXPECT_EQ(layout->lines().back().range.end(), label->attributedText()->length()) << text;
            EXPECT_FALSE(layout->isTruncated()) << text;
        }
    }
}

TEST_F(DVMessageOfTextCellTest, QuotedReplyNarrowIsCentredWideIsLeft) {
    // Narrow: header "“name time\nhi" and "ok" both under 50 points.
    auto narrow = bind(textMessage(quotedContent("hi", "ok"), false));
    const auto& header = *narrow->labelApplyMessageContent();
    const auto& text = *narrow->labelMessageContent();
    const auto& cache = KLChatCache::shared();
    const std::string q = header.text();
    ASSERT_FALSE(q.empty());
    // The cache is held by const reference, but the size query is not const, hence the cast. A
    // header under 50 wide means centred text.
    const bool headerNarrow = const_cast<KLChatCache&>(cache).sizeCacheWithFontContentMaxWidth(16, q, 222).width < 50;
    EXPECT_FALSE(header.isHidden());
    // The quoted header is drawn at half alpha.
    EXPECT_EQ(header.alpha(), 0.5);
    EXPECT_TRUE(header.disableThreeCommon());
    const gfx::Rect bubble = narrow->messageBackgroudView()->frame();
    // The header hangs from the bubble's top, the text stands on its bottom.
    EXPECT_EQ(header.frame().y(), 6);
    // The reply text sits 6 above the bubble's bottom, below the header.
    EXPECT_EQ(text.frame().maxY(), bubble.height() - 6);
    EXPECT_EQ(text.textAlignment(), headerNarrow ? gfx::TextAlignment::Center : gfx::TextAlignment::Left);

    auto wide = bind(textMessage(quotedContent("a much longer quoted message", "and a reply to it"), true));
    EXPECT_EQ(wide->labelApplyMessageContent()->textAlignment(), gfx::TextAlignment::Left);
    EXPECT_EQ(wide->labelMessageContent()->textAlignment(), gfx::TextAlignment::Left);
    EXPECT_EQ(wide->labelMessageContent()->origin_y, 0);
    // The label shows only the text piece; the quoted part goes to the header.
    EXPECT_EQ(wide->labelMessageContent()->text(), "and a reply to it");
    EXPECT_LE(wide->messageBackgroudView()->frame().width(), 249);
}

TEST_F(DVMessageOfTextCellTest, QuotedHeaderTapIsReported) {
    auto delegate = std::make_shared<RecordingCellDelegate>();
    auto cell = bind(textMessage(quotedContent("a much longer quoted message", "and a reply"), false));
    cell->setGestureDelegate(delegate);
    ui::drive::tap(*cell->labelApplyMessageContent());
    // advance(1) lets the tap reach the gesture delegate before its reports are read.
    advance(1);
    EXPECT_NE(std::find(delegate->reports.begin(), delegate->reports.end(), "applyTap"), delegate->reports.end());
}

TEST_F(DVMessageOfTextCellTest, LinkTaps) {
    auto cell = bind(textMessage("call 138 1234 5678", false));
    auto& app = ui::Application::shared();
    app.clearOpenedURLs();
    cell->mlEmojiLabelDidSelectLinkWithType(*cell->labelMessageContent(), "138 1234 5678", MLEmojiLinkKindPhoneNumber);
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"tel://13812345678"}));
    // An e-mail address, a mention: nothing.
    cell->mlEmojiLabelDidSelectLinkWithType(*cell->labelMessageContent(), "a@b.com", MLEmojiLinkKindEmail);
    cell->mlEmojiLabelDidSelectLinkWithType(*cell->labelMessageContent(), "@x", MLEmojiLinkKindAt);
    // The e-mail and mention selections add nothing, so the single dial is still the only opened
    // address.
    EXPECT_EQ(app.openedURLs().size(), 1u);
}

TEST_F(DVMessageOfTextCellTest, LinksTakeTheMessagesInactiveColourWhileAnAlertIsUp) {
    struct Case {
        bool mine;
        gfx::Color inactive;
    };
    // Own and received messages each have their own inactive link colour.
    for (const Case& c : {Case{true, gfx::Color::rgb(128, 233, 255)}, Case{false, gfx::Color::rgb(0, 121, 254)}}) {
        SCOPED_TRACE(c.mine ? "own" : "received");
        auto cell = bind(textMessage("see https://example.com now", c.mine));
        const auto& label = *cell->labelMessageContent();
        ASSERT_EQ(label.links().size(), 1u);
        // Where the only link starts in the attributed text; its colour is read at that offset.
        const size_t at = label.links()[0].range.location;
        auto colourOfLink = [&] { return label.attributedText()->attributesAt(at).foregroundColor; };
        EXPECT_EQ(colourOfLink(), gfx::colorWithHexString("3478F6"));
        auto alert = std::make_shared<ui::AlertView>("title", "message", "OK", std::vector<std::string>{});
        alert->show();
        // Showing the alert dims the tint, and the link colour follows it until the alert is
        // dismissed.
        EXPECT_TRUE(label.isTintDimmed());
        EXPECT_EQ(colourOfLink(), c.inactive);
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_FALSE(label.isTintDimmed());
        EXPECT_EQ(colourOfLink(), gfx::colorWithHexString("3478F6"));
    }
}

TEST_F(DVMessageOfTextCellTest, TappingAPhoneNumberInTheBubbleDialsIt) {
    auto cell = bind(textMessage("call 138 1234 5678 today", false));
    const auto& label = *cell->labelMessageContent();
    // Find a point on the link as a finger would.
    std::optional<gfx::Point> onLink;
    // Scans the label every 2 points until linkAtPoint finds the link.
    for (double y = 2; y < label.bounds().height() && !onLink; y += 2)
        for (double x = 2; x < label.bounds().width() && !onLink; x += 2)
            if (label.linkAtPoint({x, y})) onLink = gfx::Point{x, y};
    ASSERT_TRUE(onLink);
    auto& app = ui::Application::shared();
    app.clearOpenedURLs();
    // pointIn turns the label-local point into a touch at that place on screen.
    ui::drive::tap(ui::drive::pointIn(label, *onLink));
    advance(1);
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"tel://13812345678"}));
}

TEST_F(DVMessageOfTextCellTest, AWebLinkOpensTheWebPageOnTheNavigationOnScreen) {
    auto chat = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(chat);
    // The navigation is made the window's root so that it is on screen when the link is selected.
    window_->setRootViewController(nav);
    window_->layoutIfNeeded();
    auto cell = std::make_shared<DVMessageOfTextCell>();
    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(textMessage("see www.example.com", false), {}, 1, false);
    cell->mlEmojiLabelDidSelectLinkWithType(*cell->labelMessageContent(), "www.example.com", MLEmojiLinkKindURL);
    advance(1);
    // Two controllers: the chat and the pushed web page.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto web = std::dynamic_pointer_cast<KLWebViewController>(nav->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "http://www.example.com");
}

TEST_F(DVMessageOfTextCellTest, AWebLinkWithoutSchemeGetsHttp) {
    const std::pair<const char*, const char*> rows[] = {
        {"www.example.com", "http://www.example.com"},
        {"example.com/a?b=c", "http://example.com/a?b=c"},
        {"https://example.com", "https://example.com"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"ftp.example.com/x://y", "http://ftp.example.com/x://y"},
    };
    for (const auto& [link, url] : rows) EXPECT_EQ(DVMessageOfTextCell::webPageURLForLink(link), url) << link;
}

TEST_F(DVMessageOfTextCellTest, ReuseEmptiesTheTexts) {
    auto cell = bind(textMessage(quotedContent("quoted", "text"), false));
    // Reuse clears both the text and the quoted header.
    cell->prepareForReuse();
    EXPECT_EQ(cell->labelMessageContent()->text(), "");
    EXPECT_EQ(cell->labelApplyMessageContent()->text(), "");
}

TEST_F(DVMessageOfTextCellTest, ReplyLabelKeepsTheWholeSummary) {
    auto label = DVReplayMessageLabel::make();
    auto image = textMessage("", false);
    image->setMsgType(KLMessageTypeImage);
    label->setMessage(image);
    // For an image, the summary has no leading quote mark in the text.
    EXPECT_EQ(label->text(), "[图片]");
    EXPECT_EQ(label->contentS(), "[图片]");

    auto file = textMessage("", false);
    file->setMsgType(KLMessageTypeFile);
    file->setFilename("report.pdf");
    label->setMessage(file);
    // For a file, the text gets a leading “, and contentS keeps the summary without it.
    EXPECT_EQ(label->text(), "\u201C[文件]report.pdf");
    EXPECT_EQ(label->contentS(), "[文件]report.pdf");

    label->setMessage(textMessage("hello", true));
    EXPECT_EQ(label->contentS(), "hello");
    // Setting a null message empties the summary.
    label->setMessage(nullptr);
    EXPECT_EQ(label->contentS(), "");
}

}  // namespace
