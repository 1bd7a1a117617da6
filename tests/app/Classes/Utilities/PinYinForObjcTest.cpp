#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"
#include "KLContactItem.h"
#include "KLDatabaseManager.h"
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

// A warm-up started before the first Chinese name: the name set on the main thread waits
// for that build, and threads converting meanwhile all get the readings of the one build.
TEST(PinYinForObjcTest, AWarmUpIsTheOnlyBuildAndCallersMeanwhileShareIt) {
    PinYinForObjc::resetForTesting();
    ASSERT_EQ(PinYinForObjc::transliteratorBuildsForTesting(), 0);
    PinYinForObjc::warmUpInBackground();
    PinYinForObjc::warmUpInBackground();  // a second request changes nothing

    std::vector<std::thread> threads;
    std::vector<std::string> got(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&got, t] { got[t] = PinYinForObjc::chineseConvertToPinYin("女儿绿"); });
    KLContactItem contact;
    contact.setNickname("张三");
    for (auto& th : threads) th.join();

    EXPECT_EQ(contact.mSearchPinYin(), std::optional<std::string>("zhangsan"));
    EXPECT_EQ(contact.mSearchPinYinHead(), std::optional<std::string>("zs"));
    for (const auto& g : got) EXPECT_EQ(g, "nverlv");
    // The warm-up may still be queued when the first caller arrives: then the caller builds
    // and the warm-up finds it done. Either way, one build.
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(PinYinForObjc::transliteratorBuildsForTesting(), 1);
    PinYinForObjc::warmUpInBackground();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(PinYinForObjc::transliteratorBuildsForTesting(), 1);
}

class PinYinWarmUpTest : public vs::StoreTestCase {};

// Opening a signed-in account's database starts the build on a worker, not at once (the
// launch's first frame comes first) and not on the main thread.
TEST_F(PinYinWarmUpTest, OpeningTheUsersDatabaseBuildsTheConverterOnAWorkerAfterAWhile) {
    useVirtualClock();
    signIn(7);
    fnd::RunLoop::main().runUntilIdle();
    PinYinForObjc::resetForTesting();
    KLDatabaseManager::closeUserTableDatabase();
    ASSERT_TRUE(KLDatabaseManager::userTableOfContactList());
    fnd::Clock::advance(KLDatabaseManager::kPinyinWarmUpDelay / 2);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(PinYinForObjc::transliteratorBuildsForTesting(), 0);
    fnd::Clock::advance(KLDatabaseManager::kPinyinWarmUpDelay / 2);
    // Waits on the worker's build, never building on the main thread itself.
    EXPECT_TRUE(waitFor([] { return PinYinForObjc::transliteratorBuildsForTesting() == 1; }, 30));
    EXPECT_EQ(PinYinForObjc::chineseConvertToPinYinHead("王五"), "ww");
    EXPECT_EQ(PinYinForObjc::transliteratorBuildsForTesting(), 1);
}

}  // namespace
