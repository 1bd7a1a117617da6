// The second gallery renders every sample screen on both phones with every glyph found.
#include <gtest/gtest.h>

#include "platform/ui2/Ui2Test.h"
#include "graphics/Image.h"
#include "ListGallery.h"

using ListGallery = ui2test::Ui2Test;

TEST_F(ListGallery, RendersEveryScreenOnBothProfilesWithoutMissingGlyphs) {
    std::string dir = vs::tempDir("ui-gallery2");
    auto result = ui::listgallery::renderAll(dir);
    EXPECT_TRUE(result.failedFiles.empty());
    // On failure the whole list of texts with missing glyphs is printed, so the log names them.
    EXPECT_TRUE(result.missingGlyphTexts.empty()) << ::testing::PrintToString(result.missingGlyphTexts);
    auto names = ui::listgallery::screenNames();
    // The names are fetched once and reused for this count and the loop, and each screen yields
    // one file per profile.
    ASSERT_EQ(result.files.size(), names.size() * 2);
    for (auto& name : names) {
        for (auto [profile, height] : {std::pair<std::string, int>{"812", 812}, {"667", 667}}) {
            auto img = gfx::Image::fromFile(dir + "/" + profile + "-" + name + ".png");
            ASSERT_NE(img, nullptr) << profile << "-" << name;
            EXPECT_EQ(img->pixelWidth(), 750);
            // The pixel height is twice the profile's points, so 812 becomes 1624 and 667 becomes
            // 1334, while the width is 750 on both.
            EXPECT_EQ(img->pixelHeight(), height * 2);
        }
    }
    EXPECT_TRUE(failures.empty());
}
