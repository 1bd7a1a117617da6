// Card 6: the chain of shown rows (title, subtitle, info, reason, link-list rows, link row),
// reuse with fewer link-list rows, and taps on the link-list rows.
#include <gtest/gtest.h>

#include "TemplateCardFixture.h"
#include "ui/TouchDriver.h"

using namespace templatetest;

namespace {

// Each entry's route is "order/" plus its title, so entries differ by route as well as by shown
// title; for example "订单一" gives the route "order/订单一".
Json linkEntry(const std::string& title) {
    return Json{{"link_title", value(title)}, {"route", "order/" + title}};
}

}  // namespace

// Title only: 15 top + 23 title + 17 bottom = 55. Full chain: the first link-list row starts at
// 85, two 44-high rows follow (85 + 88 = 173), and the 48-high link row closes the card at 221.
TEST_F(TemplateCardTest, CardSixTitleOnlyIs55AndFullChainIs221) {
    // Template id "8" is shown by card 6, because the fixture's identifierFor maps "8" to card 6's
    // identifier.
    show({notice("8", Json{{"key_1", value("服务提醒")}}),
          notice("8", Json{{"key_1", value("服务提醒")}, {"key_2", value("您有两条待处理事项")}}, linkData(),
                 Json::array({linkEntry("订单一"), linkEntry("订单二")}))});
    auto only = card<KLMessageTemplate6Cell>(0);
    EXPECT_EQ(only->container()->frame().height(), 55);
    EXPECT_TRUE(only->subTitleLabel()->isHidden());
    EXPECT_TRUE(only->infoLabel()->isHidden());
    EXPECT_TRUE(only->reasonLabel()->isHidden());
    // Without link data the link row sits at the card's bottom edge with zero height.
    EXPECT_EQ(inCard(*only, *only->expendView()), (gfx::Rect{0, 55, 345, 0}));

    auto full = card<KLMessageTemplate6Cell>(1);
    EXPECT_EQ(full->container()->frame().height(), 221);
    // The row is the card plus the 12 above it left by the collapsed time pill.
    EXPECT_EQ(rowHeight(1), 12 + 221);
    // Link-list rows are tagged in order from 1, so tag 2 is the second entry's row.
    auto second = full->container()->viewWithTag(2);
    ASSERT_TRUE(second);
    // 85 = 15 + 23 title + 12 + 18 subtitle + 17: the list starts 17 below the last shown text
    // row.
    EXPECT_EQ(inCard(*full, *full->container()->viewWithTag(1)), (gfx::Rect{0, 15 + 23 + 12 + 18 + 17, 345, 44}));
    EXPECT_EQ(inCard(*full, *second), (gfx::Rect{0, 15 + 23 + 12 + 18 + 17 + 44, 345, 44}));
    // The link row hangs directly from the last link-list row, with no gap.
    EXPECT_EQ(inCard(*full, *full->expendView()).minY(), inCard(*full, *second).maxY());
    EXPECT_EQ(inCard(*full, *full->expendView()).height(), 48);
}

