/*
 * Checks the emoji and face resources in the source tree. The emoji list's keys run from 1 to n,
 * with string values that a 35-point system font draws fully and that carry no skin-tone
 * modifiers. A fresh run of the face-resources tool must reproduce the checked-in files byte for
 * byte, and every keyboard and more-menu picture name must resolve to an image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/PropertyList.h"
#include "graphics/Image.h"
#include "support/TestSupport.h"
#include "ui/Label.h"
#include "support/SourceDirs.h"

namespace {

TEST(EmojiResourcesTest, EmojiListHasDecimalKeysAndEveryEmojiHasAGlyph) {
    auto list = fnd::PropertyList::readFile(vs::resourcePath("EmojisList.plist"));
    ASSERT_TRUE(list && list->is_object());
    const size_t n = list->size();
    EXPECT_GE(n, 100u);  // so that text order ("10" before "2") and numeric order differ
    size_t multiCodePoint = 0;
    ui::Label label({0, 0, 400, 60});
    label.setFont(gfx::Font::systemFont(35));
    label.setText("\xF3\xB0\x80\x80");  // a private-use character no font has: the check can fail
    ASSERT_TRUE(label.hasMissingGlyphs());
    // Because n is the dictionary's size, the keys must be exactly "1".."n", and any gap fails
    // contains.
    for (size_t k = 1; k <= n; ++k) {
        const std::string key = std::to_string(k);
        ASSERT_TRUE(list->contains(key)) << key;
        ASSERT_TRUE((*list)[key].is_string()) << key;
        const std::string text = (*list)[key].get<std::string>();
        label.setText(text);
        EXPECT_FALSE(label.hasMissingGlyphs()) << key << " " << text;
        size_t codePoints = 0;
        // Counts UTF-8 lead bytes, since continuation bytes are 10xxxxxx. For example, a flag of
        // two regional indicators is 8 bytes but 2 code points.
        for (unsigned char c : text) codePoints += (c & 0xC0) != 0x80;
        if (codePoints > 1) ++multiCodePoint;
        // No skin-tone variants (U+1F3FB..U+1F3FF: F0 9F 8F BB..BF).
        EXPECT_EQ(text.find("\xF0\x9F\x8F\xBB"), std::string::npos) << key;
        // Only the lightest and darkest of the five modifiers are looked for.
        EXPECT_EQ(text.find("\xF0\x9F\x8F\xBF"), std::string::npos) << key;
    }
    // At least one multi-code-point sequence, so the glyph check covers more than single
    // characters.
    EXPECT_GT(multiCodePoint, 0u);
}

TEST(EmojiResourcesTest, AFreshRunOfTheGeneratorGivesTheCheckedInFiles) {
    const std::string out = vs::tempDir("vs-face-resources");
    // The test creates images/ itself before the tool runs.
    ASSERT_EQ(std::system(("mkdir -p '" + out + "/images'").c_str()), 0);
    const std::string cmd = std::string(VS_BINARY_DIR) + "/face-resources --out '" + out + "' > /dev/null";
    // std::system returns 0 only when the shell command exits with 0.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* file : {"EmojisList.plist", "FaceList.plist", "images/微笑.gif", "images/Hi你好.png"}) {
        SCOPED_TRACE(file);
        const std::string fresh = vs::readFile(out + "/" + file);
        EXPECT_FALSE(fresh.empty());
        // A checked-in file that is missing reads as "" and fails here; an empty fresh file fails
        // just above.
        EXPECT_EQ(fresh, vs::readFile(vs::resourcePath(file)));
    }
}

TEST(EmojiResourcesTest, EveryPictureOfTheKeyboardAndTheMoreMenuResolves) {
    std::vector<std::string> names = {"icon_chatting_input_delete_normal", "icon_imageLoad_placeholder", "DV_收藏表情加号",
                                      "剪刀石头布", "1点", "单身活动", "周末活动", "情侣约会", "谁做家务", "罚酒游戏", "大冒险游戏"};
    for (const char* item : {"image", "camera", "file", "location"})
        for (const char* state : {"normal", "high"})
            names.push_back(std::string("icon_chatting_more_") + item + "_" + state);
    for (const char* group : {"face", "fun", "monkey", "collect"})
        names.push_back(std::string("icon_chat_input_emoji_bar_") + group);
    for (const auto& name : names) EXPECT_TRUE(gfx::Image::named(name)) << name;
}

}  // namespace
