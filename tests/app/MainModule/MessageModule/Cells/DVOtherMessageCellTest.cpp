/*
 * Checks the two system-row cells: the time row's text against a virtual clock with a fixed zone
 * offset, its text and pill colours with and without a chat skin, and its centred pill; then the
 * recall and notice cell's text, colour, font, wrapping and centring. SetUp pins the clock before
 * every test, so each date text is fixed whatever the machine's time or zone. Each cell is
 * configured before it is hosted, and frames are read only after layout has run.
 */
#include <gtest/gtest.h>

#include "CellTestSupport.h"
#include "DVOtherMessageOfRedPacketCell.h"
#include "DVOtherMessageOfTimeCell.h"
#include "UIColor+Theme.h"
#include "graphics/Font.h"
#include "ui/Screen.h"

namespace {

using celltest::CellTest;

// 2026-06-15 14:00 in a +08:00 zone.
constexpr double kNow = 1781503200;
// Eight hours in seconds. With kNow at 14:00 local time, local midnight is kNow minus 14 hours.
constexpr int32_t kOffset = 8 * 3600;
// Local midnight of that day.
constexpr double kMidnight = kNow - 14 * 3600;

class DVOtherMessageCellTest : public CellTest {
protected:
    // The virtual clock and offset are set after the base SetUp, so they replace anything it set,
    // and every test here reads the same "now".
    void SetUp() override {
        CellTest::SetUp();
        fnd::Clock::useVirtual(kNow);
        fnd::Clock::setFixedUtcOffset(kOffset);
    }
    // A date row carries only its category and timestamp, with no type, sender or text.
    static std::shared_ptr<KLMessageItem> dateRow(double date) {
        auto m = std::make_shared<KLMessageItem>();
        m->setCategoryType(KLMessageCategoryDate);
        m->setDate(date);
        return m;
    }
};

TEST_F(DVOtherMessageCellTest, TimeTextsAgainstAFixedNow) {
    // A time on the current local day gets the "今天" prefix and hours:minutes; any earlier day gets
    // month-day instead. The last row, 200 days back plus 08:07, falls in an earlier year and
    // still shows no year.
    const std::pair<double, const char*> rows[] = {
        {kMidnight + 9 * 3600 + 5 * 60, "今天 09:05"},
        {kMidnight + 60, "今天 00:01"},
        {kMidnight + 14 * 3600 + 30 * 60, "今天 14:30"},
        {kMidnight - 60, "06-14 23:59"},
        {kMidnight - 200 * 86400 + 8 * 3600 + 7 * 60, "11-27 08:07"},  // last year: no year
    };
    // One cell is reconfigured for every row, so each configuration has to replace the previous
    // text.
    auto cell = std::make_shared<DVOtherMessageOfTimeCell>();
    host(cell, 48);
    for (const auto& [date, text] : rows) {
        cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(dateRow(date), 1, false, false);
        EXPECT_EQ(cell->timeLabel()->text(), text);
    }
    EXPECT_EQ(cell->reuseIdentifier(), "DVOtherMessageOfTimeCell");
}

TEST_F(DVOtherMessageCellTest, TimePillColoursBySkinAndSitsCentred) {
    auto cell = std::make_shared<DVOtherMessageOfTimeCell>();
    // The last argument enables the chat skin. With it the text is black and the pill image is
    // half transparent; without it the text is dark grey and the pill image is fully clear.
    cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(dateRow(kNow), 1, false, true);
    host(cell, 48);
    EXPECT_EQ(cell->timeLabel()->textColor(), gfx::Color::black());
    EXPECT_NEAR(cell->timeBackgroundView()->image()->pixelAt(0, 0).a, 0.5, 0.01);
    cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(dateRow(kNow), 1, false, false);
    EXPECT_EQ(cell->timeLabel()->textColor(), UIColor::textDarkGrayColor()) << "readable on the chat's grey";
    EXPECT_EQ(cell->timeBackgroundView()->image()->pixelAt(0, 0).a, 0);
    window_->layoutIfNeeded();
    const gfx::Rect pill = cell->timeBackgroundView()->frame();
    // The pill is 20 high, centred across the 375-wide row, with its centre at y 29, which is 5
    // points below the middle of the 48-high row.
    EXPECT_EQ(pill.height(), 20);
    EXPECT_EQ(pill.midX(), 187.5);
    EXPECT_EQ(pill.midY(), 24 + 5);
    EXPECT_LE(pill.width(), 150);
}

TEST_F(DVOtherMessageCellTest, RecallTextsByWhoRecalled) {
    struct Row {
        const char* name;
        int64_t fromId;
        bool signedIn;
        const char* text;
    };
    const Row rows[] = {
        {"own", kUid, true, "你撤回了一条消息"},
        {"peer", 9, true, "对方撤回了一条消息"},
        {"no account", kUid, false, "对方撤回了一条消息"},  // compared with 0
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // signOut is not undone within the loop, so the signed-out row has to stay last.
        if (!r.signedIn) signOut();
        auto m = std::make_shared<KLMessageItem>();
        m->setMsgType(KLMessageTypeRecalled);
        m->setFromId(r.fromId);
        auto cell = std::make_shared<DVOtherMessageOfRedPacketCell>();
        cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(m, 1, false, true);
        host(cell, 48);
        ASSERT_TRUE(cell->titleLabel()->attributedText());
        const auto& text = *cell->titleLabel()->attributedText();
        EXPECT_EQ(text.string(), r.text);
        ASSERT_FALSE(text.runs().empty());
        EXPECT_EQ(text.runs().front().attributes.foregroundColor, UIColor::textDarkGrayColor());
        EXPECT_EQ(text.runs().front().attributes.font->size(), 12);
        EXPECT_TRUE(cell->redPacketIconView()->isHidden());
        const gfx::Rect pill = cell->messageContentView()->frame();
        EXPECT_EQ(pill.midX(), 187.5);
        EXPECT_LE(pill.width(), 375 - 30);
        // The words sit in the middle of the pill, so in the middle of the row.
        const gfx::Rect words = cell->titleLabel()->convertRectTo(cell->titleLabel()->bounds(), cell.get());
        EXPECT_NEAR(words.midX(), 187.5, 0.5);
        // Each cell leaves the window before the next one is hosted.
        cell->removeFromSuperview();
    }
}

TEST_F(DVOtherMessageCellTest, ALongNoticeWrapsInsideThePill) {
    auto cell = std::make_shared<DVOtherMessageOfRedPacketCell>();
    // The configuration is given no message, with editing true. The title is then set directly:
    // three 30-letter words, too long for one line, so the pill widens past 250, stays within 375
    // − 30 and wraps to more than 30 high.
    cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(nullptr, 1, true, false);
    cell->titleLabel()->setText(std::string(30, 'n') + " " + std::string(30, 'n') + " " + std::string(30, 'n'));
    host(cell, 100);
    const gfx::Rect pill = cell->messageContentView()->frame();
    EXPECT_LE(pill.width(), 375 - 30);
    EXPECT_GT(pill.width(), 250);
    EXPECT_GT(pill.height(), 30);  // wrapped
    EXPECT_FALSE(cell->contentView()->isUserInteractionEnabled());
    EXPECT_EQ(cell->titleLabel()->textColor(), gfx::Color::white());
}

}  // namespace
