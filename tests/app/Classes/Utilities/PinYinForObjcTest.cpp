#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "PinYinForObjc.h"

namespace {

struct PinyinCase {
    const char* text;
    const char* full;
    const char* head;
};

// Full form: readings joined, anything without a reading copied as it is.
// Initials: stop at the first character without a reading.
const PinyinCase kCases[] = {
    {"", "", ""},
    {"张三", "zhangsan", "zs"},
    {"绿", "lv", "l"},          // ü is written v, tone marks dropped
    {"女儿", "nver", "ne"},
    {"Tom张", "Tomzhang", ""},  // starts without a reading: no initials at all
    {"张T三", "zhangTsan", "z"},
    {"李 四", "li si", "l"},    // a space has no reading either
    {"王5", "wang5", "w"},
    {"Émile", "Émile", ""},     // Latin letters are not folded
    {"😀王", "😀wang", ""},
    {"〇", "ling", "l"},
};

TEST(PinYinForObjcTest, ConvertsPerCharacter) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PinYinForObjc::chineseConvertToPinYin(c.text), c.full);
        EXPECT_EQ(PinYinForObjc::chineseConvertToPinYinHead(c.text), c.head);
    }
}

TEST(PinYinForObjcTest, MalformedBytesAreCopiedAndEndTheInitials) {
    const std::string text = std::string("张") + "\xff" + "三";
    EXPECT_EQ(PinYinForObjc::chineseConvertToPinYin(text), std::string("zhang") + "\xff" + "san");
    EXPECT_EQ(PinYinForObjc::chineseConvertToPinYinHead(text), "z");
    // A character cut short at the end of the text.
    EXPECT_EQ(PinYinForObjc::chineseConvertToPinYinHead(std::string("张三").substr(0, 4)), "z");
}

TEST(PinYinForObjcTest, ConcurrentCallsAgree) {
    const std::string names[] = {"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十"};
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto& n = names[(t + i) % 8];
                if (PinYinForObjc::chineseConvertToPinYinHead(n).size() != 2 ||
                    PinYinForObjc::chineseConvertToPinYin(n).empty())
                    ++mismatches[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_EQ(PinYinForObjc::chineseConvertToPinYin("孙八"), "sunba");
}

}  // namespace
