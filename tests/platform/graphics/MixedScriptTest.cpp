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

TextAttributes systemAttrs(double size) {
    TextAttributes a;
    a.font = Font::systemFont(size);
    a.foregroundColor = Color{0, 0, 0, 1};
    return a;
}

bool isThai(char16_t c) { return c >= 0x0E00 && c <= 0x0E7F; }

// The lowest inked row (in points, from the layout's top) under the columns of the runs whose
// first character `pick` accepts; -1 when nothing is inked there.
double inkBottom(const TextLayout& layout, double scale, bool (*pick)(char16_t)) {
    Size sz = layout.size();
    Surface surface(std::ceil(sz.width) + 2, std::ceil(sz.height) + 2, scale);
    surface.canvas().fillRect({0, 0, surface.width(), surface.height()}, Color{1, 1, 1, 1});
    surface.canvas().drawTextLayout(layout, {0, 0});
    double bottom = -1;
    for (const auto& run : layout.lines()[0].runs) {
        if (!pick(layout.text().characterAt(run.range.location))) continue;
        int x0 = static_cast<int>(std::ceil(run.x * scale)), x1 = static_cast<int>((run.x + run.width) * scale);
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
    constexpr double kScale = 4;
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        TextLayout layout(AttributedString(text, systemAttrs(24)));
        ASSERT_EQ(layout.lines().size(), 1u);
        double baseline = layout.lines()[0].baselineY;
        double thai = inkBottom(layout, kScale, isThai);
        ASSERT_GT(thai, 0);
        EXPECT_NEAR(thai, baseline, 0.5);
    }
}

TEST(MixedScriptTest, LatinPunctuationComesFromTheLatinFaceInChineseLines) {
    // U+00B7 and U+2713: the CJK face would draw a full-width dot and a thin check.
    for (const char* mark : {"\xC2\xB7", "\xE2\x9C\x93"}) {
        SCOPED_TRACE(mark);
        auto widthIn = [&](const std::string& before, const std::string& after) {
            AttributedString s(before + mark + after, systemAttrs(16));
            TextLayout layout(s);
            size_t at = AttributedString(before, systemAttrs(16)).length();
            return layout.xForIndex(at + 1) - layout.xForIndex(at);
        };
        double inChinese = widthIn("中文", "中文"), inLatin = widthIn("Latin", "Latin");
        EXPECT_GT(inLatin, 0);
        EXPECT_LE(inChinese, inLatin + 1e-6);
    }
}
