// Template cards 1 to 5 and their base in a self-sizing notice list at the 375 width: row
// and card heights, the link row, missing and malformed template data, line spacing, the
// time pill across reuse and highlight, and card 2's picture.
#include <gtest/gtest.h>

#include "TemplateCardFixture.h"
#include "UIColor+Theme.h"
#include "service/LocalService.h"
#include "graphics/TextLayout.h"
#include "ui/ImageCache.h"
#include "ui/Snapshot.h"
#include "ui/NetworkImage.h"

using namespace templatetest;

namespace {

// The pill and its gap are collapsed: the card starts 12 below the row's top.
constexpr double kCollapsedTop = 12;

// The mask's rounded path approximates its arcs, so its bounds match to a hair.
void expectNearRect(const gfx::Rect& a, const gfx::Rect& b) {
    // Each edge may differ by up to 0.01.
    EXPECT_NEAR(a.x(), b.x(), 0.01);
    EXPECT_NEAR(a.y(), b.y(), 0.01);
    EXPECT_NEAR(a.width(), b.width(), 0.01);
    EXPECT_NEAR(a.height(), b.height(), 0.01);
}

}  // namespace

// Link data adds the 48-high link row: 145 + 48 = 193.
TEST_F(TemplateCardTest, CardOneIs145HighWithoutLinkDataAnd193WithIt) {
    show({notice("1", card1Data()), notice("1", card1Data(), linkData())});
    auto plain = card(0), linked = card(1);
    EXPECT_EQ(plain->container()->frame().height(), 145);
    EXPECT_EQ(rowHeight(0), kCollapsedTop + 145);
    EXPECT_EQ(linked->container()->frame().height(), 193);
    EXPECT_EQ(rowHeight(1), kCollapsedTop + 193);
    // The card is inset 15 on each side of the 375 width (345 wide) and starts 12 below the row
    // top.
    EXPECT_EQ(plain->container()->frame(), (gfx::Rect{15, 12, 345, 145}));

    auto one = card<KLMessageTemplate1Cell>(1);
    // Only the width is left to the label; x 14, y 55 and height 21 are fixed.
    EXPECT_EQ(inCard(*one, *one->orderAmountLabel()), (gfx::Rect{14, 55, one->orderAmountLabel()->frame().width(), 21}));
    EXPECT_EQ(inCard(*one, *one->subTitleLabel()), (gfx::Rect{14, 112, 317, 18}));
    // The right-hand amounts sit on the rows of the left-hand ones, 14 from the card's edge.
    EXPECT_EQ(inCard(*one, *one->offAmountLabel()).midY(), inCard(*one, *one->orderAmountLabel()).midY());
    // The right-hand tip ends at 331, that is 345 - 14.
    EXPECT_EQ(inCard(*one, *one->tipLabel2()).maxX(), 345 - 14);
    EXPECT_EQ(inCard(*one, *one->expendView()), (gfx::Rect{0, 145, 345, 48}));
    EXPECT_EQ(one->expendLabel()->text(), "查看详情");
    // The short amount text fits on one line.
    EXPECT_EQ(one->orderAmountLabel()->layoutInBounds().lines().size(), 1u);
}

