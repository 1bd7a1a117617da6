/*
 * Pins down the fuzzy contact search: which strings count as containing Chinese, and when a text,
 * a pinyin pair or a contact item matches a search string. It also checks that the array filter
 * keeps every match. Each rule test is a table of named cases run in one loop, and the case name
 * is streamed into the failure message so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChineseInclude.h"
#include "DVVagueSearchHelper.h"
#include "KLContactItem.h"
#include "KLPinYinItem.h"

namespace {

// The cases sit on both ends of the U+4E00..U+9FFF block and on the code point just outside each
// end, so an off-by-one in the range check fails a named row. Empty text and absent text both
// count as having no Chinese.
TEST(ChineseIncludeTest, BlockBoundsAreIncluded) {
    struct Case { const char* name; std::optional<std::string> text; bool chinese; };
    const Case cases[] = {
        {"first of block", "\u4E00", true},
        {"last of block", "\u9FFF", true},
        {"just below", "\u4DFF", false},
        {"just above", "\uA000", false},
        {"latin around han", "ab\u5F20c", true},
        {"empty", "", false},
        {"absent", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChineseInclude::isIncludeChineseInString(c.text), c.chinese) << c.name;
}

// Chinese text matches a Latin search through its pinyin (a full prefix or the initials, case
// ignored) and a Chinese search through its characters. Latin text matches only by
// case-insensitive containment and never through pinyin, so "Zhang San" misses "zs". An empty
// search never matches.
TEST(VagueSearchTest, TextRuleTable) {
    struct Case { const char* name; std::optional<std::string> text; std::string search; bool match; };
    const Case cases[] = {
        {"initials", "张三", "zs", true},
        {"pinyin prefix", "张三", "zhang", true},
        {"pinyin upper case", "张三", "ZHANGS", true},
        {"not in pinyin", "张三", "li", false},
        {"chinese search on chars", "张三", "三", true},
        {"chinese search never via pinyin", "zhangsan", "张", false},
        {"latin containment, any case", "Tommy", "OMM", true},
        {"latin name not via pinyin", "Zhang San", "zs", false},
        {"empty search", "张三", "", false},
        {"empty search latin", "abc", "", false},
        {"absent text", std::nullopt, "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DVVagueSearchHelper::judgeStrCanBeVagueSearchedFrom(c.text, c.search), c.match) << c.name;
}

// An absent first or second argument gives no match. The upper-case search "ZS" still matches the
// initials "zs".
TEST(VagueSearchTest, PinyinKeysNeedThePinyin) {
    EXPECT_TRUE(DVVagueSearchHelper::couldBeSearchFrom("zhangsan", "zs", "ZS"));
    EXPECT_FALSE(DVVagueSearchHelper::couldBeSearchFrom(std::nullopt, "zs", "zs"));
    EXPECT_FALSE(DVVagueSearchHelper::couldBeSearchFrom("zhangsan", std::nullopt, "li"));
}

// Items match by nickname. A "(" search matches any item that has a nickname but not the
// default-constructed one, which has none.
TEST(VagueSearchTest, ItemRuleTable) {
    KLContactItem zhang, tom, none;
    zhang.setNickname("张三");
    tom.setNickname("Tom");
    struct Case { const char* name; const KLContactItem* item; std::string search; bool match; };
    const Case cases[] = {
        {"initials through keys", &zhang, "zs", true},
        {"full pinyin", &zhang, "ZHANGSAN", true},
        {"chinese chars", &zhang, "张", true},
        {"bracket matches any nickname", &tom, "(", true},
        {"latin by containment", &tom, "TO", true},
        {"empty search", &zhang, "", false},
        {"no nickname", &none, "a", false},
        {"no nickname bracket", &none, "(", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DVVagueSearchHelper::couldBeSearchFromItem(*c.item, c.search), c.match) << c.name;
}

// One text in four (i = 0, 4, …, 996) is "张三" plus its index, so exactly 250 of the 1000 texts
// must match "zs" and each must start with "张三". The count shows the parallel filter neither drops
// nor duplicates a match.
TEST(VagueSearchTest, FilterCollectsEveryMatchInParallel) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back(i % 4 == 0 ? "张三" + std::to_string(i) : "李四");
    auto found = DVVagueSearchHelper::vagueSearchFromArray(texts, "zs");
    EXPECT_EQ(found.size(), 250u);
    EXPECT_TRUE(std::all_of(found.begin(), found.end(), [](const std::string& s) { return s.rfind("张三", 0) == 0; }));
    EXPECT_TRUE(DVVagueSearchHelper::vagueSearchFromArray(texts, "").empty());
    KLPinYinItem item{"张三", "zhangsan"};
    EXPECT_EQ(item.pinYin, "zhangsan");
}

}  // namespace
