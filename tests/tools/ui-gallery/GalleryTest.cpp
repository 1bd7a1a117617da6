// The sample screens render on both profiles with every glyph found.
#include <gtest/gtest.h>

#include "platform/ui/UiTest.h"
#include "graphics/Image.h"
#include "Gallery.h"

using uitest::UiTest;

using Gallery = UiTest;

TEST_F(Gallery, RendersEveryScreenOnBothProfilesWithoutMissingGlyphs) {
    std::string dir = vs::tempDir("ui-gallery");
    auto result = ui::gallery::renderAll(dir);
    EXPECT_TRUE(result.failedFiles.empty());
    EXPECT_TRUE(result.missingGlyphTexts.empty()) << ::testing::PrintToString(result.missingGlyphTexts);
    size_t screens = ui::gallery::screenNames().size();
    // Two profiles per screen, so 5 screens must give 10 files; ASSERT ends the test when the
    // count is off.
    ASSERT_EQ(result.files.size(), screens * 2);
    for (auto& name : ui::gallery::screenNames()) {
        for (auto [profile, height] : {std::pair<std::string, int>{"812", 812}, {"667", 667}}) {
            auto img = gfx::Image::fromFile(dir + "/" + profile + "-" + name + ".png");
            // This stops before a null image is used, and the message names the missing file's
            // profile and screen.
            ASSERT_NE(img, nullptr) << profile << "-" << name;
            EXPECT_EQ(img->pixelWidth(), 750);
            // The pixel height is twice the profile's points: 812 gives 1624 and 667 gives 1334.
            EXPECT_EQ(img->pixelHeight(), height * 2);
        }
    }
}
