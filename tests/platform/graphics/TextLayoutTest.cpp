// Text layout over the pinned font set: sizes, line rules, UTF-16 ranges, truncation, hit tests.
#include <gtest/gtest.h>

#include <cairo.h>

#include <thread>
#include <vector>

#include "graphics/Surface.h"
#include "graphics/TextLayout.h"

using namespace gfx;

namespace {

// The chat label's attributes: system font, line spacing 4, line height pinned to the font's.
TextAttributes chatAttributes(double size, FontWeight weight = FontWeight::Regular) {
    TextAttributes a;
    a.font = Font::systemFont(size, weight);
    ParagraphStyle ps;
    ps.lineSpacing = 4;
    ps.minimumLineHeight = ps.maximumLineHeight = a.font->lineHeight();
    a.paragraphStyle = ps;
    return a;
}

TextAttributes plain(double size) {
    TextAttributes a;
    a.font = Font::systemFont(size);
    return a;
}

// Every line boundary lies on a character boundary and the lines tile the visible text.
void expectLinesTileText(const TextLayout& layout) {
    const auto& text = layout.text();
    size_t at = 0;
    for (const auto& line : layout.lines()) {
        EXPECT_EQ(line.range.location, at);
        char16_t c = text.characterAt(line.range.location);
        EXPECT_FALSE(c >= 0xDC00 && c <= 0xDFFF) << "line starts inside a surrogate pair at " << at;
        at = line.range.end();
    }
}

constexpr double kLine16 = 16 * 2444.0 / 2048.0;  // 19.09375

}  // namespace

TEST(TextLayoutTest, MeasuredSizesWithPinnedFonts) {
    struct Case {
        const char* text;
        double size;
        FontWeight weight;
        double width;
        int maxLines;
        double expectWidth, expectHeight;
        size_t lines;
    };
    const double U = TextLayoutOptions::Unbounded;
    // Latin widths are Inter's (the system font's Latin face), Han widths Noto Sans CJK's.
    const Case cases[] = {
        {"Hello", 16, FontWeight::Regular, U, 0, 38.297, 19.094, 1},
        {"你好，世界", 16, FontWeight::Regular, U, 0, 80.000, 19.094, 1},
        {"สวัสดีครับ", 16, FontWeight::Regular, U, 0, 68.359, 19.094, 1},
        {"👍😀", 16, FontWeight::Regular, U, 0, 39.844, 19.094, 1},
        {"Hello", 17, FontWeight::Bold, U, 0, 42.523, 20.287, 1},
        // Wrapping: two lines are 2 × 19.09 + 4 of spacing, three 3 × 19.09 + 8.
        {"The quick brown fox jumps over the lazy dog", 16, FontWeight::Regular, 200, 0, 180.592, 42.188, 2},
        {"今天天气很好，我们一起去公园散步吧，顺便买点水果回来。", 16, FontWeight::Regular, 200, 0, 192.000, 65.281, 3},
        {"The quick brown fox jumps over the lazy dog", 14, FontWeight::Regular, 100, 2, 65.585, 37.414, 2},
    };
    for (const auto& c : cases) {
        TextLayout layout(AttributedString(c.text, chatAttributes(c.size, c.weight)), c.width, c.maxLines);
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(layout.size().width, c.expectWidth, 0.01);
        EXPECT_NEAR(layout.size().height, c.expectHeight, 0.01);
        EXPECT_EQ(layout.lines().size(), c.lines);
        EXPECT_LE(layout.size().width, c.width);
        expectLinesTileText(layout);
    }
    // The phone's metric the row heights are built on: 16 pt is 19.09 high before rounding.
    EXPECT_NEAR(Font::systemFont(16).lineHeight(), 19.09, 0.005);
    EXPECT_NEAR(TextLayout::measure(AttributedString("x", plain(16))).height, kLine16, 1e-9);
}

