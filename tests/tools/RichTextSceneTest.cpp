// Renders the gallery's rich-text scene on both phone profiles and checks the picture.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/Image.h"
#include "platform/ui/UiTest.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/View.h"
#include "tools/app-gallery/scenes/RichTextScene.cpp"  // until the gallery program links the scenes

namespace {

class RichTextSceneTest : public uitest::UiTest {};

// For each profile, the scene is built into a root view the size of the screen and snapshotted to
// a PNG. The snapshot's report is checked, then the view tree is walked.
TEST_F(RichTextSceneTest, RendersOnBothProfilesWithoutMissingGlyphs) {
    const std::string out = vs::tempDir("rich-text");
    for (const auto& profile : {ui::DeviceProfile::tall(), ui::DeviceProfile::classic()}) {
        ui::Screen::main().setProfile(profile);
        auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
        gallery::buildRichTextScene(root);
        gfx::SnapshotReport report;
        const std::string path = out + "/rich-text-" + std::to_string(static_cast<int>(profile.size.height)) + ".png";
        ASSERT_TRUE(gfx::snapshot(*root, path, NAN, 0, &report));
        // The streamed message is evaluated only on failure, so front() is never called on an
        // empty list.
        EXPECT_TRUE(report.missingGlyphTexts.empty()) << report.missingGlyphTexts.front();
        EXPECT_GT(report.textsDrawn, 8);
        auto image = gfx::Image::fromFile(path);
        ASSERT_TRUE(image);
        // The picture spans 375 points at the profile's scale; for example, 1125 pixels at scale 3
        // when the image reports scale 1.
        EXPECT_EQ(image->size().width, 375 * profile.scale / image->scale());
        // Every face drawn as its picture, and the last bubble still on screen.
        size_t faces = 0;
        double bottom = 0;
        std::function<void(const ui::View&)> walk = [&](const ui::View& v) {
            for (const auto& s : v.subviews()) {
                if (std::dynamic_pointer_cast<ui::ImageView>(s)) ++faces;
                // The bottom edge of each subview, in the coordinates convertRectTo gives for a
                // null target.
                bottom = std::max(bottom, s->convertRectTo(s->bounds(), nullptr).maxY());
                walk(*s);
            }
        };
        walk(*root);
        EXPECT_GE(faces, 10u);
        EXPECT_LE(bottom, profile.size.height);
        // VS_KEEP_SCENES names a folder that receives a second copy of each picture.
        if (const char* keep = std::getenv("VS_KEEP_SCENES")) {
            gfx::snapshot(*root, std::string(keep) + "/rich-text-" + std::to_string(static_cast<int>(profile.size.height)) + ".png");
        }
    }
}

}  // namespace