// Each case names the row the checked label should hang from and the gap it expects. The card
// height is then the checked row's bottom + 17, since none of these notices has a link list or
// link data.
TEST_F(TemplateCardTest, CardSixAttachesEachShownRowBelowThePreviousShownOne) {
    struct Case {
        const char* name;
        Json tpl;
        const char* below;  // which row the checked one hangs from
        double gap;
        bool checksReason;
    };
    const Case cases[] = {
        {"info without subtitle: 12 below the title", Json{{"key_1", value("t")}, {"key_3", value("说明")}}, "title", 12,
         false},
        {"info with subtitle: 7 below it", Json{{"key_1", value("t")}, {"key_2", value("s")}, {"key_3", value("说明")}},
         "subtitle", 7, false},
        {"reason without info: 17 below the subtitle",
         Json{{"key_1", value("t")}, {"key_2", value("s")}, {"key_4", value("原因")}}, "subtitle", 17, true},
        {"reason without subtitle or info: 17 below the title", Json{{"key_1", value("t")}, {"key_4", value("原因")}},
         "title", 17, true},
        {"reason after info: 17 below it",
         Json{{"key_1", value("t")}, {"key_3", value("说明")}, {"key_4", value("原因")}}, "info", 17, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show({notice("8", c.tpl)});
        auto six = card<KLMessageTemplate6Cell>(0);
        auto checked = c.checksReason ? six->reasonLabel() : six->infoLabel();
        std::string below = c.below;
        // The anchor is picked by the case's name string; any name other than "title" or
        // "subtitle" means the info label.
        auto anchor = below == "title" ? six->titleLabel() : below == "subtitle" ? six->subTitleLabel() : six->infoLabel();
        EXPECT_FALSE(checked->isHidden());
        EXPECT_EQ(inCard(*six, *checked).minY(), inCard(*six, *anchor).maxY() + c.gap);
        // Even a one-line text gets at least 17 of height.
        EXPECT_GE(checked->frame().height(), 17);
        // No link list: the link row closes the card 17 below the last shown row.
        EXPECT_EQ(six->container()->frame().height(), inCard(*six, *checked).maxY() + 17);
    }
    // The info text is drawn in the system font 14 with line spacing 8.
    auto six = card<KLMessageTemplate6Cell>(0);
    // Card 0 now holds the last case, which has info text ("说明"), so the info label carries
    // attributed text to inspect.
    const auto& info = six->infoLabel()->attributedText();
    ASSERT_TRUE(info);
    auto attrs = info->attributesAt(0);
    ASSERT_TRUE(attrs.paragraphStyle);
    EXPECT_EQ(attrs.paragraphStyle->lineSpacing, 8);
    EXPECT_EQ(attrs.font, gfx::Font::systemFont(14));
}

// A key_2 value with a colour but no "text" key still shows the subtitle. It stays 18 high, so the
// card is 15 + 23 + 12 + 18 + 17 = 85.
TEST_F(TemplateCardTest, CardSixSubtitleWithEmptyTextStaysShownAt18) {
    show({notice("8", Json{{"key_1", value("t")}, {"key_2", Json{{"color", "#333333"}}}})});
    auto six = card<KLMessageTemplate6Cell>(0);
    EXPECT_FALSE(six->subTitleLabel()->isHidden());
    EXPECT_EQ(six->subTitleLabel()->text(), "");
    EXPECT_EQ(six->container()->frame().height(), 15 + 23 + 12 + 18 + 17);
}

// The same cell first shows three link-list rows, then a notice with one untitled entry. The old
// rows must go, and taps must report the new notice's id with a zero-based index.
TEST_F(TemplateCardTest, ReusedCardSixKeepsOnlyTheNewLinkRowsAndReportsTheirIndex) {
    std::vector<std::pair<int64_t, int64_t>> taps;  // messageId, index
    // A null item is recorded as id -1, so a missing item shows up in the comparison rather than
    // crashing.
    list_->tapBlock = [&](const std::shared_ptr<KLNoticeMessageItem>& item, int64_t index) {
        taps.push_back({item ? item->messageId() : -1, index});
    };
    show({notice("8", Json{{"key_1", value("t")}}, nullptr,
                 Json::array({linkEntry("一"), linkEntry("二"), linkEntry("三")}))});
    auto first = card<KLMessageTemplate6Cell>(0);
    auto next = notice("8", Json{{"key_1", value("t")}}, nullptr, Json::array({Json{{"route", "x"}}}));
    // Id 77 marks the second notice, so a tap reporting it proves the block sees the rebound item
    // and not the first one.
    next->setMessageId(77);
    show({next});
    auto six = card<KLMessageTemplate6Cell>(0);
    // Same instance, so the row checks below exercise reuse rather than a fresh cell.
    ASSERT_EQ(six, first);

    std::vector<std::shared_ptr<ui::View>> rows;
    for (auto& v : six->container()->subviews())
        if (v->tag() >= 1) rows.push_back(v);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->tag(), 1);
    // A link entry without a title still gets its 44-high row.
    EXPECT_EQ(rows[0]->frame().height(), 44);
    // Title only (15 + 23 + 17 = 55), then one 44-high list row = 99; there is no link data, so
    // the link row adds 0.
    EXPECT_EQ(six->container()->frame().height(), 15 + 23 + 17 + 44);

    ui::drive::tap(*rows[0]);
    // The row tagged 1 reports index 0: the block gets the entry's position, not the tag.
    EXPECT_EQ(taps, (std::vector<std::pair<int64_t, int64_t>>{{77, 0}}));
    EXPECT_TRUE(list_->selected.empty());  // the row under the link is not selected

    // A tap elsewhere on the card selects the row.
    ui::drive::tap(*six->titleLabel());
    EXPECT_EQ(list_->selected.size(), 1u);
    // The title tap goes to row selection and does not call the link block again.
    EXPECT_EQ(taps.size(), 1u);
}

// list_->tapBlock is never set here, so the cell gets an empty block on dequeue. A tap on a list
// row must neither select the table row nor fail.
TEST_F(TemplateCardTest, LinkRowTapWithoutBlockDoesNothing) {
    show({notice("8", Json{{"key_1", value("t")}}, nullptr, Json::array({linkEntry("一")}))});
    auto six = card<KLMessageTemplate6Cell>(0);
    EXPECT_FALSE(six->tapLinkListViewBlock());
    auto row = six->container()->viewWithTag(1);
    ASSERT_TRUE(row);
    ui::drive::tap(*row);
    EXPECT_TRUE(list_->selected.empty());
}