TEST(TextLayoutTest, LineHeightRulesKeepTheDescentAndSpaceOnlyBetweenLines) {
    Font f = Font::systemFont(16);
    // A face placeholder as the emoji label makes it: 1.15 L wide, 0.92 L up and 0.23 L down.
    TextAttributes face;
    face.attachment = TextAttachment{0.92 * f.lineHeight(), 0.23 * f.lineHeight(), 1.15 * f.lineHeight(), "smile"};
    auto withFace = [&](const TextAttributes& base) {
        AttributedString s("ab", base);
        TextAttributes fa = base;
        fa.merge(face);
        s.insert(1, AttributedString("\xEF\xBF\xBC\xEF\xBF\xBC", fa));  // two faces side by side
        return s;
    };

    // Unclamped, the placeholder makes the line taller: its own ascent and descent count.
    TextLayout natural(withFace(plain(16)));
    ASSERT_EQ(natural.lines().size(), 1u);
    EXPECT_NEAR(natural.lines()[0].ascent, 0.92 * f.lineHeight(), 1e-9);
    EXPECT_NEAR(natural.lines()[0].descent, 0.23 * f.lineHeight(), 1e-9);

    // Pinned to the font's line height, the line keeps that height; what is lost comes off the top.
    TextLayout pinned(withFace(chatAttributes(16)));
    const TextLine& line = pinned.lines()[0];
    EXPECT_NEAR(line.height(), f.lineHeight(), 1e-9);
    EXPECT_NEAR(line.descent, 0.23 * f.lineHeight(), 1e-9);
    // Each placeholder is its own run, exactly as wide as asked (the label compares widths).
    std::vector<const TextRun*> faces;
    for (const auto& r : line.runs)
        if (r.attributes.attachment) faces.push_back(&r);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0]->range, (TextRange{1, 1}));
    EXPECT_EQ(faces[1]->range, (TextRange{2, 1}));
    EXPECT_EQ(faces[0]->width, 1.15 * f.lineHeight());
    EXPECT_NEAR(faces[1]->x, faces[0]->x + faces[0]->width, 1e-3);
    EXPECT_EQ(faces[0]->attributes.attachment->name, "smile");

    // Minimum height and multiple add above the baseline; spacing goes between lines only.
    TextAttributes tall = plain(16);
    ParagraphStyle ps;
    ps.minimumLineHeight = 30;
    ps.lineSpacing = 5;
    tall.paragraphStyle = ps;
    TextLayout two(AttributedString("one\ntwo", tall));
    ASSERT_EQ(two.lines().size(), 2u);
    EXPECT_NEAR(two.lines()[0].descent, f.descent(), 1e-9);
    EXPECT_NEAR(two.lines()[0].baselineY, 30 - f.descent(), 1e-9);
    EXPECT_NEAR(two.lines()[1].top(), 35, 1e-9);
    EXPECT_NEAR(two.size().height, 65, 1e-9);
    ps = {};
    ps.lineHeightMultiple = 2;
    tall.paragraphStyle = ps;
    EXPECT_NEAR(TextLayout(AttributedString("x", tall)).size().height, 2 * f.lineHeight(), 1e-9);

    // The y-up origin of a frame, as the rich-text label measures line origins.
    EXPECT_NEAR(two.originYUp(0, 100), 100 - two.lines()[0].baselineY, 1e-9);
    EXPECT_NEAR(two.originYUp(1, 100), 100 - two.lines()[1].baselineY, 1e-9);
}

