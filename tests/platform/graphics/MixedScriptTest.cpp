// Lines that mix Chinese, Latin and Thai: one baseline for every script, Latin punctuation
// from the Latin face, and sane numbers from hostile sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "graphics/Surface.h"
#include "graphics/TextLayout.h"

using namespace gfx;

namespace {

// Builds black text in the system face; the hostile-size test feeds infinite, NaN and negative
// sizes through here and checks that the resulting font's size stays within 0..Font::kMaxSize.
TextAttributes systemAttrs(double size) {
    TextAttributes a;
    a.font = Font::systemFont(size);
    a.foregroundColor = Color{0, 0, 0, 1};
    return a;
}

// Checks one UTF-16 unit against the Thai block U+0E00–U+0E7F; inkBottom applies it only to the
// first unit of each run.
bool isThai(char16_t c) { return c >= 0x0E00 && c <= 0x0E7F; }

// The lowest inked row (in points, from the layout's top) under the columns of the runs whose
// first character `pick` accepts; -1 when nothing is inked there.
double inkBottom(const TextLayout& layout, double scale, bool (*pick)(char16_t)) {
    Size sz = layout.size();
    // Two spare points on each side keep ink at the layout's edge from being cut off; at scale 4
    // each point is four pixel rows.
    Surface surface(std::ceil(sz.width) + 2, std::ceil(sz.height) + 2, scale);
    // A white ground lets a red channel below 0.5 mark the black text's ink.
    surface.canvas().fillRect({0, 0, surface.width(), surface.height()}, Color{1, 1, 1, 1});
    surface.canvas().drawTextLayout(layout, {0, 0});
    double bottom = -1;
    // Only the first line is scanned, and a run is chosen by its first character, so a run mixing
    // scripts is judged by how it starts.
    for (const auto& run : layout.lines()[0].runs) {
        if (!pick(layout.text().characterAt(run.range.location))) continue;
        // Rounding the left edge up and the right edge down keeps only columns wholly inside the
        // run, leaving out the edges of neighbouring glyphs: x 10.3, width 20 at scale 4 gives
        // columns 42 through 120.
        int x0 = static_cast<int>(std::ceil(run.x * scale)), x1 = static_cast<int>((run.x + run.width) * scale);
        // (py + 1) / scale is the bottom edge of an inked pixel in points: row 79 at scale 4 gives
        // 20.0.
        for (int py = 0; py < surface.pixelHeight(); ++py)
            for (int px = x0; px < x1 && px < surface.pixelWidth(); ++px)
                if (surface.pixelAt(px, py).r < 0.5) bottom = std::max(bottom, (py + 1) / scale);
    }
    return bottom;
}

}  // namespace

TEST(MixedScriptTest, ThaiSitsOnTheBaselineWhateverScriptComesFirst) {
    // Thai letters without a tail below the line: their ink ends on the baseline.
    const char* lines[] = {"中文 ไทย", "Latin ไทย", "你好，Hello ไทย", "会议 meeting ไทย", "ไทย 中文"};
    // Quarter-point rows are finer than the 0.5-point tolerance below.
    constexpr double kScale = 4;
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        TextLayout layout(AttributedString(text, systemAttrs(24)));
        ASSERT_EQ(layout.lines().size(), 1u);
        double baseline = layout.lines()[0].baselineY;
        double thai = inkBottom(layout, kScale, isThai);
        // -1 means no Thai ink was found, which would make the baseline comparison meaningless.
        ASSERT_GT(thai, 0);
        EXPECT_NEAR(thai, baseline, 0.5);
    }
}

