/*
 * Checks the chat bubble label that turns face tokens into picture placeholders and finds web,
 * e-mail, phone, mention and topic links. It covers the fitting sizes the chat cache reports,
 * which links setText finds for each kind and how touching ones are dropped, and that the one-pass
 * phone and e-mail scanners and the web address pre-check agree with the compiled link patterns on
 * fixed and random texts. It then checks how faces are sized, drawn as image views, kept off the
 * truncation token and set on the baseline. Touches are driven to see when a link is reported, and
 * copy and the pattern manager's compiling and table loading are checked last.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Regex.h"
#include "graphics/AttributedString.h"
#include "ui/Pasteboard.h"
#include "ui/TouchDriver.h"
#include "KLChatCache.h"
#include "RichTextTestSupport.h"

namespace {

using richtext::chatLabel;
using richtext::linksOf;
using Links = std::vector<std::pair<int, std::string>>;

class MLEmojiLabelTest : public uitest::UiTest {};

// The line height of the 16-point system font, from which every face size in these tests is
// derived.
const double kL16 = gfx::Font::systemFont(16).lineHeight();

TEST_F(MLEmojiLabelTest, FittingSizesAtSixteenPoints) {
    auto& cache = KLChatCache::shared();
    // An empty text measures zero in both directions, without the extra point a non-empty label
    // gets.
    EXPECT_EQ(cache.sizeCacheWithFontContentMaxWidth(16, "", 250), gfx::Size(0, 0));
    // One line: the line height rounded up, plus the label's one point.
    EXPECT_EQ(cache.sizeCacheWithFontContentMaxWidth(16, "OK", 250).height, 21);
    // Two lines: two line heights and the 4-point spacing, rounded up, plus one.
    EXPECT_EQ(cache.sizeCacheWithFontContentMaxWidth(16, "first\nsecond", 250).height, 44);
    // A face is 1.15 line heights wide and keeps the line one line high.
    EXPECT_EQ(cache.sizeCacheWithFontContentMaxWidth(16, "[微笑]", 250), gfx::Size(std::ceil(1.15 * kL16), 21));
    // A link is measured as its text.
    const gfx::Size plain = cache.sizeCacheWithFontContentMaxWidth(16, "see www.example.com", 250);
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(16);
    // The expected width is the raw layout width of the same string in the same font, rounded up,
    // so link styling must add no width.
    EXPECT_EQ(plain.width, std::ceil(gfx::TextLayout::measure(gfx::AttributedString("see www.example.com", a)).width));
    EXPECT_EQ(plain.height, 21);
    // A long text wraps inside the width.
    const gfx::Size wrapped = cache.sizeCacheWithFontContentMaxWidth(16, std::string(60, 'x') + " [微笑] www.a.com", 120);
    EXPECT_LE(wrapped.width, 120);
    EXPECT_GT(wrapped.height, 44);
}

TEST_F(MLEmojiLabelTest, LinkKindsAndCollisions) {
    struct Case {
        const char* name;
        std::string text;
        Links links;
        bool disableThreeCommon = false;
        bool atAndPound = false;
    };
    // Link kinds by number: 0 web address, 1 e-mail, 2 phone, 3 mention, 4 topic. A link touching
    // or overlapping an earlier one is dropped, so the glued phone and the www inside the e-mail
    // give one link each. A mobile or dashed number inside a longer digit run gives no link.
    const std::vector<Case> cases = {
        {"www inside an e-mail is a web link only", "mail bob@www.example.com please", {{0, "www.example.com"}}},
        {"plain e-mail", "mail x.y@host.org", {{1, "x.y@host.org"}}},
        {"scheme URL with path", "go https://a.example.com/p?q=1 now", {{0, "https://a.example.com/p?q=1"}}},
        {"phone right after a URL touches it", "www.abc.com13812345678", {{0, "www.abc.com"}}},
        {"11-digit mobile", "call 13812345678 now", {{2, "13812345678"}}},
        {"mobile after 15", "15912345678", {{2, "15912345678"}}},
        {"second digit not 3/4/5/7/8", "12812345678", {}},
        {"dashed 3-8", "tel 010-12345678", {{2, "010-12345678"}}},
        {"dashed 4-7", "tel 0755-1234567", {{2, "0755-1234567"}}},
        {"dashed 3-4-4", "138-1234-5678", {{2, "138-1234-5678"}}},
        {"spaced 3 4 4", "138 1234 5678", {{2, "138 1234 5678"}}},
        {"8 digits", "12345678", {}},
        {"mobile inside an order number", "order 2023138123456789 shipped", {}},
        {"13 digits starting like a mobile", "1381234567890", {}},
        {"dashed inside a longer run", "12345-12345678", {}},
        {"two phones apart", "13812345678 and 13912345678", {{2, "13812345678"}, {2, "13912345678"}}},
        {"common kinds off", "www.a.com 13812345678 a@b.com", {}, true},
        // The quick look for what each kind needs must not miss these.
        {"www in capitals", "see WWW.Example.COM", {{0, "WWW.Example.COM"}}},
        {"www, any character, then a dot", "wwwxa.cn", {{0, "wwwxa.cn"}}},
        {"full-width digits", "tel １３８-１２３４-５６７８", {{2, "１３８-１２３４-５６７８"}}},
        {"digits outside the basic plane", "tel 𝟏𝟑𝟖-𝟏𝟐𝟑𝟒-𝟓𝟔𝟕𝟖", {{2, "𝟏𝟑𝟖-𝟏𝟐𝟑𝟒-𝟓𝟔𝟕𝟖"}}},
        {"a long word", std::string(1000, 'w'), {}},
        {"a long word before a dot and a digit", std::string(998, 'w') + ".1", {}},
        {"the same before an address", std::string(900, 'w') + ".1 www.abc.com", {{0, "www.abc.com"}}},
        {"www repeated", [] {
             std::string s;
             for (int i = 0; i < 249; ++i) s += "www.";
             return s + "com";
         }(), {{0, [] {
             std::string s;
             for (int i = 0; i < 249; ++i) s += "www.";
             return s + "com";
         }()}}},
        {"a scheme in capitals", "see HTTPS://EXAMPLE.COM/A", {{0, "HTTPS://EXAMPLE.COM/A"}}},
        {"ftp", "ftp://files.example.org/x", {{0, "ftp://files.example.org/x"}}},
        {"www, a host of letters with a dot between, and more", "wwwa-b.x.de/p", {{0, "wwwa-b.x.de/p"}}},
        {"mentions and topics are text by default", "hi @小明 #话题#", {}},
        {"mentions and topics on request; the mention in an e-mail stays e-mail",
         "hi @小明 #话题# a@b.com",
         {{1, "a@b.com"}, {3, "@小明"}, {4, "#话题#"}},
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = MLEmojiLabel::make();
        // disableThreeCommon turns off web, phone and e-mail links together; mentions and topics
        // appear only with IsNeedAtAndPoundSign set.
        label->setDisableThreeCommon(c.disableThreeCommon);
        label->setIsNeedAtAndPoundSign(c.atAndPound);
        label->setText(c.text);
        EXPECT_EQ(linksOf(*label), c.links);
        // Whatever its kind, every link result carries the same result type.
        for (const auto& r : label->links()) EXPECT_EQ(r.resultType, DVTextCheckingTypeCorrection);
    }
}

// The phone numbers are found in one pass, not by the pattern engine, which searches a long
// run of ones again from each of them: both must find the same matches on every text. A
// table of the pattern's corners, hostile runs within a bubble's thousand characters, and
// random texts over digits of three planes, separators and letters.
TEST_F(MLEmojiLabelTest, PhoneNumbersAreFoundAsThePatternFindsThem) {
    // The phone pattern is compiled and run over each text to give the reference matches as start
    // and length.
    const auto pattern = fnd::Regex::compile(MLEmojiLabel::linkPattern(MLEmojiLinkKindPhoneNumber), true);
    ASSERT_TRUE(pattern);
    auto byPattern = [&](const std::u16string& text) {
        std::vector<gfx::TextRange> out;
        for (const auto& m : pattern->findAll(text)) out.push_back({m.start, m.length});
        return out;
    };
    std::vector<std::string> texts = {
        "", "1", "13812345678", "113812345678", "1113333333333", "13333333333333", "1383",
        "0755-1234567", "0755-12345678", "010-1234-5678", "010 1234 5678", "010-1234 5678", "138-1234-567",
        "13812345678138123456781", "1111111113", "a1b13812345678c", "１３８１２３４５６７８", "𝟏𝟑𝟖𝟏𝟐𝟑𝟒𝟓𝟔𝟕𝟖",
        "1𝟑𝟖𝟏𝟐𝟑𝟒𝟓𝟔𝟕𝟖𝟗", "138 1234 56789", "0123-45678901", "13" + std::string(9, '1') + "1113123456789",
        std::string(1000, '1'), std::string(990, '1') + "3123456789", std::string(500, '1') + std::string(500, '3'),
        std::string(989, '1') + " 13812345678", std::string(1000, '3'),
    };
    // The ones appear three times so that long runs of them, the slow case for the pattern, come
    // up often; digits of other scripts and planes, separators and a letter fill the rest.
    const char* alphabet[] = {"1", "1", "1", "3", "4", "5", "7", "8", "0", "9", "-", " ", "a", "١", "𝟏", "３"};
    uint32_t seed = 7;
    // A linear congruential generator with a fixed seed makes the same 3000 texts on every run.
    for (int t = 0; t < 3000; ++t) {
        std::string text;
        // The top five bits of the state give a length from 1 to 32; bits 16 to 19 below pick each
        // of the 16 entries.
        const int length = 1 + static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 27);
        for (int i = 0; i < length; ++i) text += alphabet[((seed = seed * 1664525u + 1013904223u) >> 16) % 16];
        texts.push_back(text);
    }
    for (const auto& text : texts) {
        const std::u16string u = gfx::utf8ToUtf16(text);
        // The scanner's matches must equal the pattern's exactly and in order; a failure prints
        // the first 60 bytes of the text.
        ASSERT_EQ(MLEmojiLabel::phoneNumberMatches(u), byPattern(u)) << text.substr(0, 60);
    }
    // In a bubble the found number makes a link (a whole digit run, the ones before it apart).
    auto label = MLEmojiLabel::make();
    label->setText(std::string(989, '1') + " 13812345678");
    EXPECT_EQ(linksOf(*label), (Links{{2, "13812345678"}}));
}

// E-mail addresses are found in one pass too (the pattern's search rescans a run of
// address characters from each of them when no "@" and domain follow): the same matches as
// the pattern on its corners, hostile runs, every character of the basic plane in each of
// the pattern's three sets, and random texts.
TEST_F(MLEmojiLabelTest, EmailAddressesAreFoundAsThePatternFindsThem) {
    const auto pattern = fnd::Regex::compile(MLEmojiLabel::linkPattern(MLEmojiLinkKindEmail), true);
    ASSERT_TRUE(pattern);
    auto byPattern = [&](const std::u16string& text) {
        std::vector<gfx::TextRange> out;
        for (const auto& m : pattern->findAll(text)) out.push_back({m.start, m.length});
        return out;
    };
    // Compares the one-pass e-mail scanner with the pattern on one UTF-16 text and prints up to 60
    // code units of it on failure.
    auto expectSame = [&](const std::u16string& u) {
        ASSERT_EQ(MLEmojiLabel::emailMatches(u), byPattern(u)) << gfx::utf16ToUtf8(u.substr(0, 60));
    };
    const std::string a999(999, 'a');
    std::vector<std::string> texts = {
        "", "@", "a@", "@b.cc", "a@b.c", "a@b.cc", "a@b.ccccc", "a@b.cc.d", "a@b.cc.1", "a@b.1.cc",
        "a@b..cc", "a@.b.cc", "a@b.cc.", "a@-.cc", "a.b_c%d+e-f@g-h.ij", "a@b@c.dd", "a@@b.cc",
        "a@b.cc@d.ee", "a@b.ccx@d.ee", "x a@b.cc y c@d.ee", "a@b.cc.dd.ee1", "1@2.34", "a@b.c1",
        "ſ@K.ſK", "İ@b.cc", "ı@b.cc", "a@b.ıı", "é@b.cc", "a@é.cc", "中文a@b.cc", "a@b.中文",
        "😀a@b.cc😀", "a@b.cc😀d@e.ff", "A@B.CC", "\u00A0a@b.cc",
        a999 + "@", a999 + "@b", std::string(1000, '@'), std::string(995, 'a') + "@b.c",
        a999.substr(0, 900) + "@" + std::string(99, 'b'), [] {
            std::string s;
            for (int i = 0; i < 200; ++i) s += "a@b.";
            return s;
        }(),
        [] {
            std::string s = "a@";
            for (int i = 0; i < 300; ++i) s += "b.1";
            return s + ".cc";
        }(),
        std::string(900, '.') + "@b.cc", std::string(500, 'a') + "@" + std::string(499, '.'),
        a999.substr(0, 980) + " bob@host.org",
    };
    for (const auto& text : texts) expectSame(gfx::utf8ToUtf16(text));

    // Each character of the basic plane (lone surrogates too) as the name, a label and the
    // last label's first letter.
    std::u16string every;
    // Each code unit from 1 to 0xFFFF is put into three short addresses, one for each position, so
    // a single text covers every character in each of the pattern's sets.
    for (uint32_t c = 1; c < 0x10000; ++c) {
        const char16_t ch = static_cast<char16_t>(c);
        every += u" ";
        every += ch;
        every += u"@a.bc a@";
        every += ch;
        every += u".bc a@b.";
        every += ch;
        every += u"c";
    }
    // All of those addresses sit in one long string and are checked in a single comparison.
    expectSame(every);

    const char* alphabet[] = {"a", "b", "Z", "1", "@", "@", ".", ".", "-", "_", "%", "+", " ",
                              "ſ", "K", "İ", "ı", "é", "中", "😀", "a@b.", ".cc", "com", "\n"};
    constexpr size_t kLetters = sizeof(alphabet) / sizeof(alphabet[0]);
    uint32_t seed = 13;
    // The state shifted right by eight bits serves as the next random number.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    int found = 0;
    for (int t = 0; t < 4000; ++t) {
        std::string text;
        // Texts of 1 to 32 pieces, some pieces being whole address fragments so that matches are
        // common.
        const size_t length = 1 + next() % 32;
        for (size_t i = 0; i < length; ++i) text += alphabet[next() % kLetters];
        const std::u16string u = gfx::utf8ToUtf16(text);
        expectSame(u);
        // Counts the texts in which the pattern finds anything, so the test can show the random
        // texts reach the matching paths.
        found += !byPattern(u).empty();
    }
    EXPECT_GT(found, 300);  // the texts do hold addresses

    // In a bubble: a long run before a lone "@" is no link; an address after it is.
    auto label = MLEmojiLabel::make();
    label->setText(a999 + "@");
    EXPECT_TRUE(linksOf(*label).empty());
    label->setText(a999.substr(0, 980) + " bob@host.org");
    EXPECT_EQ(linksOf(*label), (Links{{1, "bob@host.org"}}));
}

// Web addresses are searched for only in a text that may hold one: the quick look must
// never skip a text the pattern finds an address in. Random texts over the characters the
// pattern turns on (letters its case-blind sets take among them) give the same addresses as
// the pattern itself (less those touching an earlier one, as every kind keeps them).
TEST_F(MLEmojiLabelTest, TheQuickLookForAddressesMissesNone) {
    const auto pattern = fnd::Regex::compile(MLEmojiLabel::linkPattern(MLEmojiLinkKindURL), true);
    ASSERT_TRUE(pattern);
    const char* alphabet[] = {"w", "w", "w", "W", ".", ".", "-", "a", "Z", "1", ":", "/", "/", "h", "t",
                              "p", "s", "f", "ſ", "K", "é", "\n", " ", "co", "www.", "http", "://"};
    constexpr size_t kLetters = sizeof(alphabet) / sizeof(alphabet[0]);
    uint32_t seed = 11;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    int found = 0;
    for (int t = 0; t < 3000; ++t) {
        std::string text;
        const size_t length = 1 + next() % 24;
        for (size_t i = 0; i < length; ++i) text += alphabet[next() % kLetters];
        Links expected;
        // The expected list copies the label's rule: a pattern match starting at or before the end
        // of the last kept one is skipped.
        size_t lastEnd = 0;
        bool any = false;
        for (const auto& m : pattern->findAll(gfx::utf8ToUtf16(text))) {
            if (any && m.start <= lastEnd) continue;
            any = true;
            lastEnd = m.end();
            expected.push_back({0, gfx::utf16ToUtf8(gfx::utf8ToUtf16(text).substr(m.start, m.length))});
        }
        auto label = MLEmojiLabel::make();
        label->setText(text);
        Links urls;
        // Only kind 0 links are compared; e-mail or phone links the label may find in these texts
        // are outside this check.
        for (const auto& l : linksOf(*label))
            if (l.first == 0) urls.push_back(l);
        ASSERT_EQ(urls, expected) << text;
        found += !expected.empty();
    }
    EXPECT_GT(found, 100);  // the texts do hold addresses
}

TEST_F(MLEmojiLabelTest, LinksTakeTheLinkColourAndResetWithEachText) {
    auto label = MLEmojiLabel::make();
    label->linkColor = gfx::colorWithHexString("3478F6");
    label->setText("www.a.com");
    ASSERT_EQ(label->links().size(), 1u);
    // The link's first character carries the link colour and no underline.
    EXPECT_EQ(label->attributedText()->attributesAt(0).foregroundColor, gfx::colorWithHexString("3478F6"));
    EXPECT_EQ(label->attributedText()->attributesAt(0).underline, false);
    label->setText("no links here");
    EXPECT_TRUE(label->links().empty());
    // An empty optional clears the text and, with it, the links.
    label->setText(std::optional<gfx::AttributedString>());
    EXPECT_TRUE(label->text().empty());
    EXPECT_TRUE(label->links().empty());
}

TEST_F(MLEmojiLabelTest, FacesBecomePlaceholdersSizedByTheFont) {
    // U+FFFC, the object replacement character that stands in the label's text for each face.
    const std::u16string placeholder(1, u'\uFFFC');
    struct Case {
        const char* name;
        std::string text;
        std::u16string shown;
    };
    const std::vector<Case> cases = {
        {"known face", "a[微笑]b", u"a" + placeholder + u"b"},
        {"ASCII and mixed names", "[OK][Hi你好]", placeholder + placeholder},
        {"unknown token stays", "[不存在的]", u"[不存在的]"},
        {"token over ten characters stays", "[abcdefghijklmn]", u"[abcdefghijklmn]"},
        {"not a token", "[微笑", u"[微笑"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = chatLabel(c.text);
        EXPECT_EQ(label->attributedText()->utf16(), c.shown);
    }

    auto label = chatLabel("[微笑]");
    // Reads the placeholder's attributes, checks it holds an attachment and names the face under
    // the custom image-name key, and returns the attachment's width, or 0 when there is none.
    auto attachmentWidth = [&] {
        const auto& a = label->attributedText()->attributesAt(0);
        EXPECT_TRUE(a.attachment);
        EXPECT_EQ(std::get<std::string>(*a.customValue(kCustomGlyphAttributeImageName)), "微笑");
        return a.attachment ? a.attachment->width : 0;
    };
    // Width 1.15, ascent 0.92 and descent 0.23 line heights: ascent plus descent equals the width,
    // so the face is square.
    EXPECT_DOUBLE_EQ(attachmentWidth(), 1.15 * kL16);
    EXPECT_DOUBLE_EQ(label->attributedText()->attributesAt(0).attachment->ascent, 0.92 * kL16);
    EXPECT_DOUBLE_EQ(label->attributedText()->attributesAt(0).attachment->descent, 0.23 * kL16);
    // Changing the font rebuilds the faces at the new line height.
    label->setFont(gfx::Font::systemFont(20));
    EXPECT_DOUBLE_EQ(attachmentWidth(), 1.15 * gfx::Font::systemFont(20).lineHeight());

    // With faces disabled, the label reports the token itself as its text.
    label->setDisableEmoji(true);
    EXPECT_EQ(label->text(), "[微笑]");
}

TEST_F(MLEmojiLabelTest, EveryListedFaceConvertsAndHasItsPictures) {
    const auto& table = MLEmojiLabel::emojiDictionary();
    // The table maps each bracketed token to its picture name without the brackets.
    EXPECT_GE(table.size(), 30u);
    EXPECT_EQ(table.at("[OK]"), "OK");
    EXPECT_EQ(table.at("[Hi你好]"), "Hi你好");
    for (const auto& [token, name] : table) {
        SCOPED_TRACE(token);
        EXPECT_EQ(chatLabel(token)->attributedText()->utf16(), std::u16string(1, u'\uFFFC'));
        // Each face needs an animated .gif and a .png of the same name in the bundle.
        auto gif = gfx::Image::named(name + ".gif");
        ASSERT_TRUE(gif);
        EXPECT_TRUE(gif->isAnimated());
        EXPECT_TRUE(gfx::Image::named(name + ".png"));
    }
}

TEST_F(MLEmojiLabelTest, OneImageViewPerVisibleFaceAfterRepeatedTexts) {
    auto label = chatLabel("hi [微笑] and [大笑] and [不存在]");
    // Setting the same text again and drawing twice must not add views: one per known face and
    // none for the unknown token.
    label->setText("hi [微笑] and [大笑] and [不存在]");
    richtext::draw(*label);
    richtext::draw(*label);
    ASSERT_EQ(richtext::faceViewCount(*label), 2u);
    for (const auto& v : label->subviews()) {
        auto face = std::dynamic_pointer_cast<ui::ImageView>(v);
        ASSERT_TRUE(face);
        EXPECT_TRUE(face->image()) << "the face's picture is in the bundle";
        EXPECT_TRUE(face->image()->isAnimated());
        // Each face view is the 1.15-line-height square of the 16-point font, the height within
        // rounding.
        EXPECT_DOUBLE_EQ(face->frame().width(), 1.15 * kL16);
        EXPECT_NEAR(face->frame().height(), 1.15 * kL16, 1e-9);
    }
    // A new text drops the faces of the old one at once.
    label->setText("plain");
    // The views go as soon as the text changes, before any new draw.
    EXPECT_EQ(richtext::faceViewCount(*label), 0u);
}

TEST_F(MLEmojiLabelTest, NoFaceIsDrawnUnderTheTruncationToken) {
    // Each truncation mode is tried on a single 120-point line holding ten faces, far more than
    // fit.
    for (auto mode : {gfx::LineBreakMode::TruncateHead, gfx::LineBreakMode::TruncateMiddle, gfx::LineBreakMode::TruncateTail}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto label = chatLabel("");
        label->setNumberOfLines(1);
        label->setLineBreakMode(mode);
        label->setText("ab [微笑][大笑][哭][OK][微笑][大笑][哭][OK][微笑][大笑] end");
        label->setFrame({0, 0, 120, 21});
        richtext::draw(*label);
        // The test builds the layout the label draws from, to find where the truncation token run
        // sits.
        const gfx::Rect textRect = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 1);
        const auto layoutPtr = label->layoutForDrawing(textRect);
        const gfx::TextLayout& layout = *layoutPtr;
        ASSERT_EQ(layout.lines().size(), 1u);
        const auto& runs = layout.lines()[0].runs;
        auto token = std::find_if(runs.begin(), runs.end(), [](const gfx::TextRun& r) { return r.isTruncationToken; });
        ASSERT_NE(token, runs.end());
        const size_t faces = richtext::faceViewCount(*label);
        EXPECT_GT(faces, 0u);
        // Some faces are shown and the rest are hidden by truncation.
        EXPECT_LT(faces, 10u);
        for (const auto& v : label->subviews()) {
            const gfx::Rect f = v->frame();
            // Each face view must lie wholly before or wholly after the token, within 0.01 points,
            // and inside the label's 120-point width.
            EXPECT_TRUE(f.maxX() <= token->x + 0.01 || f.minX() >= token->x + token->width - 0.01)
                << "face at " << f.x() << " under the token at " << token->x;
            EXPECT_LE(f.maxX(), 120.01);
        }
    }
}

TEST_F(MLEmojiLabelTest, FacesStandOnTheirLinesBaseline) {
    // A one-line label (shorter than its two-line text rectangle) and the second line of a
    // two-line one: each face's top is its ascent above the line's baseline, so only its
    // descent hangs below the text, wherever the text rectangle ends.
    struct Case {
        const char* name;
        const char* text;
        size_t line;
    };
    for (const Case& c : {Case{"one line", "[微笑]", 0}, Case{"second line", "x\n[微笑]", 1}}) {
        SCOPED_TRACE(c.name);
        auto label = chatLabel(c.text);
        label->origin_y = 4;
        richtext::draw(*label);
        ASSERT_EQ(label->subviews().size(), 1u);
        const gfx::Rect textRect = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
        const auto layoutPtr = label->layoutForDrawing(textRect);
        ASSERT_GT(layoutPtr->lines().size(), c.line);
        // The baseline in label coordinates: the text rectangle's top plus the line's baseline
        // offset within the layout.
        const double baseline = textRect.y() + layoutPtr->lines()[c.line].baselineY;
        const gfx::Rect face = label->subviews()[0]->frame();
        // The face's top is its ascent above the baseline and its bottom is its descent below it.
        EXPECT_NEAR(face.y(), baseline - 0.92 * kL16, 1e-9);
        EXPECT_NEAR(face.maxY(), baseline + 0.23 * kL16, 1e-9);
        if (c.line == 0) {
            EXPECT_EQ(face.x(), 0);
        }
    }
}

TEST_F(MLEmojiLabelTest, TouchesReportOnceAfterUnhighlightAndNeverAfterSlidingOff) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    auto label = chatLabel("call 13812345678 or see www.example.com", 300);
    label->setFrame({20, 100, 300, label->frame().height()});
    root->view()->addSubview(label);
    auto delegate = std::make_shared<richtext::RecordingDelegate>();
    label->delegate = delegate;

    // The phone link is picked out by its replacement string, which starts with "phoneNumber->".
    gfx::TextRange phone;
    for (const auto& r : label->links())
        if (r.replacementString.rfind("phoneNumber->", 0) == 0) phone = r.range;
    // "call " takes five characters, so the 11-digit number starts at 5.
    ASSERT_EQ(phone, (gfx::TextRange{5, 11}));
    const gfx::Rect textRect = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
    const auto layoutPtr = label->layoutForDrawing(textRect);
    const gfx::TextLayout& layout = *layoutPtr;
    const gfx::Rect box = layout.rectsForRange(phone).front();
    // Layout rectangles are relative to the text rectangle, so its top is added before pointIn
    // maps the label point for the touch driver.
    const gfx::Point onLink = ui::drive::pointIn(*label, {box.midX(), textRect.y() + box.midY()});
    const gfx::Rect callWord = layout.rectsForRange({0, 4}).front();
    // A point in the word "call", outside every link.
    const gfx::Point offLink = ui::drive::pointIn(*label, {callWord.midX(), textRect.y() + callWord.midY()});

    // Press, slide off, slide back, release: nothing.
    ui::drive::touchDown(onLink);
    ASSERT_TRUE(label->activeLink());
    // Pressing a link makes it active and paints a background fill attribute on its characters.
    EXPECT_TRUE(label->attributedText()->attributesAt(phone.location).customValue(kTTTBackgroundFillColorAttributeName));
    ui::drive::touchMove(offLink);
    // Sliding off clears the active link, and since sliding back does not restore it, the release
    // reports nothing.
    EXPECT_FALSE(label->activeLink());
    ui::drive::touchMove(onLink);
    EXPECT_FALSE(label->activeLink()) << "sliding back does not activate it again";
    ui::drive::touchUp(onLink);
    EXPECT_TRUE(delegate->reports.empty());

    // Press and release: reported once, after the highlight is gone.
    ui::drive::tap(onLink);
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_EQ(delegate->reports[0].link, "13812345678");
    EXPECT_EQ(delegate->reports[0].kind, MLEmojiLinkKindPhoneNumber);
    // The delegate records the link state at the moment it is called: by then the link is inactive
    // and its highlight gone.
    EXPECT_FALSE(delegate->reports[0].linkStillActive);
    EXPECT_FALSE(delegate->reports[0].highlightStillDrawn);

    // A tap beside the links reports nothing.
    ui::drive::tap(offLink);
    EXPECT_EQ(delegate->reports.size(), 1u);
}

TEST_F(MLEmojiLabelTest, CopyPutsTheTextAsTyped) {
    auto label = chatLabel("hi [微笑]");
    label->copy();
    // Copy writes the text as typed, with the face as its token rather than the placeholder.
    EXPECT_EQ(ui::Pasteboard::general().string(), "hi [微笑]");
    ui::Pasteboard::general().clear();
    auto empty = chatLabel("");
    empty->copy();
    // An empty label leaves the just-cleared pasteboard empty.
    EXPECT_FALSE(ui::Pasteboard::general().string());
}

TEST_F(MLEmojiLabelTest, CustomPatternAndTableThroughTheManager) {
    auto& manager = MLEmojiLabelRegexPlistManager::sharedInstance();
    // A pattern that fails to compile gives no expression.
    EXPECT_FALSE(manager.regularExpressionForRegex("(unclosed"));
    auto compiled = manager.regularExpressionForRegex(R"(:[a-z]+:)");
    ASSERT_TRUE(compiled);
    // Asking again with the same pattern string returns the same compiled object.
    EXPECT_EQ(compiled, manager.regularExpressionForRegex(R"(:[a-z]+:)")) << "compiled once";
    EXPECT_FALSE(manager.emojiDictForKey("NoSuchTable.plist"));
    // A missing table and a name that climbs out of its folder both give no table.
    EXPECT_FALSE(manager.emojiDictForKey("../Info.json"));

    // A custom pattern without a readable table: no token becomes a face.
    auto label = MLEmojiLabel::make();
    label->setCustomEmojiRegex(std::string(R"(:[a-z]+:)"));
    label->setCustomEmojiPlistName(std::string("NoSuchTable"));
    // Setting the table name appends a ".plist" suffix.
    EXPECT_EQ(label->customEmojiPlistName(), "NoSuchTable.plist");
    label->setText("a :smile: [微笑]");
    EXPECT_EQ(label->text(), "a :smile: [微笑]");
}

}  // namespace