TEST(TextLayoutTest, ParagraphTerminatorsBelongToTheirLine) {
    struct Case {
        const char* text;
        std::vector<TextRange> lines;
    };
    const Case cases[] = {
        {"a\nb\r\nc\n", {{0, 2}, {2, 3}, {5, 2}}},   // a final terminator opens no empty line
        {"a\n\nb", {{0, 2}, {2, 1}, {3, 1}}},        // an empty paragraph is a line of its own
        {"x\u2029y", {{0, 2}, {2, 1}}},
        {"\n", {{0, 1}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextLayout layout(AttributedString(c.text, plain(16)));
        std::vector<TextRange> got;
        for (const auto& l : layout.lines()) got.push_back(l.range);
        EXPECT_EQ(got, c.lines);
        for (const auto& l : layout.lines()) EXPECT_NEAR(l.height(), kLine16, 1e-9);
        EXPECT_FALSE(layout.isTruncated());
    }
}

TEST(TextLayoutTest, Utf16RangesOfWrappedLinesWithEmojiAndCjk) {
    // Every emoji here is two UTF-16 units; a CJK character one.
    AttributedString s("😀😀😀😀😀 你好世界你好世界 😀abc😀 end", plain(16));
    ASSERT_EQ(s.length(), 31u);
    TextLayout layout(s, 60);
    ASSERT_GT(layout.lines().size(), 3u);
    expectLinesTileText(layout);
    EXPECT_EQ(layout.visibleRange(), (TextRange{0, s.length()}));
    // Three emoji of 19.92 fit in 60, a fourth does not: line 1 is exactly three pairs.
    EXPECT_EQ(layout.lines()[0].range, (TextRange{0, 6}));
    for (const auto& line : layout.lines()) {
        EXPECT_LE(line.width - line.trailingWhitespaceWidth, 60 + 1e-6);
        // Runs stay inside their line's range.
        for (const auto& r : line.runs) {
            EXPECT_GE(r.range.location, line.range.location);
            EXPECT_LE(r.range.end(), line.range.end());
        }
    }
}

TEST(TextLayoutTest, TruncationCutsWhereAskedAndFitsTheWidth) {
    const char* text = "Hello world, this is a longer text that does not fit";
    struct Case {
        Truncation mode;
        bool keepsStart, keepsEnd;
    };
    const Case cases[] = {
        {Truncation::End, true, false},
        {Truncation::Start, false, true},
        {Truncation::Middle, true, true},
    };
    // A one-line label: its paragraph does not wrap, so the line is the whole text.
    TextAttributes oneLine = chatAttributes(16);
    oneLine.paragraphStyle->lineBreakMode = LineBreakMode::TruncateTail;
    AttributedString s(text, oneLine);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TextLayout layout(s, 150, 1, c.mode);
        ASSERT_EQ(layout.lines().size(), 1u);
        const TextLine& line = layout.lines()[0];
        EXPECT_TRUE(layout.isTruncated());
        EXPECT_TRUE(line.truncated);
        EXPECT_LE(line.width, 150 + 1e-6);
        EXPECT_GT(line.width, 120);  // not cut more than needed
        size_t tokens = 0;
        bool hasStart = false, hasEnd = false;
        for (const auto& r : line.runs) {
            if (r.isTruncationToken) {
                ++tokens;
                continue;
            }
            hasStart |= r.range.location == 0;
            hasEnd |= r.range.end() == s.length();
        }
        EXPECT_EQ(tokens, 1u);
        EXPECT_EQ(hasStart, c.keepsStart);
        EXPECT_EQ(hasEnd, c.keepsEnd);
    }

    // Several lines: always cut at the end of the last one, whatever the mode.
    AttributedString wrapping(text, chatAttributes(16));
    TextLayout multi(wrapping, 150, 2, Truncation::Start);
    ASSERT_EQ(multi.lines().size(), 2u);
    EXPECT_FALSE(multi.lines()[0].truncated);
    EXPECT_TRUE(multi.lines()[1].truncated);
    EXPECT_TRUE(multi.lines()[1].runs.back().isTruncationToken);

    // A last line that fits still shows the token when the next paragraph was left out.
    TextLayout para(AttributedString("one\ntwo\nthree", plain(16)), 150, 2, Truncation::End);
    ASSERT_EQ(para.lines().size(), 2u);
    const TextLine& last = para.lines()[1];
    ASSERT_EQ(last.runs.size(), 2u);
    EXPECT_EQ(last.runs[0].range, (TextRange{4, 3}));  // "two" without its "\n"
    EXPECT_TRUE(last.runs[1].isTruncationToken);

    // The token takes the attributes at the cut; a given token is used as it is.
    AttributedString colored("red red red red red red red red red red", oneLine);
    TextAttributes red;
    red.foregroundColor = Color::rgb(255, 0, 0);
    colored.addAttributes(red, {20, 19});
    TextLayout end(colored, 100, 1, Truncation::End);
    EXPECT_EQ(end.lines()[0].runs.back().attributes.foregroundColor, Color::rgb(255, 0, 0));
    TextLayoutOptions opts;
    opts.width = 100;
    opts.maxLines = 1;
    opts.truncation = Truncation::End;
    opts.truncationToken = AttributedString(" more", plain(16));
    TextLayout custom(colored, opts);
    EXPECT_EQ(custom.lines()[0].runs.back().range.length, 0u);
    EXPECT_TRUE(custom.lines()[0].runs.back().isTruncationToken);
    EXPECT_LE(custom.lines()[0].width, 100 + 1e-6);

    // Without a truncation mode text is left out silently; a height limit drops whole lines.
    TextLayout silent(s, 150, 1);
    EXPECT_TRUE(silent.isTruncated());
    EXPECT_FALSE(silent.lines()[0].truncated);
    TextLayoutOptions tall;
    tall.width = 150;
    tall.height = 2 * kLine16 + 4 + 1;  // two lines and their spacing, not three
    EXPECT_EQ(TextLayout(wrapping, tall).lines().size(), 2u);
}

TEST(TextLayoutTest, HitTestsAtLineStartsAndEnds) {
    AttributedString s("First line here 你好 and 😀 more words to wrap\nlast", plain(16));
    TextLayout layout(s, 120);
    ASSERT_GE(layout.lines().size(), 3u);
    for (size_t i = 0; i < layout.lines().size(); ++i) {
        const TextLine& line = layout.lines()[i];
        SCOPED_TRACE(i);
        double midY = (line.top() + line.bottom()) / 2;
        EXPECT_EQ(layout.characterIndexAt({line.x + 0.5, midY}), line.range.location);
        EXPECT_EQ(layout.lineIndexForCharacter(line.range.location), i);
        EXPECT_NEAR(layout.xForIndex(line.range.location), line.x, 1e-6);
        // The last character with ink: before trailing spaces and the terminator.
        size_t last = line.range.end() - 1;
        while (last > line.range.location && (s.characterAt(last) == u' ' || s.characterAt(last) == u'\n')) --last;
        if (s.characterAt(last) >= 0xDC00 && s.characterAt(last) <= 0xDFFF) --last;
        double inkEnd = line.x + line.width - line.trailingWhitespaceWidth;
        EXPECT_EQ(layout.characterIndexAt({inkEnd - 0.5, midY}), last);
        // Carets clamp to the line: before its start, and after its end but before "\n".
        EXPECT_EQ(layout.caretIndexAt({line.x - 20, midY}), line.range.location);
        size_t caretEnd = layout.caretIndexAt({line.x + line.width + 50, midY});
        EXPECT_GE(caretEnd, last + 1);
        EXPECT_LE(caretEnd, line.range.end());
        EXPECT_NE(s.characterAt(caretEnd - 1), u'\n');
        // Beside the line there is no character.
        EXPECT_EQ(layout.characterIndexAt({line.x + line.width + 1, midY}), TextRange::NotFound);
    }
    EXPECT_EQ(layout.characterIndexAt({5, -1}), TextRange::NotFound);
    EXPECT_EQ(layout.characterIndexAt({5, layout.size().height + 1}), TextRange::NotFound);
    EXPECT_EQ(layout.lineIndexForCharacter(s.length()), layout.lines().size() - 1);

    // A word's rectangle spans from its first caret to its last.
    size_t here = 11;  // "here"
    auto rects = layout.rectsForRange({here, 4});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].x(), layout.xForIndex(here), 1e-6);
    EXPECT_NEAR(rects[0].maxX(), layout.xForIndex(here + 4), 1e-6);
    EXPECT_NEAR(rects[0].height(), kLine16, 1e-9);
    // A range over a line break gives one rectangle per line.
    EXPECT_EQ(layout.rectsForRange({layout.lines()[1].range.location - 2, 4}).size(), 2u);
}