TEST_F(TemplateCardTest, LinkRowFollowsTheLinkData) {
    struct Case {
        const char* name;
        Json link;
        double rowHeight;
        std::string title;
    };
    // Only dictionary link data with at least one key opens the 48-high row. Without a
    // "link_title" the label is empty.
    const Case cases[] = {
        {"no link data", nullptr, 0, ""},
        {"empty link data", Json::object(), 0, ""},
        {"link data that is not a dictionary", Json::array({1, 2}), 0, ""},
        {"link data without a title", Json{{"route", "wallet"}}, 48, ""},
        {"link data with a title", linkData("去看看"), 48, "去看看"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reused over a linked notice, so nothing of the previous title may survive.
        show({notice("4", Json{{"key_1", value("标题")}, {"key_2", value("说明")}}, linkData("旧的"))});
        show({notice("4", Json{{"key_1", value("标题")}, {"key_2", value("说明")}}, c.link)});
        auto four = card<KLMessageTemplate4Cell>(0);
        gfx::Rect row = inCard(*four, *four->expendView());
        EXPECT_EQ(row.height(), c.rowHeight);
        // Even at zero height the link row is pinned to the card's bottom, 15 below the subtitle.
        EXPECT_EQ(row.maxY(), four->container()->bounds().height());
        EXPECT_EQ(row.minY(), inCard(*four, *four->subTitleLabel()).maxY() + 15);
        EXPECT_EQ(four->expendLabel()->text(), c.title);
        // Clipping keeps the label of a zero-high link row from showing.
        EXPECT_TRUE(four->expendView()->clipsToBounds());
    }
}

TEST_F(TemplateCardTest, MissingKeysLeaveEmptyLabelsFixedHeightsStayOthersCollapse) {
    Json card1 = card1Data();
    // With the title and the last row's key removed, those labels show empty text but keep their
    // fixed 22 and 18 heights, so card 1 stays 145.
    card1.erase("key_1");
    card1.erase("key_6");
    Json card3 = Json{{"key_1", value("提现成功")}, {"key_2", value("您的提现已到账")}};
    Json card4 = Json{{"key_1", value("审核通过")}};
    show({notice("1", card1), notice("3", card3), notice("4", card4)});

    auto one = card<KLMessageTemplate1Cell>(0);
    EXPECT_EQ(one->titleLabel()->text(), "");
    EXPECT_EQ(one->titleLabel()->frame().height(), 22);
    EXPECT_EQ(one->subTitleLabel()->frame().height(), 18);
    EXPECT_EQ(one->container()->frame().height(), 145);

    auto three = card<KLMessageTemplate3Cell>(1);
    // Card 3 has no key_3, so the tip collapses to 0 while both 15 gaps remain.
    EXPECT_EQ(three->tipLabel()->frame().height(), 0);
    double subtitleBottom = inCard(*three, *three->subTitleLabel()).maxY();
    EXPECT_EQ(inCard(*three, *three->tipLabel()).minY(), subtitleBottom + 15);
    EXPECT_EQ(three->container()->frame().height(), subtitleBottom + 15 + 0 + 15);

    auto four = card<KLMessageTemplate4Cell>(2);
    EXPECT_EQ(four->subTitleLabel()->frame().height(), 0);
    // Card 4 without key_2: 15 + 23 + 12 + 0 + 15 = 65.
    EXPECT_EQ(four->container()->frame().height(), 15 + 23 + 12 + 0 + 15);
}

TEST_F(TemplateCardTest, BadTemplateValuesShowEmptyLabelsInTheCreationColour) {
    struct Case {
        const char* name;
        Json value;
        std::string text;
        bool dataColour;
    };
    // dataColour false means the label shows textBlackColor, its colour at creation. A numeric
    // text still takes the red, while a bad or missing colour keeps a valid text but not the
    // colour.
    const Case cases[] = {
        {"good value", value("订单结算通知", "#ff0000"), "订单结算通知", true},
        {"colour without #", value("订单结算通知", "ff0000"), "订单结算通知", true},
        {"value is text", "订单结算通知", "", false},
        {"value is an array", Json::array({"a"}), "", false},
        {"value is null", nullptr, "", false},
        {"text is a number", Json{{"text", 12}, {"color", "#ff0000"}}, "", true},
        {"colour is a number", Json{{"text", "abc"}, {"color", 0xff0000}}, "abc", false},
        {"colour is malformed", value("abc", "#ff00"), "abc", false},
        {"colour is missing", Json{{"text", "abc"}}, "abc", false},
    };
    // The "colour without #" case expects the same red, so the hex string is read with or without
    // "#".
    const gfx::Color red = UIColor::colorWithHexString("ff0000");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json data = card1Data();
        data["key_1"] = c.value;
        // Reused after a notice in another colour: bad data must not keep that one either.
        show({notice("1", Json{{"key_1", value("x", "#00ff00")}})});
        show({notice("1", data)});
        auto one = card<KLMessageTemplate1Cell>(0);
        EXPECT_EQ(one->titleLabel()->text(), c.text);
        EXPECT_EQ(one->titleLabel()->textColor(), c.dataColour ? red : UIColor::textBlackColor());
        EXPECT_EQ(one->container()->frame().height(), 145);
    }
    // Template data that is not a dictionary at all.
    show({notice("5", Json::array({1, 2, 3}))});
    auto five = card<KLMessageTemplate5Cell>(0);
    EXPECT_EQ(five->titleLabel()->text(), "");
    EXPECT_EQ(five->typeLabel()->textColor(), UIColor::textDarkGrayColor());
    EXPECT_EQ(five->container()->frame().height(), 15 + 23 + 14 + 29 + 2 + 17 + 21 + 17 + 15);
}