TEST(MixedScriptTest, LatinPunctuationComesFromTheLatinFaceInChineseLines) {
    // U+00B7 and U+2713: the CJK face draws both a full em wide (a wide dot, a thin check).
    struct Case {
        const char* mark;
        double maxEm;
    };
    // At 16 points the dot must measure under 8 points and the check under 15.2, below the CJK
    // face's full em of 16.
    for (const Case& c : {Case{"\xC2\xB7", 0.5}, Case{"\xE2\x9C\x93", 0.95}}) {
        SCOPED_TRACE(c.mark);
        auto widthIn = [&](const std::string& before, const std::string& after) {
            AttributedString s(before + c.mark + after, systemAttrs(16));
            TextLayout layout(s);
            // The prefix's length is the mark's index; both marks are a single UTF-16 unit, so the
            // caret gap from at to at + 1 is the mark's own width.
            size_t at = AttributedString(before, systemAttrs(16)).length();
            return layout.xForIndex(at + 1) - layout.xForIndex(at);
        };
        double inChinese = widthIn("中文", "中文"), inLatin = widthIn("Latin", "Latin");
        EXPECT_GT(inLatin, 0);
        // The mark must not be wider among Chinese characters than among Latin ones, so it comes
        // from the Latin face.
        EXPECT_LE(inChinese, inLatin + 1e-6);
        EXPECT_LT(inChinese, 16 * c.maxEm);
    }
}

TEST(MixedScriptTest, HostileSizesKerningAndPointsGiveFiniteGeometry) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double size, kern, attachmentWidth, indent;
    };
    const Case cases[] = {
        {"huge size", 1e300, 0, 10, 0},
        {"infinite size", inf, 0, 10, 0},
        {"nan size", nan, 0, 10, 0},
        {"negative size", -40, 0, 10, 0},
        {"huge kerning", 16, 1e12, 10, 0},
        {"nan kerning", 16, nan, 10, 0},
        {"infinite attachment", 16, 0, inf, 0},
        {"negative attachment", 16, 0, -1e200, 0},
        {"huge indent", 16, 0, 10, 1e200},
        {"nan indent", 16, 0, 10, nan},
    };
    // A rect also fails when its width or height is negative, not only when a value is infinite or
    // NaN.
    auto finiteRect = [](const Rect& r) {
        return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
               std::isfinite(r.size.height) && r.size.width >= 0 && r.size.height >= 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextAttributes a = systemAttrs(c.size);
        a.kern = c.kern;
        ParagraphStyle ps;
        // Setting both indents exposes the first line and any wrapped lines to the same hostile
        // value.
        ps.firstLineHeadIndent = ps.headIndent = c.indent;
        a.paragraphStyle = ps;
        EXPECT_GE(a.font->size(), 0);
        EXPECT_LE(a.font->size(), Font::kMaxSize);
        AttributedString s("中文 Latin ไทย ", a);
        TextAttributes att = a;
        att.attachment = TextAttachment{c.attachmentWidth, c.attachmentWidth, c.attachmentWidth, "x"};
        s.append(AttributedString("\xEF\xBF\xBC", att));
        s.append(AttributedString(" end", a));
        // Unbounded lays everything out on one line; 120 points makes the layout wrap.
        for (double width : {TextLayoutOptions::Unbounded, 120.0}) {
            TextLayout layout(s, width);
            ASSERT_FALSE(layout.lines().empty());
            Size sz = layout.size();
            EXPECT_TRUE(std::isfinite(sz.width) && std::isfinite(sz.height));
            for (const Rect& r : layout.rectsForRange({0, s.length()})) EXPECT_TRUE(finiteRect(r));
            // Probes far outside the text, at NaN and at mixed infinities must still give a caret
            // no past the end, and a hit that is NotFound or a real index.
            for (Point p : {Point{1e300, 1e300}, Point{-1e300, -1e300}, Point{nan, nan}, Point{inf, -inf}, Point{5, 5}}) {
                EXPECT_LE(layout.caretIndexAt(p), s.length());
                size_t hit = layout.characterIndexAt(p);
                EXPECT_TRUE(hit == TextRange::NotFound || hit < s.length());
            }
            EXPECT_TRUE(std::isfinite(layout.xForIndex(s.length())));
        }
    }
}

TEST(MixedScriptTest, LatinTextHasFourDistinctWeights) {
    auto width = [](const char* text, FontWeight w) {
        TextAttributes a;
        a.font = Font::systemFont(16, w);
        return TextLayout::measure(AttributedString(text, a)).width;
    };
    // Latin: four distinct weights, heavier is wider.
    double r = width("Interpreter", FontWeight::Regular), m = width("Interpreter", FontWeight::Medium);
    double s = width("Interpreter", FontWeight::Semibold), b = width("Interpreter", FontWeight::Bold);
    EXPECT_LT(r, m);
    EXPECT_LT(m, s);
    EXPECT_LT(s, b);
}