TEST(TextLayoutTest, AlignmentPlacesLinesInTheWidth) {
    struct Case {
        TextAlignment alignment;
        double factor;
    };
    for (const auto& c : {Case{TextAlignment::Left, 0}, Case{TextAlignment::Center, 0.5}, Case{TextAlignment::Right, 1}}) {
        TextAttributes a = plain(16);
        a.paragraphStyle = ParagraphStyle{.alignment = c.alignment};
        TextLayout layout(AttributedString("short", a), 200);
        const TextLine& line = layout.lines()[0];
        EXPECT_NEAR(line.x, (200 - line.width) * c.factor, 1e-6);
        EXPECT_NEAR(line.runs[0].x, line.x, 1e-6);
        // The measured width does not include the alignment offset.
        EXPECT_NEAR(layout.size().width, line.width, 1e-6);
    }
}

TEST(TextLayoutTest, RenderedScriptsHaveNoMissingGlyphs) {
    const char* texts[] = {
        "你好，世界！这是中文。", "The quick brown fox.", "ภาษาไทย สวัสดีครับ", "😀👍🎉❤️👨‍👩‍👧",
        "Mixed 混合 ไทย 😀 text",
    };
    for (const char* t : texts) {
        TextLayout layout(AttributedString(t, plain(16)), 300);
        EXPECT_FALSE(layout.hasMissingGlyphs()) << t;
    }
    // A character no pinned font has (Egyptian hieroglyph A001) is caught.
    EXPECT_TRUE(TextLayout(AttributedString("a \xF0\x93\x80\x80 b", plain(16))).hasMissingGlyphs());
}