TEST_F(TemplateCardTest, LineSpacingOnlyForNonEmptyTextAboveZero) {
    show({notice("3", Json{{"key_1", value("标题", "#121813")}, {"key_2", value("", "#ff0000")}, {"key_3", value("提示")}}),
          notice("2", Json{{"key_2", value("标题")}, {"key_3", value("第一行说明\n第二行说明", "#ff0000")}})});
    auto three = card<KLMessageTemplate3Cell>(0);
    // Empty text gets no attributed string, but the data colour is still applied to the label.
    EXPECT_FALSE(three->subTitleLabel()->attributedText());
    EXPECT_EQ(three->subTitleLabel()->text(), "");
    EXPECT_EQ(three->subTitleLabel()->textColor(), UIColor::colorWithHexString("ff0000"));
    // Card 3's title uses a line spacing of 0, so it stays plain text.
    EXPECT_FALSE(three->titleLabel()->attributedText());  // spacing 0
    EXPECT_FALSE(three->tipLabel()->attributedText());

    auto two = card<KLMessageTemplate2Cell>(1);
    const auto& attributed = two->subTitleLabel()->attributedText();
    ASSERT_TRUE(attributed);
    EXPECT_EQ(attributed->string(), "第一行说明\n第二行说明");
    const auto& attrs = attributed->attributesAt(0);
    ASSERT_TRUE(attrs.paragraphStyle);
    // Card 2's subtitle uses a line spacing of 3 and sets no font, so the label's own font and
    // colour apply.
    EXPECT_EQ(attrs.paragraphStyle->lineSpacing, 3);
    EXPECT_FALSE(attrs.font);  // the label's own font and colour show
    EXPECT_EQ(two->subTitleLabel()->textColor(), UIColor::colorWithHexString("ff0000"));
    // Two lines with the spacing between them, and the rows below follow.
    double subtitleHeight = two->subTitleLabel()->frame().height();
    // More than 30 means the two lines plus their spacing are both measured.
    EXPECT_GT(subtitleHeight, 2 * 15);
    // A tolerance is used because the multi-line height may be fractional.
    EXPECT_NEAR(inCard(*two, *two->expendView()).minY(), inCard(*two, *two->subTitleLabel()).maxY() + 15, 1e-9);
}

TEST_F(TemplateCardTest, TimePillCollapsesAndComesBackOnReuseAndKeepsItsColour) {
    show({notice("4", Json{{"key_1", value("标题")}}, nullptr, nullptr, false)});
    auto cell = card(0);
    // The collapsed row height is kept so the shown pill can be measured against it.
    double collapsed = rowHeight(0);
    EXPECT_EQ(cell->timeContainer()->frame().height(), 0);
    EXPECT_EQ(cell->container()->frame().minY(), 12);
    EXPECT_FALSE(cell->timeLabel()->text().empty());  // set whether shown or not

    // The constraint count is kept to prove that showing the pill on reuse adds no constraints.
    size_t constraintCount = cell->timeContainer()->constraints().size();
    show({notice("4", Json{{"key_1", value("标题")}}, nullptr, nullptr, true)});
    auto again = card(0);
    ASSERT_EQ(again, cell);
    // The pill adds 40: 16 above it plus its height of 24. The card then starts at 16 + 24 + 12 =
    // 52.
    EXPECT_EQ(rowHeight(0), collapsed + 40);
    EXPECT_EQ(again->timeContainer()->frame().minY(), 16);
    EXPECT_EQ(again->timeContainer()->frame().height(), 24);
    EXPECT_EQ(again->container()->frame().minY(), 16 + 24 + 12);
    EXPECT_EQ(again->timeContainer()->constraints().size(), constraintCount);
    EXPECT_EQ(again->timeHeightContraint()->priority(), ui::LayoutPriority::High);
    // As wide as the text plus 20, centred in the row.
    gfx::Rect pill = again->timeContainer()->frame();
    EXPECT_EQ(pill.width(), again->timeLabel()->frame().width() + 20);
    // 187.5, the middle of the 375-wide row.
    EXPECT_DOUBLE_EQ(pill.midX(), 375.0 / 2);

    const gfx::Color pillColour = UIColor::colorWithHexString("#f1f2f7");
    // Highlighting and selecting in any order must leave the pill colour unchanged. Only the
    // background image follows the pressed state.
    again->setHighlighted(true, false);
    EXPECT_EQ(again->timeContainer()->backgroundColor(), pillColour);
    EXPECT_TRUE(again->backgroundImageView()->isHighlighted());  // the pressed card
    again->setSelected(true, false);
    again->setHighlighted(false, false);
    EXPECT_EQ(again->timeContainer()->backgroundColor(), pillColour);
    again->setSelected(false, false);
    EXPECT_EQ(again->timeContainer()->backgroundColor(), pillColour);
    EXPECT_FALSE(again->backgroundImageView()->isHighlighted());
    // Selection draws no grey row.
    EXPECT_FALSE(again->selectedBackgroundView()->backgroundColor().has_value());
}

