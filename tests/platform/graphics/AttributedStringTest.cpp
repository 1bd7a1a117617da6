// Attributed text: UTF-16 indexing over UTF-8 storage and attribute runs under editing.
#include <gtest/gtest.h>

#include "graphics/AttributedString.h"

using namespace gfx;

namespace {

TextAttributes colored(int r, int g, int b) {
    TextAttributes a;
    a.foregroundColor = Color::rgb(r, g, b);
    return a;
}

std::vector<TextRange> runRanges(const AttributedString& s) {
    std::vector<TextRange> out;
    for (const auto& r : s.runs()) out.push_back(r.range);
    return out;
}

}  // namespace

TEST(AttributedStringTest, Utf16IndexingOverUtf8) {
    struct Case {
        const char* utf8;
        size_t units;
        size_t index;        // a UTF-16 index
        size_t byteOffset;   // its byte offset
    };
    const Case cases[] = {
        {"abc", 3, 2, 2},
        {"你好", 2, 1, 3},
        {"a😀b", 4, 3, 5},    // the emoji is two units and four bytes
        {"a😀b", 4, 2, 1},    // inside the pair: the character's start
        {"ไทย", 3, 3, 9},
        {"", 0, 5, 0},        // past the end: clamped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf16Length(c.utf8), c.units);
        EXPECT_EQ(utf8OffsetOfUtf16Index(c.utf8, c.index), c.byteOffset);
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.utf8)), c.utf8);
        AttributedString s(c.utf8);
        EXPECT_EQ(s.length(), c.units);
        EXPECT_EQ(s.utf8Offset(c.index), c.byteOffset);
    }
    EXPECT_EQ(utf16IndexOfUtf8Offset("a😀b", 5), 3u);
    EXPECT_EQ(utf16IndexOfUtf8Offset("a😀b", 3), 1u);  // inside the emoji's bytes
    AttributedString e("a😀b");
    EXPECT_EQ(e.characterAt(1), 0xD83D);
    EXPECT_EQ(e.characterAt(2), 0xDE00);
    EXPECT_EQ(e.utf16Index(5), 3u);

    // Bad input never reaches the layout engine: one U+FFFD per bad byte, a lone surrogate too.
    EXPECT_EQ(sanitizeUtf8("a\xFF\xC3"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(AttributedString("x\xE4\xBD").string(), "x\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', char16_t(0xD800)}), "a\xEF\xBF\xBD");
}

TEST(AttributedStringTest, RunsSplitMergeAndFollowEdits) {
    AttributedString s("hello world", colored(0, 0, 0));
    s.addAttributes(colored(255, 0, 0), {6, 5});
    EXPECT_EQ(runRanges(s), (std::vector<TextRange>{{0, 6}, {6, 5}}));
    TextRange eff;
    EXPECT_EQ(s.attributesAt(7, &eff).foregroundColor, Color::rgb(255, 0, 0));
    EXPECT_EQ(eff, (TextRange{6, 5}));

    // Equal neighbours are joined again.
    s.addAttributes(colored(0, 0, 0), {6, 5});
    EXPECT_EQ(runRanges(s), (std::vector<TextRange>{{0, 11}}));

    // Adding merges field by field; removing takes away only the keys named.
    TextAttributes under;
    under.underline = true;
    under.link = "https://example.org";
    s.addAttributes(under, {2, 3});
    EXPECT_EQ(s.attributesAt(3).foregroundColor, Color::rgb(0, 0, 0));
    EXPECT_EQ(s.attributesAt(3).link, "https://example.org");
    TextAttributes keys;
    keys.link = "";
    s.removeAttributes(keys, {0, 11});
    EXPECT_FALSE(s.attributesAt(3).link);
    EXPECT_EQ(s.attributesAt(3).underline, true);

    // Replacing shifts the runs behind the edit and brings the new text's own runs.
    AttributedString t("ab", colored(0, 0, 0));
    t.append(AttributedString("CD", colored(0, 0, 255)));
    t.append("ef", colored(0, 0, 0));
    t.replace({2, 2}, AttributedString("😀", colored(0, 255, 0)));
    EXPECT_EQ(t.string(), "ab😀ef");
    EXPECT_EQ(runRanges(t), (std::vector<TextRange>{{0, 2}, {2, 2}, {4, 2}}));
    EXPECT_EQ(t.attributesAt(5).foregroundColor, Color::rgb(0, 0, 0));
    t.insert(0, AttributedString(">"));
    EXPECT_EQ(t.attributesAt(0), TextAttributes{});
    EXPECT_EQ(t.substring({3, 2}).string(), "😀");
    t.deleteCharacters({3, 2});
    EXPECT_EQ(t.string(), ">abef");
    EXPECT_EQ(runRanges(t), (std::vector<TextRange>{{0, 1}, {1, 4}}));

    // Ranges never cut a surrogate pair: they widen to the whole character.
    AttributedString pair("x😀y");
    pair.setAttributes(colored(1, 2, 3), {2, 1});
    EXPECT_EQ(runRanges(pair), (std::vector<TextRange>{{0, 1}, {1, 2}, {3, 1}}));
    EXPECT_EQ(pair.substringUtf8({1, 1}), "😀");

    // Out-of-range edits are clamped, not trusted.
    pair.addAttributes(colored(9, 9, 9), {3, 100});
    EXPECT_EQ(pair.runs().back().range, (TextRange{3, 1}));
    EXPECT_EQ(pair.attributesAt(99), TextAttributes{});
}

TEST(AttributedStringTest, CustomValuesAndAttachmentsTravelWithTheText) {
    TextAttributes face;
    face.attachment = TextAttachment{14.7, 3.7, 18.4, "smile"};
    face.custom["CustomGlyphAttributeImageName"] = std::string("smile");
    face.custom["TTTBackgroundFillColor"] = Color::white(0.631);
    AttributedString s("a");
    s.append("\xEF\xBF\xBC", face);
    s.append("b");
    const TextAttributes& at = s.attributesAt(1);
    ASSERT_TRUE(at.attachment);
    EXPECT_EQ(at.attachment->name, "smile");
    ASSERT_NE(at.customValue("TTTBackgroundFillColor"), nullptr);
    EXPECT_EQ(std::get<Color>(*at.customValue("TTTBackgroundFillColor")), Color::white(0.631));
    EXPECT_EQ(s.runs().size(), 3u);
    TextAttributes remove;
    remove.custom["TTTBackgroundFillColor"] = false;
    s.removeAttributes(remove, {0, s.length()});
    EXPECT_EQ(s.attributesAt(1).customValue("TTTBackgroundFillColor"), nullptr);
    EXPECT_NE(s.attributesAt(1).customValue("CustomGlyphAttributeImageName"), nullptr);
}