TEST(TextLayoutTest, DrawingPutsInkInTheLineBoxAndBackgroundsBehindRuns) {
    AttributedString s("Ink", plain(16));
    TextAttributes bg;
    bg.backgroundColor = Color::rgb(0, 0, 255);
    s.append(AttributedString("  ", plain(16)));
    s.addAttributes(bg, {3, 2});
    TextLayout layout(s);
    Surface surface(100, 40, 2);
    surface.canvas().drawTextLayout(layout, {10, 10});
    auto inkIn = [&](double x0, double y0, double x1, double y1) {
        int n = 0;
        for (int y = static_cast<int>(y0 * 2); y < static_cast<int>(y1 * 2); ++y)
            for (int x = static_cast<int>(x0 * 2); x < static_cast<int>(x1 * 2); ++x) n += surface.pixelAt(x, y).a > 0.5;
        return n;
    };
    const TextLine& line = layout.lines()[0];
    const TextRun& spaces = line.runs.back();
    EXPECT_GT(inkIn(10, 10, 10 + spaces.x, 10 + line.bottom()), 20);  // the glyphs
    EXPECT_EQ(inkIn(0, 0, 100, 9.5), 0);                                // nothing above the box
    EXPECT_EQ(inkIn(0, 10 + line.bottom() + 0.5, 100, 40), 0);          // or below it
    Color mid = surface.pixelAt(static_cast<int>((10 + spaces.x + spaces.width / 2) * 2), static_cast<int>((10 + line.baselineY) * 2));
    EXPECT_EQ(mid, Color::rgb(0, 0, 255));
}

TEST(TextLayoutTest, LayoutsOnTwoThreadsAgree) {
    // Pango's font maps are per thread here; a background measure must match the main one.
    AttributedString s("Measured off the main thread 你好 😀 ไทย", chatAttributes(16));
    Size here = TextLayout(s, 150).size();
    Size there;
    std::thread t([&] { there = TextLayout(s, 150).size(); });
    t.join();
    EXPECT_EQ(here, there);
}