// The picture is inset 2 on each side and keeps a 335:145 ratio. At 345 it is 341 wide and about
// 147.6 high; the mask must follow it.
TEST_F(TemplateCardTest, CardTwoPictureKeepsItsAspectAndMaskAcrossWidths) {
    show({notice("2", Json{{"key_1", value("https://img.example.com/banner.png")}, {"key_2", value("标题")}})});
    auto two = card<KLMessageTemplate2Cell>(0);
    gfx::Rect pic = inCard(*two, *two->picView());
    EXPECT_EQ(pic.x(), 2);
    EXPECT_EQ(pic.y(), 2);
    EXPECT_EQ(pic.width(), 345 - 4);
    EXPECT_DOUBLE_EQ(pic.height(), pic.width() * 145 / 335);
    expectNearRect(two->picMask()->path().bounds(), two->picView()->bounds());
    EXPECT_EQ(inCard(*two, *two->titleLabel()).minY(), pic.maxY() + 15);
    EXPECT_EQ(ui::imageURL(*two->picView()), "https://img.example.com/banner.png");

    // Narrowing the table and reloading makes the card rebuild the picture and its mask at a new
    // width.
    table_->setFrame({0, 0, 320, table_->frame().height()});
    table_->reloadData();
    window_->layoutIfNeeded();
    layoutCells();
    two = card<KLMessageTemplate2Cell>(0);
    gfx::Rect narrow = inCard(*two, *two->picView());
    // 320 - 30 margin - 4 inset = 286, so the height is about 123.8.
    EXPECT_EQ(narrow.width(), 320 - 30 - 4);
    EXPECT_DOUBLE_EQ(narrow.height(), narrow.width() * 145 / 335);
    expectNearRect(two->picMask()->path().bounds(), two->picView()->bounds());
    // The row height is rounded up because the picture gives the card a fractional height.
    EXPECT_EQ(rowHeight(0), std::ceil(12 + two->container()->frame().height()));
}

