// The system font's phone metrics and the lookup of named faces in the pinned set.
#include <gtest/gtest.h>

#include "graphics/Font.h"

using namespace gfx;

TEST(FontTest, SystemFontKeepsThePhoneMetricsAtEveryWeight) {
    struct Case {
        double size;
        double lineHeight;
    };
    for (const auto& c : {Case{14, 16.707}, Case{16, 19.094}, Case{17, 20.287}, Case{24, 28.641}}) {
        for (FontWeight w : {FontWeight::Regular, FontWeight::Medium, FontWeight::Bold}) {
            Font f = Font::systemFont(c.size, w);
            EXPECT_NEAR(f.lineHeight(), c.lineHeight, 0.001) << c.size;
            EXPECT_NEAR(f.ascent() + f.descent(), f.lineHeight(), 1e-12);
            EXPECT_EQ(f.descender(), -f.descent());
        }
    }
    EXPECT_EQ(Font::boldSystemFont(17).weight(), FontWeight::Bold);
    EXPECT_EQ(Font::mediumSystemFont(17).weight(), FontWeight::Medium);
    EXPECT_TRUE(Font::systemFont(12).isSystem());
    EXPECT_NE(Font::systemFont(12), Font::boldSystemFont(12));
    EXPECT_EQ(Font::systemFont(12).withSize(16), Font::systemFont(16));
}

TEST(FontTest, NamedFacesAreFoundOrReportedMissing) {
    // Registered faces, by family (any case) and by PostScript name.
    for (const char* name : {"Loma", "loma", "Noto Sans CJK SC", "NotoSansCJKsc-Bold"}) {
        auto f = Font::named(name, 16);
        ASSERT_TRUE(f) << name;
        EXPECT_FALSE(f->isSystem());
        EXPECT_GT(f->ascent(), 0);
        EXPECT_GT(f->descent(), 0);
        EXPECT_EQ(f->size(), 16);
    }
    EXPECT_EQ(Font::named("NotoSansCJKsc-Bold", 16)->weight(), FontWeight::Bold);
    // A face neither installed nor shipped by the bundle is missing, not silently another face.
    EXPECT_FALSE(Font::named("Kelvor-Oblique", 16));
    // A face the bundle ships resolves to the installed face its info names.
    auto shipped = Font::named("Kelvor-Regular", 16);
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->name(), "Kelvor-Regular");
    EXPECT_EQ(shipped->family(), "Inter");
    EXPECT_FALSE(Font::named("", 16));
}