// Text from peers can be one "word" of tens of thousands of letters. A layout limited to a
// few lines hands the engine only a bounded prefix and still says the text was cut; one
// without a limit wraps such a run at characters, every line inside the width, tiling the
// whole text.
TEST(TextLayoutTest, LongUnbrokenRunsStayBoundedAndWrapInsideTheWidth) {
    const std::string word(50000, 'a');
    struct Case {
        const char* name;
        std::string text;
        int maxLines;
        Truncation truncation;
    };
    const Case limited[] = {
        {"one line, cut at the end", word, 1, Truncation::End},
        {"two lines, cut at the end", word, 2, Truncation::End},
        {"one line, cut in the middle", word, 1, Truncation::Middle},
        {"one line after a short word", "go " + word, 1, Truncation::End},
        {"emoji cut between pairs", [] {
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "\xF0\x9F\x98\x80";  // 😀
             return s;
         }(), 1, Truncation::End},
    };
    for (const auto& c : limited) {
        SCOPED_TRACE(c.name);
        uint64_t& units = TextLayout::unitsLaidOut();
        const uint64_t before = units;
        TextLayout layout(AttributedString(c.text, plain(16)), 300, c.maxLines, c.truncation);
        EXPECT_LE(units - before, 4096u);
        ASSERT_FALSE(layout.lines().empty());
        EXPECT_LE(static_cast<int>(layout.lines().size()), c.maxLines);
        EXPECT_TRUE(layout.isTruncated());
        EXPECT_TRUE(layout.lines().back().truncated);
        EXPECT_LE(layout.size().width, 300 + 1e-6);
        expectLinesTileText(layout);
    }

    const std::string mixed = "before " + word + " after";
    for (auto mode : {LineBreakMode::WordWrap, LineBreakMode::CharWrap}) {
        TextAttributes a = plain(16);
        ParagraphStyle ps;
        ps.lineBreakMode = mode;
        ps.firstLineHeadIndent = 10;
        a.paragraphStyle = ps;
        TextLayout layout(AttributedString(mixed, a), 300);
        ASSERT_GT(layout.lines().size(), 100u);
        expectLinesTileText(layout);
        EXPECT_EQ(layout.lines().back().range.end(), layout.text().length());
        for (const auto& line : layout.lines()) EXPECT_LE(line.width - line.trailingWhitespaceWidth, 300 + 1e-6);
        // The first-line indent stays on the paragraph's first line only.
        EXPECT_DOUBLE_EQ(layout.lines()[0].x, 10);
        EXPECT_DOUBLE_EQ(layout.lines()[1].x, 0);
    }
}