TEST_F(TemplateCardTest, CardTwoLoadsPicturesOnlyFromHttpAndHttps) {
    struct Case {
        const char* address;
        bool loads;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/a.png", true}, {"HTTPS://img.example.com/a.png", true},
        {"file:///etc/passwd", false},      {"FILE:/tmp/a.png", false},
        {"/tmp/a.png", false},              {"ftp://host/a.png", false},
        {"javascript:alert(1)", false},     {"http://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(KLMessageTemplate2Cell::isLoadablePictureAddress(c.address), c.loads);
    }
    show({notice("2", Json{{"key_1", value("https://img.example.com/a.png")}})});
    // Shown after a loadable address, the file address must clear the old URL and image on the
    // reused card. The height still follows the width.
    show({notice("2", Json{{"key_1", value("file:///etc/hosts")}})});
    auto two = card<KLMessageTemplate2Cell>(0);
    EXPECT_EQ(ui::imageURL(*two->picView()), "");
    EXPECT_FALSE(two->picView()->image());
    EXPECT_DOUBLE_EQ(two->picView()->frame().height(), (345 - 4) * 145.0 / 335);
}

TEST_F(TemplateCardTest, CardFiveCentresItsAmountAndType) {
    show({notice("5", Json{{"key_1", value("提现到账")}, {"key_2", value("¥2,000.00")}, {"key_3", value("提现至银行卡")},
                           {"key_4", value("到账时间")}})});
    auto five = card<KLMessageTemplate5Cell>(0);
    gfx::Rect amount = inCard(*five, *five->amountLabel()), type = inCard(*five, *five->typeLabel());
    EXPECT_GT(amount.width(), 0);
    EXPECT_DOUBLE_EQ(amount.midX(), 345.0 / 2);
    // The amount starts 52 below the card top (15 + 23 + 14) in a fixed 29-high row.
    EXPECT_EQ(amount.minY(), 15 + 23 + 14);
    EXPECT_EQ(amount.height(), 29);
    EXPECT_DOUBLE_EQ(type.midX(), 345.0 / 2);
    EXPECT_EQ(type.minY(), amount.maxY() + 2);
    // The fixed row is shorter than a line of the stand-in face: the amount still shows.
    EXPECT_EQ(five->amountLabel()->layoutInBounds().lines().size(), 1u);
}

TEST_F(TemplateCardTest, CardTwoShowsThePictureFromTheFileHostButNeverALocalFile) {
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    // An 8 by 4 red PNG, served over http and also written as a local file, so the scheme is the
    // only difference between the two cards.
    auto bytes = gfx::Image::solidColor(gfx::Color::rgb(255, 0, 0), {8, 4})->pngData();
    std::string url = service.putFile("banner.png", std::string(bytes.begin(), bytes.end()));
    std::string localFile = home() + "/banner.png";
    ASSERT_TRUE(vs::writeFile(localFile, std::string(bytes.begin(), bytes.end())));

    show({notice("2", Json{{"key_1", value(url)}, {"key_2", value("标题")}}),
          notice("2", Json{{"key_1", value("file://" + localFile)}, {"key_2", value("标题")}})});
    auto remote = card<KLMessageTemplate2Cell>(0), local = card<KLMessageTemplate2Cell>(1);
    // Nothing is shown until the download lands.
    EXPECT_FALSE(remote->picView()->image());  // no placeholder while it loads
    // Polls until the picture arrives, or fails the test.
    ASSERT_TRUE(waitFor([&] { return remote->picView()->image() != nullptr; }));
    EXPECT_EQ(remote->picView()->image()->pixelAt(0, 0), gfx::Color::rgb(255, 0, 0));
    EXPECT_FALSE(local->picView()->image());
    // The unloaded local card keeps the same aspect height as the loaded one.
    EXPECT_DOUBLE_EQ(local->picView()->frame().height(), remote->picView()->frame().height());
    // Lets the image cache's disk writes finish before the service is stopped.
    ui::ImageCache::shared().waitForDiskQueue();
    service.stop();
}

// A notice whose one-line texts are each a word of 50,000 letters: sizing, laying out and
// drawing the card hands the text engine only a bounded prefix of each.
TEST_F(TemplateCardTest, ALongWordInACardLaysOutOnlyABoundedPrefix) {
    const std::string word(50000, 'w');
    Json data = card1Data();
    // Every key of card 1 gets the 50,000-letter word.
    for (auto& [key, v] : data.items()) v = value(word);
    // A counter reference, read before and after, so only this card's work is counted.
    uint64_t& units = gfx::TextLayout::unitsLaidOut();
    const uint64_t before = units;
    show({notice("1", data)});
    auto one = card<KLMessageTemplate1Cell>(0);
    ASSERT_NE(one, nullptr);
    // Snapshotting the table adds the drawing cost to the measuring and layout.
    ASSERT_NE(gfx::snapshotImage(*table_), nullptr);
    // Six labels, each measured and drawn a few times: far below one full layout of the word.
    EXPECT_LE(units - before, 40000u) << "units handed to the text engine";
    // The fixed one-line rows keep card 1 at 145, long word or not.
    EXPECT_EQ(rowHeight(0), kCollapsedTop + 145);
    // The title shows as cut off, not wrapped.
    EXPECT_TRUE(one->titleLabel()->layoutInBounds().isTruncated());
}
