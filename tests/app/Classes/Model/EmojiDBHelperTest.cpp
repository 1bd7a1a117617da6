/*
 * Tests the recent-emoji store. Picks are recorded with insertOneEmoji, and recent() reduces
 * selectRecentEmojis to (name, useCount) pairs in list order. SetUp starts a virtual clock at
 * kStart, so each test can advance time with fnd::Clock::advance and predict stored add times
 * exactly. The tests cover repeat counting, list order and length, the columns a repeat keeps,
 * stored picture paths, and behaviour after sign-out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "support/StoreTestSupport.h"
#include "DVEmoji.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLEmojiDBHelper.h"

namespace {

using Helper = KLEmojiDBHelper;
using Text = std::optional<std::string>;
// Clock start in seconds. Add times are stored as whole seconds.
constexpr double kStart = 1700000000.0;

class EmojiDBHelperTest : public vs::SignedInTestCase {
protected:
    void SetUp() override {
        vs::SignedInTestCase::SetUp();
        useVirtualClock(kStart);
    }

    static std::shared_ptr<DVEmoji> face(const Text& name, const char* group = "faces") {
        auto e = std::make_shared<DVEmoji>();
        e->setType(DVEmojiTypeFace);
        e->setEmojiName(name);
        e->setGroupID(std::string(group));
        return e;
    }
    // (name, useCount) of the recent list, in its order.
    static std::vector<std::pair<std::string, int32_t>> recent() {
        std::vector<std::pair<std::string, int32_t>> out;
        for (const auto& e : Helper::selectRecentEmojis()) out.emplace_back(e->emojiName().value_or("<nil>"), e->useCount());
        return out;
    }
};

// The list is ordered by use count, then by latest pick. In these cases a first pick stores count
// 0 and each repeat adds one, so three picks of "[a]" give 2. In the long case seven entries
// remain: [7] with 2, then [5] before [3] because it was picked later. The oldest unrepeated
// faces, [1] and [2], are absent.
TEST_F(EmojiDBHelperTest, RecentListAfterPicks) {
    struct Case {
        const char* name;
        std::vector<std::string> picks;  // one second apart; "" is a nameless item
        std::vector<std::pair<std::string, int32_t>> recent;
    };
    const Case cases[] = {
        {"three picks of one face", {"[a]", "[a]", "[a]"}, {{"[a]", 2}}},
        {"a nameless item is refused", {""}, {}},
        {"nine faces: count, then the latest",
         {"[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]", "[3]", "[5]", "[7]", "[7]"},
         {{"[7]", 2}, {"[5]", 1}, {"[3]", 1}, {"[9]", 0}, {"[8]", 0}, {"[6]", 0}, {"[4]", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store.
        ASSERT_TRUE(Helper::clearAllEmojis());
        for (const auto& name : c.picks) {
            // A one-second step gives every pick a distinct time, so the order by latest pick is
            // well defined.
            fnd::Clock::advance(1);
            EXPECT_EQ(Helper::insertOneEmoji(face(name)), !name.empty());
        }
        EXPECT_EQ(recent(), c.recent);
    }
}

// A repeat raises the stored count from 5 to 6 and moves the add time to the current clock,
// truncated: kStart plus 10.7 is stored as kStart plus 10. The group of the first stored row is
// kept.
TEST_F(EmojiDBHelperTest, ALaterPickCountsAndKeepsTheFirstStoredColumns) {
    auto first = face(std::string("[smile]"), "first-group");
    first->setUseCount(5);  // the first use stores the item's own count
    ASSERT_TRUE(Helper::insertOneEmoji(first));
    // The first insert writes its add time back onto the item passed in.
    EXPECT_EQ(first->addTime(), static_cast<int64_t>(kStart));

    fnd::Clock::advance(10.7);
    auto second = face(std::string("[smile]"), "second-group");
    ASSERT_TRUE(Helper::insertOneEmoji(second));
    EXPECT_EQ(second->addTime(), 0);  // the item passed in is left as it was
    EXPECT_EQ(second->useCount(), 0);

    auto stored = Helper::selectRecentEmojis();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->useCount(), 6);
    EXPECT_EQ(stored[0]->addTime(), static_cast<int64_t>(kStart) + 10);  // whole seconds
    EXPECT_EQ(stored[0]->groupID(), Text("first-group"));

    // A pick with no name, or a null item, is refused.
    EXPECT_FALSE(Helper::insertOneEmoji(face(std::nullopt)));
    EXPECT_FALSE(Helper::insertOneEmoji(nullptr));
}

// A path under an earlier home's Documents folder reads back under the current home(). The
// /usr/share path is returned exactly as written.
TEST_F(EmojiDBHelperTest, PicturePathReadsBackUnderTheCurrentHome) {
    auto inside = face(std::string("[pic]"));
    inside->setEmojiPath(std::string("/var/old-home/Documents/emoji/p.png"));
    auto outside = face(std::string("[bundle]"));
    outside->setEmojiPath(std::string("/usr/share/emoji/b.png"));
    ASSERT_TRUE(Helper::insertOneEmoji(inside));
    ASSERT_TRUE(Helper::insertOneEmoji(outside));
    for (const auto& e : Helper::selectRecentEmojis()) {
        if (e->emojiName() == Text("[pic]"))
            EXPECT_EQ(e->emojiPath(), Text(home() + "/Documents/emoji/p.png"));
        else
            EXPECT_EQ(e->emojiPath(), Text("/usr/share/emoji/b.png"));
    }
}

// After signOut, inserts and clears fail and the list is empty.
TEST_F(EmojiDBHelperTest, SignedOutGivesNothing) {
    ASSERT_TRUE(Helper::insertOneEmoji(face(std::string("[a]"))));
    signOut();
    EXPECT_FALSE(Helper::insertOneEmoji(face(std::string("[a]"))));
    EXPECT_TRUE(Helper::selectRecentEmojis().empty());
    EXPECT_FALSE(Helper::clearAllEmojis());
}

}  // namespace