// `s` written `n` times.
static std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Such a run takes on each line as many whole characters as fit: the line's own width stays
// inside the box, the next character would not, no line starts inside a cluster, and no
// hyphen is drawn at a break (a line is exactly as wide as its characters laid out alone).
// Below a height limit only the characters of the lines shown are handed to the engine.
TEST(TextLayoutTest, ALongRunFillsEachLineWithWholeCharacters) {
    struct Case {
        const char* name;
        std::string text;
        size_t unitsPerCluster;  // every cluster of the text is this long
    } cases[] = {
        {"Latin", std::string(3000, 'w'), 1},
        {"narrow and wide", repeat("wil", 1000), 1},
        {"Han", repeat("译", 1500), 1},
        {"accented clusters", repeat("e\xCC\x81", 1500), 2},
        {"emoji with skin tones", repeat("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 600), 4},
    };
    const double width = 222;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AttributedString text(c.text, plain(16));
        TextLayout layout(text, width);
        ASSERT_GT(layout.lines().size(), 10u);
        expectLinesTileText(layout);
        EXPECT_EQ(layout.lines().back().range.end(), text.length());
        for (size_t i = 0; i < layout.lines().size(); ++i) {
            const TextLine& line = layout.lines()[i];
            EXPECT_EQ(line.range.location % c.unitsPerCluster, 0u) << "line " << i;
            EXPECT_LE(line.width, width + 1e-6) << "line " << i;
            const AttributedString own = text.substring(line.range);
            EXPECT_NEAR(line.width, TextLayout::measure(own).width, 1e-6) << "line " << i;
            if (i + 1 < layout.lines().size()) {
                const AttributedString longer = text.substring({line.range.location, line.range.length + c.unitsPerCluster});
                EXPECT_GT(TextLayout::measure(longer).width, width) << "line " << i << " could take one more";
            }
        }
    }

    uint64_t& units = TextLayout::unitsLaidOut();
    const uint64_t before = units;
    TextLayoutOptions o;
    o.width = width;
    o.height = 10 * kLine16;
    TextLayout limited(AttributedString(std::string(60000, 'w'), plain(16)), o);
    EXPECT_EQ(limited.lines().size(), 10u);
    EXPECT_LE(units - before, 4000u);
}

// Such a run is shaped about once, not once for the widths and again line by line, when its
// lines hold alike characters (the first line indented or not); one whose lines differ goes
// the general way, at about twice. Either way each line takes as many whole characters as fit.
TEST(TextLayoutTest, ALongRunIsShapedAboutOnce) {
    const double width = 222;
    struct Case {
        const char* name;
        std::string text;
        double firstIndent;
        double maxUnitsPerUnit;  // handed to the engine, per UTF-16 unit of the text
    } cases[] = {
        {"one letter", std::string(4000, 'w'), 0, 1.2},
        {"one letter, first line indented", std::string(4000, 'w'), 30, 1.2},
        {"accented letters", repeat("e\xCC\x81", 2000), 0, 1.2},
        {"letters of three widths", repeat("wil", 1000) + repeat("mij", 300), 0, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextAttributes a = plain(16);
        ParagraphStyle ps;
        ps.firstLineHeadIndent = c.firstIndent;
        a.paragraphStyle = ps;
        const AttributedString text(c.text, a);
        uint64_t& units = TextLayout::unitsLaidOut();
        const uint64_t before = units;
        TextLayout layout(text, width);
        EXPECT_LE(static_cast<double>(units - before), c.maxUnitsPerUnit * static_cast<double>(text.length()));
        expectLinesTileText(layout);
        EXPECT_EQ(layout.lines().back().range.end(), text.length());
        for (size_t i = 0; i < layout.lines().size(); ++i) {
            const TextLine& line = layout.lines()[i];
            const double avail = width - (i == 0 ? c.firstIndent : 0);
            EXPECT_LE(line.width, avail + 1e-6) << "line " << i;
            if (i + 1 < layout.lines().size()) {
                const AttributedString longer = text.substring({line.range.location, line.range.length + 1});
                EXPECT_GT(TextLayout::measure(longer).width, avail) << "line " << i << " could take one more";
            }
        }
    }
}

// Under a line limit such a run's lines are the first lines of the run laid out without one,
// however many characters a line takes (a narrow letter in a wide box: about a hundred).
TEST(TextLayoutTest, UnderALineLimitALongRunHasTheUnlimitedLines) {
    struct Case {
        const char* name;
        std::string text;
        double width;
    } cases[] = {
        {"narrow letters, wide box", std::string(2000, 'i'), 375},
        {"wide letters", std::string(2000, 'w'), 222},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AttributedString text(c.text, plain(16));
        const TextLayout full(text, c.width);
        for (int maxLines : {1, 3, 26}) {
            TextLayoutOptions o;
            o.width = c.width;
            o.maxLines = maxLines;
            const TextLayout limited(text, o);
            ASSERT_EQ(limited.lines().size(), std::min(full.lines().size(), static_cast<size_t>(maxLines)));
            for (size_t i = 0; i < limited.lines().size(); ++i) {
                EXPECT_EQ(limited.lines()[i].range.location, full.lines()[i].range.location) << maxLines << " line " << i;
                EXPECT_EQ(limited.lines()[i].range.length, full.lines()[i].range.length) << maxLines << " line " << i;
            }
        }
    }
}

// A layout that takes other options without the engine must be what laying the text out
// under them gives, line for line and pixel for pixel; where it cannot be, it says so.
TEST(TextLayoutTest, TakingOptionsGivesWhatLayingOutAgainGives) {
    auto styled = [](TextAlignment alignment, LineBreakMode mode = LineBreakMode::WordWrap) {
        TextAttributes a = plain(16);
        a.paragraphStyle = ParagraphStyle{.alignment = alignment, .lineBreakMode = mode};
        return a;
    };
    const TextLayoutOptions unbounded{};
    const TextLayoutOptions row{200, 30, 1, Truncation::End, {}};
    const TextLayoutOptions tall{300, 200, 0, Truncation::End, {}};
    struct Case {
        const char* name;
        AttributedString text;
        TextLayoutOptions from, to;
        bool taken;
    };
    const Case cases[] = {
        {"left, into a row", AttributedString("客户 Customer 12", styled(TextAlignment::Left)), unbounded, row, true},
        {"centred, into a row", AttributedString("客户 Customer 12", styled(TextAlignment::Center)), unbounded, row, true},
        {"right, paragraphs", AttributedString("一 one\ntwo 二 longer", styled(TextAlignment::Right)), unbounded, tall, true},
        {"back out of a row", AttributedString("ยินดีต้อนรับ 😀", styled(TextAlignment::Center)), row, unbounded, true},
        {"too narrow: cut", AttributedString("a text far wider than forty points", styled(TextAlignment::Left)), unbounded,
         TextLayoutOptions{40, 30, 1, Truncation::End, {}}, false},
        {"wrapped lines", AttributedString("a text that wraps onto lines", styled(TextAlignment::Left)),
         TextLayoutOptions{60, 0, 0, Truncation::None, {}}, unbounded, false},
        {"shorter than a line", AttributedString("short", styled(TextAlignment::Left)), unbounded,
         TextLayoutOptions{200, 5, 1, Truncation::End, {}}, false},
        {"more lines than allowed", AttributedString("one\ntwo", styled(TextAlignment::Left)), unbounded, row, false},
        {"justified", AttributedString("short", styled(TextAlignment::Justified)), unbounded, row, false},
        {"wraps at characters", AttributedString("short", styled(TextAlignment::Left, LineBreakMode::CharWrap)), unbounded,
         row, false},
    };
    auto pixels = [](const TextLayout& layout) {
        Surface surface(320, 80, 2);
        surface.canvas().drawTextLayout(layout, {4, 4});
        cairo_surface_t* s = surface.cairoSurface();
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        return std::vector<unsigned char>(data, data + size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
    };
    for (const Case& c : cases) {
        TextLayout shared(c.text, c.from);
        const size_t linesBefore = shared.lines().size();
        ASSERT_EQ(shared.takeOptions(c.to), c.taken) << c.name;
        if (!c.taken) {
            EXPECT_EQ(shared.options(), c.from) << c.name;
            EXPECT_EQ(shared.lines().size(), linesBefore) << c.name;
            continue;
        }
        const TextLayout fresh(c.text, c.to);
        EXPECT_EQ(shared.options(), c.to) << c.name;
        ASSERT_EQ(shared.lines().size(), fresh.lines().size()) << c.name;
        for (size_t i = 0; i < fresh.lines().size(); ++i) {
            const TextLine &a = shared.lines()[i], &b = fresh.lines()[i];
            EXPECT_EQ(a.range, b.range) << c.name;
            EXPECT_DOUBLE_EQ(a.x, b.x) << c.name;
            EXPECT_DOUBLE_EQ(a.baselineY, b.baselineY) << c.name;
            ASSERT_EQ(a.runs.size(), b.runs.size()) << c.name;
            for (size_t r = 0; r < a.runs.size(); ++r) EXPECT_DOUBLE_EQ(a.runs[r].x, b.runs[r].x) << c.name;
        }
        EXPECT_EQ(shared.size(), fresh.size()) << c.name;
        EXPECT_EQ(shared.isTruncated(), fresh.isTruncated()) << c.name;
        EXPECT_TRUE(pixels(shared) == pixels(fresh)) << c.name;
    }
}
